/*
 * Turns rule text into numbers, element sets, conflict rules and option masks, and tests values
 * against the sets. Every parser splits at top-level commas with SplitTopLevel, reads fields with
 * the saturating ParseNumber and builds ElementSets through Add. ParseConflictRule reads the
 * trigger and head fields, then hands each parenthesised target to ParseTarget. Matches and
 * TargetMatches then test a control value against what was parsed.
 */
#include "rule_text.h"

#include "member_directory.h"

namespace rules {

namespace {

// Only spaces and tabs count as blanks.
std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Leading "(" and trailing ")" are stripped separately, without pairing: "((1-3)" gives "1-3", and
// "(2),(4" gives "2),(4".
std::string_view StripParentheses(std::string_view s) {
  s = Trim(s);
  while (!s.empty() && s.front() == '(') s = Trim(s.substr(1));
  while (!s.empty() && s.back() == ')') s = Trim(s.substr(0, s.size() - 1));
  return s;
}

// Splits at the commas outside parentheses.
std::vector<std::string_view> SplitTopLevel(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t depth = 0;
  size_t start = 0;
  // Depth never drops below zero, so a stray ")" does not stop later commas from splitting: "a),b"
  // gives "a)" and "b".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')') {
      if (depth > 0) --depth;
    } else if (text[i] == ',' && depth == 0) {
      fields.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last field is always added, so an empty text gives one empty field and a trailing comma
  // gives an empty last field.
  fields.push_back(text.substr(start));
  return fields;
}

// The position of the ")" closing the "(" at `open`, or the text's end.
size_t Closing(std::string_view text, size_t open) {
  size_t depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return i;
  }
  return text.size();
}

bool InRange(const ElementSet& set, int32_t value) {
  return set.low <= value && value <= set.high;
}

bool EqualsCode(const ElementSet& set, int32_t value) {
  for (uint32_t i = 0; i < set.count; ++i) {
    if (set.codes[i] == value) return true;
  }
  return false;
}

bool AnyBitSet(const ElementSet& set, int32_t value) {
  for (uint32_t i = 0; i < set.count; ++i) {
    const int32_t bit = set.codes[i];
    // A bit number outside the word names no bit; it is never a shift count.
    if (bit >= 0 && bit <= 31 && (static_cast<uint32_t>(value) >> bit & 1u)) return true;
  }
  return false;
}

Target ParseTarget(std::string_view body) {
  Target target;
  const std::vector<std::string_view> fields = SplitTopLevel(body);
  // SplitTopLevel always returns at least one field, so fields[0] exists even for an empty body.
  target.name = std::string(Trim(fields[0]));
  if (fields.size() > 1) target.negate = ParseNumber(fields[1]) != 0;
  if (fields.size() > 2) target.all = ParseNumber(fields[2]) != 0;
  size_t next = 3;
  const auto add = [&target](std::string_view element) {
    if (StripParentheses(element).empty()) return;
    if (target.elements.size() >= kMaxElementsPerTarget) return;
    ElementSet set;
    set.Add(element);
    target.elements.push_back(set);
  };
  bool grouped = false;
  // substr(0, 1) of an empty field is empty, so a blank field ends the run of groups.
  while (next < fields.size() && Trim(fields[next]).substr(0, 1) == "(") {
    grouped = true;
    for (std::string_view element : SplitTopLevel(StripParentheses(fields[next]))) add(element);
    ++next;
  }
  std::string_view new_value;
  if (grouped) {
    if (next < fields.size()) new_value = fields[next];
    if (next + 1 < fields.size()) target.extra_key = std::string(Trim(fields[next + 1]));
  } else if (next < fields.size()) {
    // Every field between "all" and the last one is an element. "N,0,0,2,4,0" gives elements 2 and
    // 4 with newValue 0, while "N,0,0,5" gives no elements and newValue 5, so that target never
    // matches.
    for (size_t i = next; i + 1 < fields.size(); ++i) add(fields[i]);
    new_value = fields.back();
  }
  new_value = Trim(new_value);
  if (new_value == "H" || new_value == "h") {
    target.hold = true;
    target.new_value = -1;
  } else {
    target.new_value = ParseNumber(new_value);
  }
  return target;
}

}  // namespace

