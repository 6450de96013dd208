/*
 * Tests the status text helpers by their observable results. Numbers are read the way atoi reads
 * them but clamp at the int32 limits, and comma lists stop at an empty item or at a count limit.
 * Escapes are resolved without splitting two-byte characters, and message entries are split on
 * semicolons. Severities map to icons, and the priority table looks up codes. Cuts and job-name
 * shortening keep whole characters of code page 936.
 */
#include "status_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Leading blanks and one sign are accepted, and reading stops at the first non-digit. "- 5" gives
// 0 because the sign must touch a digit. Values beyond the int32 range clamp to the limit instead
// of wrapping.
TEST(StatusText, NumbersReadLikeAtoi) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"42", 42},          {"  42", 42},       {"\t-7", -7},        {"+5", 5},
      {"12abc", 12},       {"abc", 0},         {"", 0},             {"- 5", 0},
      {"2147483647", INT32_MAX},               {"99999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},              {"-99999999999999", INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(status::ReadNumber(c.text), c.value) << c.text;
}

TEST(StatusText, NumberListsEndAtAnEmptyItemOrTheirLimit) {
  using List = std::vector<int32_t>;
  // Each item is read like ReadNumber, so " 2x" gives 2. "1,,3" stops at the empty item and keeps
  // only 1. A trailing comma adds no item, and a limit of 2 keeps the first two of four.
  EXPECT_EQ(status::ReadNumberList("1,0,1", 32), (List{1, 0, 1}));
  EXPECT_EQ(status::ReadNumberList(" 1, 2x,3", 32), (List{1, 2, 3}));
  EXPECT_EQ(status::ReadNumberList("1,,3", 32), (List{1}));
  EXPECT_EQ(status::ReadNumberList("", 32), List{});
  EXPECT_EQ(status::ReadNumberList("1,2,3,4", 2), (List{1, 2}));
  EXPECT_EQ(status::ReadNumberList("5,", 32), (List{5}));
}

// \n and \N both become CR LF, and \t and \T both become a tab. A doubled backslash becomes one
// backslash and \; becomes a semicolon, while a lone backslash at the end stays.
TEST(StatusText, Escapes) {
  const struct {
    const char* text;
    const char* resolved;
  } cases[] = {
      {"a\\nb", "a\r\nb"},   {"a\\Nb", "a\r\nb"},   {"a\\tb", "a\tb"},  {"a\\Tb", "a\tb"},
      {"a\\\\b", "a\\b"},    {"a\\;b", "a;b"},      {"end\\", "end\\"}, {"plain", "plain"},
      {"\\n\\n", "\r\n\r\n"},
      // 0x5C as the second byte of a character ("\x95\x5C") is no escape.
      {"\x95\\n\\n", "\x95\\n\r\n"},
  };
  // In the last case the lead byte 0x95 takes the first backslash as its second byte, so that "n"
  // stays literal and only the second escape resolves.
  for (const auto& c : cases) EXPECT_EQ(status::ResolveEscapes(c.text), c.resolved) << c.text;
}

TEST(StatusText, MessageEntries) {
  // Only the first two semicolons split the entry, so the recovery text keeps ";really" and has
  // its escapes resolved.
  status::MessageEntry e = status::ReadMessageEntry("2;Ready;Nothing\\nto do;really");
  EXPECT_EQ(e.severity, 2);
  EXPECT_EQ(e.status, "Ready");
  EXPECT_EQ(e.recovery, "Nothing\r\nto do;really");
  e = status::ReadMessageEntry("4;Only status");
  EXPECT_EQ(e.severity, 4);
  EXPECT_EQ(e.status, "Only status");
  EXPECT_EQ(e.recovery, "");
  // Fields that are missing come back empty.
  e = status::ReadMessageEntry("3");
  EXPECT_EQ(e.severity, 3);
  EXPECT_EQ(e.status, "");
}

TEST(StatusText, IconsBySeverity) {
  const char* const icons[] = {"!STATUS",    "REDICON",    "BLUEICON", "YELLOWICON",
                               "CYANICON",   "PURPLEICON", "REDICON"};
  for (int severity = 0; severity < 7; ++severity) {
    EXPECT_STREQ(status::IconForSeverity(severity), icons[severity]) << severity;
  }
  // Severities 1 and 6, and -1 outside the range, all give REDICON.
  EXPECT_STREQ(status::IconForSeverity(-1), "REDICON");
}

TEST(StatusText, PriorityTableBisects) {
  // The five entries are given out of order and 40010 appears twice. Only its first priority, 5,
  // is kept, so four entries remain.
  status::PriorityTable table({{40038, 7}, {40010, 5}, {41000, 3}, {40010, 9}, {30102, 0}});
  EXPECT_EQ(table.size(), 4u);
  EXPECT_EQ(table.Find(40010), 5) << "the first line for a code wins";
  EXPECT_EQ(table.Find(40038), 7);
  EXPECT_EQ(table.Find(30102), 0);
  // An unknown code gives 0, the same as 30102 whose priority is 0.
  EXPECT_EQ(table.Find(12345), 0);
  EXPECT_EQ(table.Find(0), 0);
  EXPECT_EQ(status::PriorityTable().Find(1), 0);
}

TEST(StatusText, CutsKeepWholeCharactersOfCodePage936) {
  const std::string ni_hao = "\xC4\xE3\xBA\xC3";  // two characters, four bytes
  EXPECT_EQ(status::CutAtCharacterBoundary(ni_hao, 4), ni_hao);
  // Cutting at 3 would keep half of the second character, so only the first two bytes remain. With
  // a leading "a", byte 1 is a lead byte, so a cut at 2 keeps "a" alone.
  EXPECT_EQ(status::CutAtCharacterBoundary(ni_hao, 3), "\xC4\xE3");
  EXPECT_EQ(status::CutAtCharacterBoundary("a" + ni_hao, 2), "a");
  EXPECT_EQ(status::CutAtCharacterBoundary("abc", 0), "");
  // A lead byte at the very end stands alone.
  EXPECT_EQ(status::CutAtCharacterBoundary("ab\xC4", 3), "ab\xC4");
}

TEST(StatusText, LongJobNamesAreShortened) {
  // Names up to 31 bytes are kept. Anything longer becomes 30 bytes plus "..", which is 32 bytes.
  EXPECT_EQ(status::ShortJobName(std::string(31, 'x')), std::string(31, 'x'));
  EXPECT_EQ(status::ShortJobName(std::string(32, 'x')), std::string(30, 'x') + "..");
  EXPECT_EQ(status::ShortJobName(std::string(40, 'x')), std::string(30, 'x') + "..");
  // 1 + 2 * 16 bytes: byte 30 would split a character, so 29 are kept.
  std::string mixed = "a";
  for (int i = 0; i < 16; ++i) mixed += "\xC4\xE3";
  // The string is 33 bytes: "a" at index 0 and pair k at indices 2k+1 and 2k+2. Index 29 is the
  // lead byte of pair 14, so the cut falls at 29.
  EXPECT_EQ(status::ShortJobName(mixed), mixed.substr(0, 29) + "..");
}

}  // namespace
