// The text of the option rules in UIEXTN03.ini: numbers, element sets and
// the conflict-rule grammar of the "ConflictConditions" section.
//
// Elements. A rule names values as elements: a number, or a range of two
// numbers joined by the first "-" ("1-3"; "3-" runs to 0x7FFF, "-2" starts
// at 0, "-" alone is 0..0x7FFF). An element set holds at most one range (a
// later one replaces an earlier one) and up to 32 single codes.
//
// A conflict rule, without spaces:
//
//   "(" trigger elements ")" "," negate "," mode "," target...
//   target = "(" Name "," negate "," all "," elements "," newValue ["," extraKey] ")"
//
// Anything before a target's "(" is skipped. A target's elements are either
// one or more parenthesised groups of comma-separated elements, followed by
// newValue and an optional extraKey ("(ComboNup,0,0,(2,4),0,12)"), or plain
// comma-separated elements of which the last field is newValue and no
// extraKey can follow ("(ComboNup,0,0,2,4,0)"). A newValue of "H" holds
// the target's value (gray-out rules: disable without forcing a value).
//
// The text is untrusted: numbers saturate at the 32-bit limits, a malformed
// rule parses as far as it goes (a missing number reads as 0), and the
// limits below hold while parsing: surplus targets, elements and codes are
// dropped, never stored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rules {

inline constexpr size_t kMaxCodesPerSet = 32;
inline constexpr size_t kMaxRulesPerControl = 64;
inline constexpr size_t kMaxTargetsPerRule = 64;
inline constexpr size_t kMaxElementsPerTarget = 64;
inline constexpr int32_t kOpenRangeEnd = 0x7FFF;
// Control kinds the matching knows beyond the table's record kinds.
inline constexpr uint32_t kKindPairedLists = 8;
inline constexpr uint32_t kKindSavedCombo = 30;
inline constexpr uint32_t kKindSavedList = 31;

// The leading decimal integer of a text after blanks, with an optional
// sign; 0 when there is none. Saturates at INT32_MIN and INT32_MAX.
int32_t ParseNumber(std::string_view text);

struct ElementSet {
  bool has_range = false;
  int32_t low = 0;
  int32_t high = 0;
  uint32_t count = 0;
  std::array<int32_t, kMaxCodesPerSet> codes = {};

  // Adds one element; parentheses around it are dropped, an empty element
  // adds nothing and a code beyond the 32nd is dropped.
  void Add(std::string_view element);
};

// A set of the comma-separated elements of a text.
ElementSet ParseElementSet(std::string_view elements);

// Whether a value matches a set, for a control of the given kind and mask
// kind (settings::kMaskWhole, kMaskBitSet, kMaskValue):
//  - kinds 1, 2, 3, 4, 7 and 30, bit-set member: without a range the codes
//    are bit numbers and any of them set matches (numbers outside 0..31
//    name no bit); with a range the value must lie in it. Negated: no
//    listed bit set, or the value outside the range.
//  - same kinds, other mask kinds: in the range or equal to a code.
//    Negated: outside the range when there is one, else equal to no code.
//  - kinds 8 and 31: value AND low non-zero (negated: zero).
//  - any other kind never matches.
bool Matches(const ElementSet& set, uint32_t kind, uint32_t mask_kind, int32_t value, bool negate);

struct Target {
  std::string name;
  bool negate = false;
  bool all = false;
  std::vector<ElementSet> elements;  // one element each
  int32_t new_value = 0;
  bool hold = false;       // newValue "H": no forced value
  std::string extra_key;   // "" for none
};

struct ConflictRule {
  ElementSet trigger;
  bool negate = false;
  int32_t mode = 0;  // 1: a gray-out rule
  std::vector<Target> targets;
};

inline constexpr int32_t kGrayOutMode = 1;

// Nothing when the text holds no "(" at all.
std::optional<ConflictRule> ParseConflictRule(std::string_view text);

// Whether a target's elements match its value: any of them, or every one
// when `all` is set (a target without elements never matches).
bool TargetMatches(const Target& target, uint32_t kind, uint32_t mask_kind, int32_t value);

// A comma-separated number list of the option rules: every field read as a
// saturating number, a trailing 0 field not counted.
std::vector<int32_t> ParseNumberList(std::string_view text);

// The groups of an "OptionDependence" value (separated by 0) as option
// masks; a bit number outside 0..24 names no option and is ignored.
std::vector<uint32_t> DependenceGroups(std::string_view text);
// The options an "OptionConflict" value lists, as one mask (bits 0..24).
uint32_t ConflictMask(std::string_view text);

inline constexpr uint32_t kLastOptionBit = 24;
inline constexpr uint32_t kOptionBits = (1u << (kLastOptionBit + 1)) - 1;

// The option bit of a rule number, or nothing outside 0..24.
std::optional<uint32_t> OptionBit(int32_t number);

}  // namespace rules
