/*
 * Decides whether a numbered "AddCondition" entry holds. EvaluateExtraCondition starts an empty
 * Evaluation and EvaluateKey looks the key up. It hands the value to PaperCondition for numbers of
 * 1000 and up, or to ControlCondition below that, and both may call EvaluateKey again one level
 * deeper for nested keys. The active list holds the numbers on the current chain, pushed before
 * and popped after each evaluation, so a key reached again through its own nesting yields false.
 * Depth beyond kMaxNesting, no INI file, or a missing or overlong entry also yield false.
 */
#include "option_rules.h"

#include <algorithm>
#include <string>
#include <vector>

#include "devmode_layout.h"
#include "ini_text.h"
#include "rule_text.h"

namespace rules {

namespace L = devmode_layout;
using controls::ControlRecord;

namespace {

// Evaluation state of one extra condition and the ones it nests.
struct Evaluation {
  const RuleWorld& world;
  settings::ExtensionContext& context;
  std::vector<int32_t> active;  // keys being evaluated
};

bool EvaluateKey(Evaluation& e, std::string_view key, int depth, bool controls_only);

// The value reads "Name, set". The condition holds when the named control's current value is not
// matched by the set. A name of "and", in any letter case, lists further keys instead.
bool ControlCondition(Evaluation& e, std::string_view value, int depth) {
  const size_t comma = value.find(',');
  std::string_view name = value.substr(0, comma);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  const std::string_view rest = comma == std::string_view::npos ? std::string_view()
                                                                : value.substr(comma + 1);
  if (const ControlRecord* record = RecordByName(e.world, name)) {
    const std::optional<int32_t> current = ReadValue(e.context.devmode, *record);
    if (!current) return false;
    return !Matches(ParseElementSet(rest), static_cast<uint32_t>(record->kind), record->mask_kind,
                    *current, false);
  }
  if (name.size() != 3 || (name[0] | 0x20) != 'a' || (name[1] | 0x20) != 'n' ||
      (name[2] | 0x20) != 'd') {
    return false;
  }
  // Each listed key must itself be a control condition.
  std::string_view list = rest;
  while (!list.empty() && (list.front() == '(' || list.front() == ' ')) list.remove_prefix(1);
  while (!list.empty() && (list.back() == ')' || list.back() == ' ')) list.remove_suffix(1);
  size_t start = 0;
  // The <= test lets an empty list or a trailing comma produce one empty piece, which EvaluateKey
  // rejects. For example, "(3, 4)" is cut to "3, 4" and tried as "3", then " 4". The and-condition
  // holds as soon as one listed key holds, so it is false only when every listed control's value
  // lies in its set.
  while (start <= list.size()) {
    const size_t end = std::min(list.find(',', start), list.size());
    if (EvaluateKey(e, list.substr(start, end - start), depth + 1, true)) return true;
    start = end + 1;
  }
  return false;
}

// The fields, separated by commas, are: minimum and maximum width, minimum and maximum length, an
// option bit and a nested key. Absent fields become 0 and fields past the sixth are ignored. If
// the option bit is 1 to 31 and not installed, or the nested key holds, the result is true without
// looking at the paper.
bool PaperCondition(Evaluation& e, std::string_view value, int depth) {
  std::vector<int32_t> f;
  size_t start = 0;
  while (f.size() < 6 && start <= value.size()) {
    const size_t end = std::min(value.find(',', start), value.size());
    f.push_back(ParseNumber(value.substr(start, end - start)));
    start = end + 1;
  }
  f.resize(6, 0);
  const settings::DevmodeView& devmode = e.context.devmode;
  const int32_t option_bit = f[4];
  if (option_bit > 0 && option_bit <= 31) {
    const uint32_t installed = devmode.Private32(L::kMdmInstalledOptions).value_or(0);
    if (!(installed >> option_bit & 1u)) return true;
  }
  if (f[5] != 0 && EvaluateKey(e, std::to_string(f[5]), depth + 1, false)) return true;
  const uint32_t output = devmode.Private32(L::kMdmOutputPaper).value_or(0);
  // When the output-paper flag is set, the paper code is the low 15 bits of that field; otherwise
  // it is the public paper size.
  const int32_t paper = (output & L::kOutputPaperOn)
                            ? static_cast<int32_t>(output & 0x7FFF)
                            : devmode.Public16(L::kAnsiPaperSize).value_or(0);
  if (e.world.papers == nullptr) return false;
  const std::optional<PaperDimensions> size = e.world.papers->Find(paper);
  if (!size) return false;
  int64_t limit[4] = {f[0], f[1], f[2], f[3]};
  if (size->unit == kUnitHundredthInch) {
    // Limits are in tenths of a millimetre. For a paper measured in hundredths of an inch they are
    // scaled, so 2100 becomes 2100 * 100 / 254 = 826 after truncation. Any other unit fails.
    for (int64_t& l : limit) l = l * 100 / 254;
  } else if (size->unit != kUnitTenthMillimetre) {
    return false;
  }
  return limit[0] <= size->width && size->width <= limit[1] && limit[2] <= size->length &&
         size->length <= limit[3];
}

bool EvaluateKey(Evaluation& e, std::string_view key, int depth, bool controls_only) {
  while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  if (key.empty() || depth > kMaxNesting) return false;
  const int32_t number = ParseNumber(key);
  for (int32_t active : e.active) {
    if (active == number) return false;  // a condition that names itself
  }
  const settings::IniFile* ini = e.context.services.ini;
  if (ini == nullptr) return false;
  const std::optional<std::string> value = ini->Find(kSectionAddCondition, key);
  // A value longer than its room is another condition when cut: none.
  if (!value || value->size() > kAddConditionValueChars) return false;
  // Inside an and-list only control conditions count, so a paper key there yields false.
  if (number >= 1000 && controls_only) return false;
  e.active.push_back(number);
  const bool flag = number >= 1000 ? PaperCondition(e, *value, depth)
                                   : ControlCondition(e, *value, depth);
  e.active.pop_back();
  return flag;
}

}  // namespace

bool EvaluateExtraCondition(const RuleWorld& world, settings::ExtensionContext& context,
                            std::string_view key) {
  Evaluation e{world, context, {}};
  return EvaluateKey(e, key, 0, false);
}

}  // namespace rules
