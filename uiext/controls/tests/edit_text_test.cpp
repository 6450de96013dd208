/*
 * These tests cover the edit-control helpers. FilterEditText reports the kept text, a beep count
 * and whether the control must be rewritten. NumericValue scales by the decimals and clamps, and
 * FormatEditValue shows a value with its decimals. LocaleClass picks a class bit from a language
 * id and country. IsItemShown and HiddenByShowRule read [ShowItemAccordingToOption] rules from INI
 * text, and SaturatingAtol parses without overflow.
 */
#include "edit_text.h"

#include <gtest/gtest.h>

#include "control_record.h"
#include "ini_text.h"
#include "show_items.h"

namespace {

using controls::FindControlRecord;

TEST(FilterEditText, KeepsWhatTheEditAllows) {
  const struct {
    uint32_t id;
    const char* typed;
    const char* kept;
    int beeps;
    bool rewrite;
  } cases[] = {
      {2014, "12a3", "123", 1, true},    // copies
      {2014, "123", "123", 0, false},
      {2014, "1234", "123", 0, true},    // cut to the maximum, no beep
      {2009, "-5", "5", 1, true},        // scaling allows no sign
      {1902, "-5", "-5", 0, false},      // offset X allows a leading sign
      {1902, "-5-", "-5", 1, true},      // a second "-" is dropped
      {1902, "5-", "5", 1, true},        // a sign only first
      {5004, "12x4", "124", 1, false},   // access code: filtered, never rewritten
      {5007, "98765", "9876", 0, false},
      {4010, "ab.c", "abc", 1, true},    // user name drops forbidden characters
      {4010, "abcdefgh", "abcdefgh", 0, false},
      {4010, "abcdefghij", "abcdefghij", 1, false},  // too long: beeps, left as typed
      {4010, "a\"b\\c", "abc", 2, true},
  };
  // In these rows each dropped character costs one beep ("a\"b\\c" loses two and beeps twice).
  // Cutting to the maximum length is silent but still rewrites, while 5004 and 5007 never rewrite.
  for (const auto& c : cases) {
    const controls::ControlRecord& record = *FindControlRecord(c.id);
    const controls::FilteredText f = controls::FilterEditText(record, *record.edit, c.typed);
    EXPECT_EQ(f.text, c.kept) << c.id << " " << c.typed;
    EXPECT_EQ(f.beeps, c.beeps) << c.id << " " << c.typed;
    EXPECT_EQ(f.rewrite, c.rewrite) << c.id << " " << c.typed;
  }
}

TEST(FilterEditText, KeepsOnlyTheFirstDot) {
  const controls::ControlRecord& record = *FindControlRecord(2009);
  // The edit record is copied, so widening the charset and length changes nothing in the shared
  // table.
  controls::EditRecord edit = *record.edit;
  edit.charset = "0123456789.";
  edit.max_chars = 10;
  // The second dot is dropped with one beep, while the first one is kept.
  const controls::FilteredText f = controls::FilterEditText(record, edit, "1.2.5");
  EXPECT_EQ(f.text, "1.25");
  EXPECT_EQ(f.beeps, 1);
}

TEST(NumericValue, ClampsInDoubleBeforeConverting) {
  const struct {
    const char* text;
    uint32_t decimals;
    int32_t value;
    bool clamped;
  } cases[] = {
      {"500", 0, 400, true},  {"10", 0, 20, true},  {"20", 0, 20, false},
      {"400", 0, 400, false}, {"", 0, 20, true},    {"99999999999999999999", 0, 400, true},
      {"1e308", 3, 400, true}, {"-1e308", 0, 20, true}, {"2.5", 1, 25, false},
      {"39.99", 1, 399, false}, {"1e-300", 9, 20, true},
  };
  for (const auto& c : cases) {
    // The text is scaled by 10^decimals and clamped to 20..400 while still a double. "39.99" with
    // one decimal gives 399.9 and keeps 399, so the fraction is cut, not rounded. "1e308" times
    // 1000 overflows to infinity and still lands on 400. "1e-300" scaled comes out below 20 and
    // clamps up, and empty text reads as 0 and clamps to 20.
    const controls::NumericCommit n = controls::NumericValue(c.text, c.decimals, 20, 400);
    EXPECT_EQ(n.value, c.value) << c.text;
    EXPECT_EQ(n.clamped, c.clamped) << c.text;
  }
  // Whatever the runtime's atof makes of these, the value stays in range.
  for (const char* text : {"nan", "inf", "-inf", "1e999"}) {
    // Negative bounds (-45..45) work the same way as positive ones.
    const int32_t value = controls::NumericValue(text, 0, -45, 45).value;
    EXPECT_TRUE(value >= -45 && value <= 45) << text;
  }
}

TEST(FormatEditValue, ShowsTheValueWithItsDecimals) {
  EXPECT_EQ(controls::FormatEditValue(123, 0), "123");
  EXPECT_EQ(controls::FormatEditValue(-45, 0), "-45");
  EXPECT_EQ(controls::FormatEditValue(125, 1), "12.5");
  // The point sits decimals places from the right, with a leading zero when the value has fewer
  // digits: 5 with two decimals gives "0.05".
  EXPECT_EQ(controls::FormatEditValue(5, 2), "0.05");
}

TEST(LocaleClass, FollowsTheUsersLanguage) {
  const struct {
    uint16_t langid;
    int32_t country;
    uint32_t expected;
  } cases[] = {
      {0x0804, 86, 0x200},   // Chinese, PRC (sub-language 2)
      {0x1004, 65, 0x200},   // Chinese, Singapore (4)
      {0x0404, 886, 0x100},  // Chinese, Taiwan (1)
      {0x0409, 1, 0x1},      // English, US
      {0x1009, 2, 0x1},      // English, Canada (4)
      {0x0809, 44, 0x2},     // English, UK (2)
      {0x3409, 63, 0x1},     // English, Philippines (13)
      {0x0407, 49, 0x8},    {0x0405, 420, 0x400}, {0x040A, 34, 0x10}, {0x040C, 33, 0x4},
      {0x040E, 36, 0x4000}, {0x0410, 39, 0x20},   {0x0411, 81, 0x80}, {0x0412, 82, 0x800},
      {0x0415, 48, 0x1000}, {0x0416, 55, 0x40},   {0x0419, 7, 0x8000}, {0x041B, 421, 0x2000},
      {0x0413, 2, 0x1},      // Dutch with iCountry 2
      {0x0413, 31, 0x8},     // Dutch elsewhere
  };
  // The low byte of langid picks the language and langid >> 10 the sub-language: 0x0804 >> 10 is
  // 2, and 0x0404 >> 10 is 1. Dutch (0x0413) falls into English's 0x1 class only with country 2,
  // and into 0x8 otherwise.
  for (const auto& c : cases) {
    EXPECT_EQ(controls::LocaleClass(c.langid, c.country, false), c.expected) << std::hex << c.langid;
  }
  // A true third argument returns every bit set, whatever the language.
  EXPECT_EQ(controls::LocaleClass(0x0804, 86, true), 0xFFFFFFFFu);
}

TEST(ShowItemRule, DecidesByTheInstalledOptions) {
  const settings::IniText ini(
      "[ShowItemAccordingToOption]\n"
      "Hidden=0,0,0,0\n"
      "Empty=\n"
      "Tray2Either=2,0,0,0\n"
      "InstTray2=0,0,0,2\n"
      "UnInstTray2=0,2,0,0\n"
      "Finisher=19/20,0,0,0\n"
      "NotWithDuplex=0,7,0,0\n"
      "NeedsBoth=0,0,0,19/20\n"
      "FarBit=0,40,0,0\n"
      "NegativeBit=0,-1,0,0\n"
      "Huge=0,99999999999999999999,0,0\n"
      "Explicit=NON\n");
  // These are the option bits named by the rules: 2, 7, 19 and 20.
  const uint32_t tray2 = 1u << 2, duplex = 1u << 7, ms = 1u << 19, ss = 1u << 20;
  const struct {
    const char* key;
    uint32_t installed;
    bool shown;
  } cases[] = {
      {"", 0, true},
      {"Missing", 0, true},
      {"Explicit", 0, true},
      {"Hidden", 0xFFFFFFFF, false},
      {"Empty", 0, false},
      {"Tray2Either", tray2, true},  // step 1
      {"Tray2Either", 0, true},      // step 5: a first number is not 0
      {"InstTray2", tray2, true},
      {"InstTray2", 0, false},
      {"UnInstTray2", tray2, false},
      {"UnInstTray2", 0, true},
      {"Finisher", ms, true},
      {"Finisher", ss, true},
      {"NotWithDuplex", duplex, false},
      {"NeedsBoth", ms | ss, true},
      {"NeedsBoth", ms, false},
      // Bit numbers outside 0-31 name no option.
      {"FarBit", 0xFFFFFFFF, true},
      {"NegativeBit", 0xFFFFFFFF, true},
      {"Huge", 0xFFFFFFFF, true},
  };
  // A missing key, an empty key or "NON" shows the item, while "0,0,0,0" or an empty value hides
  // it. A bit in the second field hides the item when that option is installed. "19/20" in the
  // fourth field shows the item only when both options are installed.
  for (const auto& c : cases) {
    EXPECT_EQ(controls::IsItemShown(&ini, c.installed, c.key), c.shown)
        << c.key << " " << std::hex << c.installed;
  }
  // Without any INI every item is shown, even one whose rule would hide it.
  EXPECT_TRUE(controls::IsItemShown(nullptr, 0, "Hidden"));
}

TEST(ShowItemRule, HidesForGoodOnlyOnFourZeroFields) {
  const settings::IniText ini(
      "[ShowItemAccordingToOption]\n"
      "A=0,0,0,0\nB=0,0,0\nC=0,0,0,1\nD=NON\nE=0/3,0,0,0\n");
  EXPECT_TRUE(controls::HiddenByShowRule(&ini, "A"));
  // B shows that three zero fields are enough to hide an item, while C's nonzero fourth field
  // keeps it.
  EXPECT_TRUE(controls::HiddenByShowRule(&ini, "B"));
  EXPECT_FALSE(controls::HiddenByShowRule(&ini, "C"));
  EXPECT_FALSE(controls::HiddenByShowRule(&ini, "D"));
  EXPECT_TRUE(controls::HiddenByShowRule(&ini, "E"));  // atol of "0/3" is 0
  // A key with no entry is never hidden.
  EXPECT_FALSE(controls::HiddenByShowRule(&ini, "Missing"));
}

TEST(SaturatingAtol, ReadsLikeAtolWithoutOverflow) {
  // Parsing skips leading spaces and stops at the first non-digit, so "x" gives 0. Values beyond
  // int32 clamp to INT32_MAX or INT32_MIN instead of wrapping.
  EXPECT_EQ(controls::SaturatingAtol(" 42x"), 42);
  EXPECT_EQ(controls::SaturatingAtol("-7"), -7);
  EXPECT_EQ(controls::SaturatingAtol("x"), 0);
  EXPECT_EQ(controls::SaturatingAtol("99999999999"), INT32_MAX);
  EXPECT_EQ(controls::SaturatingAtol("-99999999999"), INT32_MIN);
}

}  // namespace