int32_t ParseNumber(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int64_t n = 0;
  for (char c : text) {
    // Reading stops at the first non-digit: "12abc" gives 12 and "abc" gives 0.
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    // Capping at INT32_MAX + 1 lets "-2147483648" come out exact, while "99999999999" gives
    // INT32_MAX.
    if (n > int64_t{INT32_MAX} + 1) n = int64_t{INT32_MAX} + 1;  // saturate, never overflow
  }
  if (negative) n = -n;
  if (n > INT32_MAX) return INT32_MAX;
  if (n < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(n);
}

void ElementSet::Add(std::string_view element) {
  element = StripParentheses(element);
  if (element.empty()) return;
  const size_t minus = element.find('-');
  if (minus == std::string_view::npos) {
    if (count < kMaxCodesPerSet) codes[count++] = ParseNumber(element);
    return;
  }
  // Only the first "-" counts; no negative number can be written.
  const std::string_view after = Trim(element.substr(minus + 1));
  has_range = true;
  low = minus == 0 ? 0 : ParseNumber(element.substr(0, minus));
  high = after.empty() ? kOpenRangeEnd : ParseNumber(after);
}

ElementSet ParseElementSet(std::string_view elements) {
  ElementSet set;
  for (std::string_view element : SplitTopLevel(StripParentheses(elements))) set.Add(element);
  return set;
}

bool Matches(const ElementSet& set, uint32_t kind, uint32_t mask_kind, int32_t value, bool negate) {
  switch (kind) {
    // Bit-set example: codes {1, 3} and value 8 have bit 3 set, so the set matches unless negated.
    case 1: case 2: case 3: case 4: case 7: case kKindSavedCombo: {
      if (mask_kind == settings::kMaskBitSet) {
        const bool hit = set.has_range ? InRange(set, value) : AnyBitSet(set, value);
        return hit != negate;
      }
      if (negate) return set.has_range ? !InRange(set, value) : !EqualsCode(set, value);
      return (set.has_range && InRange(set, value)) || EqualsCode(set, value);
    }
    case kKindPairedLists: case kKindSavedList:
      // Only the low bound is used as a mask. A set of single codes leaves low at 0, so it matches
      // only when negated.
      return ((value & set.low) != 0) != negate;
    default:
      return false;
  }
}

std::optional<ConflictRule> ParseConflictRule(std::string_view text) {
  const size_t open = text.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  ConflictRule rule;
  const size_t close = Closing(text, open);
  // If the trigger's ")" is missing, Closing returns the text's end and the trigger takes the rest
  // of the text.
  rule.trigger = ParseElementSet(text.substr(open + 1, close - open - 1));
  std::string_view rest = close < text.size() ? text.substr(close + 1) : std::string_view();
  // ",negate,mode," stands before the first target.
  const size_t first_target = rest.find('(');
  // head[0] is the text between ")" and the first comma, normally empty. ",1,0,(" gives negate 1
  // and mode 0.
  const std::vector<std::string_view> head = SplitTopLevel(rest.substr(0, first_target));
  if (head.size() > 1) rule.negate = ParseNumber(head[1]) != 0;
  if (head.size() > 2) rule.mode = ParseNumber(head[2]);
  // Each pass consumes one parenthesised target, and rest shrinks every time, so the loop ends.
  // Targets beyond the limit are still skipped over but are not stored.
  for (size_t at = rest.find('('); at != std::string_view::npos; at = rest.find('(')) {
    const size_t end = Closing(rest, at);
    if (rule.targets.size() < kMaxTargetsPerRule) {
      rule.targets.push_back(ParseTarget(rest.substr(at + 1, end - at - 1)));
    }
    rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();
  }
  return rule;
}

bool TargetMatches(const Target& target, uint32_t kind, uint32_t mask_kind, int32_t value) {
  if (target.elements.empty()) return false;
  for (const ElementSet& element : target.elements) {
    const bool hit = Matches(element, kind, mask_kind, value, target.negate);
    if (hit && !target.all) return true;
    if (!hit && target.all) return false;
  }
  // Reaching the end means every element hit when all is set, and none hit otherwise.
  return target.all;
}

std::vector<int32_t> ParseNumberList(std::string_view text) {
  std::vector<int32_t> numbers;
  if (Trim(text).empty()) return numbers;
  for (std::string_view field : SplitTopLevel(text)) numbers.push_back(ParseNumber(field));
  // Only one trailing 0 is dropped: "1,2,0,0" gives 1, 2, 0.
  if (!numbers.empty() && numbers.back() == 0) numbers.pop_back();
  return numbers;
}

std::optional<uint32_t> OptionBit(int32_t number) {
  // Negatives and numbers above 24 are rejected before the cast, so callers shift 1u by at most
  // 24.
  if (number < 0 || number > static_cast<int32_t>(kLastOptionBit)) return std::nullopt;
  return static_cast<uint32_t>(number);
}

std::vector<uint32_t> DependenceGroups(std::string_view text) {
  std::vector<uint32_t> groups;
  // A group naming no valid option is dropped: as an empty group it would
  // be satisfied by any configuration.
  uint32_t group = 0;
  // "3,5,0,7,0" reads as 3, 5, 0, 7 and gives the groups 0x28 and 0x80.
  for (int32_t number : ParseNumberList(text)) {
    if (number == 0) {
      if (group != 0) groups.push_back(group);
      group = 0;
    } else if (const std::optional<uint32_t> bit = OptionBit(number)) {
      group |= 1u << *bit;
    }
  }
  if (group != 0) groups.push_back(group);
  return groups;
}

uint32_t ConflictMask(std::string_view text) {
  uint32_t mask = 0;
  // A 0 here names bit 0 like any other number: "1,0,2" gives bits 0, 1 and 2.
  for (int32_t number : ParseNumberList(text)) {
    if (const std::optional<uint32_t> bit = OptionBit(number)) mask |= 1u << *bit;
  }
  return mask;
}

}  // namespace rules
