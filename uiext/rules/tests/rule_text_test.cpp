/*
 * Tests the rule text parsers and the section cache on literal strings: saturating numbers,
 * element sets matched per control kind, the conflict-rule grammar and its limits, option
 * dependence and conflict lists, and sections read into bounded buffers and caches. Each test
 * calls one parser directly, so the case tables record how malformed, oversized or out-of-range
 * text is treated.
 */
#include "rule_text.h"

#include <gtest/gtest.h>

#include "rule_cache.h"
#include "member_directory.h"

namespace {

using rules::ElementSet;
using rules::Matches;
using rules::ParseConflictRule;
using rules::ParseElementSet;

// Leading blanks and a plus sign are skipped and parsing stops at the first non-digit. Text with
// no digits gives 0, and values past either int32 bound clamp to that bound.
TEST(RuleNumbers, SaturateAndStopAtTheFirstNonDigit) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"12", 12},          {" 7x", 7},   {"-5", -5},  {"+3", 3},  {"", 0},  {"H", 0},
      {"2147483647", INT32_MAX},  {"2147483648", INT32_MAX},  // one past: saturates
      {"99999999999999999999999", INT32_MAX}, {"-2147483648", INT32_MIN},
      {"-99999999999999999999", INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::ParseNumber(c.text), c.value) << c.text;
}

// The kind numbers are local names for the kinds tested here; each row parses a set and matches
// one value against it.
TEST(ElementSets, RangesAndCodesMatchPerKindAndMaskKind) {
  constexpr uint32_t kCombo = 2, kList = 7, kSlider = 9;
  const struct {
    const char* set;
    uint32_t kind;
    uint32_t mask_kind;
    int32_t value;
    bool negate;
    bool matches;
  } cases[] = {
      {"1-3", kCombo, 0, 0, false, false}, {"1-3", kCombo, 0, 1, false, true},
      {"1-3", kCombo, 0, 3, false, true},  {"1-3", kCombo, 0, 4, false, false},
      {"3-", kCombo, 0, 0x7FFF, false, true},  // open end: up to 0x7FFF
      {"3-", kCombo, 0, 0x8000, false, false}, {"-2", kCombo, 0, 0, false, true},
      {"-2", kCombo, 0, 3, false, false},
      {"2,4,9", kCombo, 0, 4, false, true},    {"2,4,9", kCombo, 0, 5, false, false},
      {"2,4,9", kCombo, 0, 5, true, true},     {"2,4,9", kCombo, 0, 9, true, false},
      // A range and codes: either matches; negated, only the range counts.
      {"7,1-3", kCombo, 2, 7, false, true},    {"7,1-3", kCombo, 2, 7, true, true},
      {"1-3,5-6", kCombo, 0, 2, false, false},  // a later range replaces the earlier
      // Bit-set members: codes are bit numbers.
      {"19,20", kList, 1, 0x80000, false, true}, {"19,20", kList, 1, 0x100000, false, true},
      {"19,20", kList, 1, 0x80, false, false},   {"19,20", kList, 1, 0x80, true, true},
      {"31", kList, 1, INT32_MIN, false, true},
      {"32,-1,200", kList, 1, -1, false, false},  // no bit: never a shift count
      {"1-3", kList, 1, 2, false, true},          // with a range, a value test
      // Kinds 8 and 31 test the value against the range's low end as a mask.
      {"4-", 8, 0, 0x6, false, true}, {"4-", 31, 0, 0x3, false, false}, {"4-", 31, 0, 0x3, true, true},
      {"4", 8, 0, 0x6, false, false},  // a single code leaves low at 0
      {"1", kSlider, 0, 1, false, false},  // other kinds never match
      {"(2),((4))", kCombo, 0, 4, false, true},  // parentheses dropped
  };
  // Kinds 8 and 31 use the range's low end as a mask: with 4-, value 6 matches (6 & 4 = 4) and 3
  // does not (3 & 4 = 0).
  for (const auto& c : cases) {
    EXPECT_EQ(Matches(ParseElementSet(c.set), c.kind, c.mask_kind, c.value, c.negate), c.matches)
        << c.set << " kind " << c.kind << " mask kind " << c.mask_kind << " value " << c.value
        << (c.negate ? " negated" : "");
  }
}

// Of the codes 0 to 39, only 0 to 31 are kept.
TEST(ElementSets, KeepAtMost32Codes) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += std::to_string(i) + ",";
  const ElementSet set = ParseElementSet(text);
  EXPECT_EQ(set.count, rules::kMaxCodesPerSet);
  EXPECT_TRUE(Matches(set, 2, 0, 31, false));
  EXPECT_FALSE(Matches(set, 2, 0, 32, false));
}

// A rule is a trigger set, a negate flag, a mode and parenthesised targets. Each target holds a
// name, negate, all, elements, a new value and an optional extra key; text such as x between
// targets is ignored. Bare elements run up to the last field, which is the new value, and 9 lies
// in 6-16.
TEST(ConflictRules, TheGrammarWithItsTwoTargetForms) {
  const auto rule = ParseConflictRule("(4,5),0,0,(ComboNup,0,0,(2,4,6-16),0,12)x(ChkProofPrint,1,1,2,3,H)");
  ASSERT_TRUE(rule);
  EXPECT_FALSE(rule->negate);
  EXPECT_EQ(rule->mode, 0);
  EXPECT_EQ(rule->trigger.count, 2u);
  ASSERT_EQ(rule->targets.size(), 2u);
  const rules::Target& nup = rule->targets[0];
  EXPECT_EQ(nup.name, "ComboNup");
  EXPECT_EQ(nup.elements.size(), 3u);
  EXPECT_EQ(nup.new_value, 0);
  EXPECT_EQ(nup.extra_key, "12");
  EXPECT_TRUE(rules::TargetMatches(nup, 2, 0, 9));
  EXPECT_FALSE(rules::TargetMatches(nup, 2, 0, 0));
  const rules::Target& proof = rule->targets[1];
  EXPECT_TRUE(proof.negate);
  EXPECT_TRUE(proof.all);
  EXPECT_EQ(proof.elements.size(), 2u);  // "2" and "3"; "H" is the new value
  EXPECT_TRUE(proof.hold);
  EXPECT_TRUE(proof.extra_key.empty());

  // Mode 1 is the gray-out mode, and H as the new value sets hold.
  const auto gray = ParseConflictRule("(0),1,1,(ComboPunchNum,0,0,(0-9),H)");
  ASSERT_TRUE(gray);
  EXPECT_TRUE(gray->negate);
  EXPECT_EQ(gray->mode, rules::kGrayOutMode);
  EXPECT_TRUE(gray->targets[0].hold);
}

// Text without a parenthesis gives no rule. Otherwise parsing keeps what it reached, so an
// unclosed trigger has no targets and a cut target keeps its defaults.
TEST(ConflictRules, MalformedTextParsesAsFarAsItGoes) {
  EXPECT_FALSE(ParseConflictRule(""));
  EXPECT_FALSE(ParseConflictRule("no parentheses"));
  const auto open = ParseConflictRule("(1");
  ASSERT_TRUE(open);
  EXPECT_EQ(open->trigger.count, 1u);
  EXPECT_TRUE(open->targets.empty());
  const auto cut = ParseConflictRule("(1),1,0,(ComboNup,1");
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->targets.size(), 1u);
  EXPECT_TRUE(cut->targets[0].negate);
  EXPECT_TRUE(cut->targets[0].elements.empty());
  EXPECT_EQ(cut->targets[0].new_value, 0);
  const auto noisy = ParseConflictRule("))((,,),(,,,,(((");
  ASSERT_TRUE(noisy);
}

// Surplus targets and elements are cut to the limits, not rejected.
TEST(ConflictRules, SurplusTargetsAndElementsAreDropped) {
  std::string text = "(1),0,0,";
  for (int i = 0; i < 70; ++i) text += "(ComboNup,0,0,1,0)";
  EXPECT_EQ(ParseConflictRule(text)->targets.size(), rules::kMaxTargetsPerRule);
  std::string elements;
  for (int i = 0; i < 80; ++i) elements += std::to_string(i) + ",";
  const auto wide = ParseConflictRule("(1),0,0,(ComboNup,0,0,(" + elements + "),0)");
  EXPECT_EQ(wide->targets[0].elements.size(), rules::kMaxElementsPerTarget);
}

// Zeros end groups, and a trailing 0 adds no value. Each group ORs 1 << bit, so 7 and 19 give
// 0x80080. Bits 19 and 20 give the conflict mask 0x180000; 40 and the saturated value are ignored.
TEST(OptionRuleText, GroupsAndMasksTakeBits0To24Only) {
  EXPECT_EQ(rules::ParseNumberList("7,19,0,7,20,0"), (std::vector<int32_t>{7, 19, 0, 7, 20}));
  EXPECT_EQ(rules::DependenceGroups("7,19,0,7,20,0"),
            (std::vector<uint32_t>{0x80080, 0x100080}));
  EXPECT_EQ(rules::DependenceGroups("3"), (std::vector<uint32_t>{0x8}));
  // 25, 31, 32 and -1 name no option: never a shift count; a group naming
  // none at all is dropped rather than satisfied by every configuration.
  EXPECT_EQ(rules::DependenceGroups("3,25,0,31,32,-1,0,4"), (std::vector<uint32_t>{0x8, 0x10}));
  EXPECT_EQ(rules::ConflictMask("19,20,40,99999999999"), 0x180000u);
  EXPECT_EQ(rules::ConflictMask(""), 0u);
}

// Wraps a body in a section named S.
settings::IniText Section(const std::string& body) { return settings::IniText("[S]\n" + body); }

// A 960-character value and a 64-character key are skipped whole, while 959 characters fit. Keys
// match case-sensitively and are found only in loaded sections.
TEST(RuleCache, LooksUpExactlyAndSkipsEntriesTooLongForIt) {
  const std::string long_value(960, '1');
  const std::string long_key(64, 'k');
  const settings::IniText ini(
      "[ConflictConditions]\nComboNup0=(2),0,0\nComboNup1=" + long_value + "\n" + long_key +
      "=1\nComboNup2=(4),0,0\nComboNup3=" + std::string(959, '2') + "\n");
  rules::RuleCache cache;
  ASSERT_TRUE(cache.Load(ini, "ConflictConditions"));
  EXPECT_EQ(cache.Find("ConflictConditions", "ComboNup0").value_or("NON"), "(2),0,0");
  EXPECT_FALSE(cache.Find("ConflictConditions", "ComboNup1")) << "skipped, not cut";
  EXPECT_EQ(cache.Find("ConflictConditions", "ComboNup2").value_or("NON"), "(4),0,0");
  EXPECT_EQ(cache.Find("ConflictConditions", "ComboNup3")->size(), 959u);
  EXPECT_FALSE(cache.Find("ConflictConditions", long_key));
  EXPECT_FALSE(cache.Find("ConflictConditions", "combonup0")) << "keys compare exactly";
  EXPECT_FALSE(cache.Find("GrayOutConditions", "ComboNup0"));
  EXPECT_FALSE(cache.Load(ini, "Missing"));
}

// Big loads first and keeps k0 to k255. Of the 66 small sections, 63 more load, reaching 64.
TEST(RuleCache, HoldsAtMost64SectionsOf256Entries) {
  std::string text;
  for (int s = 0; s < 66; ++s) text += "[S" + std::to_string(s) + "]\nk=v\n";
  text += "[Big]\n";
  for (int i = 0; i < 300; ++i) text += "k" + std::to_string(i) + "=v\n";
  const settings::IniText ini(text);
  rules::RuleCache cache;
  ASSERT_TRUE(cache.Load(ini, "Big"));
  EXPECT_TRUE(cache.Find("Big", "k255"));
  EXPECT_FALSE(cache.Find("Big", "k256"));
  int loaded = 1;
  for (int s = 0; s < 66; ++s) loaded += cache.Load(ini, "S" + std::to_string(s));
  EXPECT_EQ(loaded, 64);
}

// An entry that would not fit together with the final NUL is dropped, along with all later
// entries. So 14 bytes hold a and bb (10) but not c (4) plus the NUL, and 10 bytes hold a (4) but
// not bb as well (10 plus the NUL).
TEST(SectionBuffer, ASectionLargerThanItsBufferLosesOnlyItsIncompleteLastLine) {
  // "a=1\0" takes 4 bytes, "bb=22\0" 6; the list ends with one more NUL.
  const settings::IniText ini = Section("a=1\nbb=22\nc=3\n");
  const auto keys = [&ini](size_t buffer) {
    std::string k;
    for (const auto& e : rules::ReadSection(ini, "S", buffer)) k += e.key + ";";
    return k;
  };
  EXPECT_EQ(keys(15), "a;bb;c;");  // 4 + 6 + 4 + 1
  EXPECT_EQ(keys(14), "a;bb;");     // "c=3" would be cut: left out whole
  EXPECT_EQ(keys(11), "a;bb;");
  EXPECT_EQ(keys(10), "a;");
  EXPECT_EQ(keys(1), "");
  EXPECT_EQ(keys(0), "");
  EXPECT_TRUE(rules::ReadSection(ini, "T").empty());
}

}  // namespace
