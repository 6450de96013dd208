/*
 * Holds the rules behind the option sheet: record lookup, the conflict check, extra conditions and
 * installed-option changes. CheckConflicts reads a control's numbered "ConflictConditions" rules
 * through the cache. For each matching target it fills conflict_texts, asks the presenter, stores
 * the resolution and then checks the target's own rules. Extra conditions come from "AddCondition"
 * entries, with cycle and depth limits. Installed-option changes apply the dependence and conflict
 * entries before the installed-options word is stored. Every step reads and writes the context's
 * devmode.
 */
#include "option_rules.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "devmode_layout.h"
#include "ini_text.h"
#include "member_directory.h"
#include "rule_cache.h"
#include "rule_text.h"
#include "settings_rules.h"

namespace rules {

namespace L = devmode_layout;
using controls::ControlRecord;
using controls::Kind;

// Returns the first record with the id in table order, or nullptr.
const ControlRecord* RecordById(const RuleWorld& world, uint32_t id) {
  for (const ControlRecord& record : world.table) {
    if (record.id == id) return &record;
  }
  return nullptr;
}

// Exact name comparison; an empty name finds nothing.
const ControlRecord* RecordByName(const RuleWorld& world, std::string_view name) {
  if (name.empty()) return nullptr;
  for (const ControlRecord& record : world.table) {
    if (name == record.name) return &record;
  }
  return nullptr;
}

namespace {

std::string Text(const RuleWorld& world, uint32_t id) {
  // Id 0 means no caption; with no engine or no text the result is an empty string.
  if (id == 0 || world.engine == nullptr) return {};
  return world.engine->Text(id).value_or(std::string());
}

std::string Decimal(int64_t value) {
  // Room for any long long with its sign and terminator.
  char text[24];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  return text;
}

// The text of a control's value, as the conflict dialog shows it.
std::string ValueText(const RuleWorld& world, const ControlRecord& record, int32_t value) {
  // Combos and lists filled from a service are named by the engine. Other lists try their own item
  // captions first and fall back to the engine's extra entries. A check box shows On when the
  // value equals its checked value, else Off.
  switch (record.kind) {
    case Kind::kEdit:
      // The access code and the job password are secrets; the dialog may be
      // seen over the user's shoulder.
      if (record.id == kCtlAccessNumber || record.id == kCtlPassword) return kSecretText;
      return Decimal(value);
    case Kind::kCombo:
    case Kind::kList: {
      if (world.engine == nullptr) return {};
      if (record.fill != controls::Fill::kNone) {
        return world.engine->ServiceEntryName(record, value).value_or(std::string());
      }
      for (const controls::Item& item : record.items) {
        if (item.code == value) return Text(world, item.caption);
      }
      return world.engine->ExtraListEntryName(record, value).value_or(std::string());
    }
    case Kind::kRadioGroup:
      for (const controls::RadioItem& item : record.radio_items) {
        if (item.value == value) return Text(world, item.caption);
      }
      return {};
    case Kind::kCheckBox:
      if (record.check == nullptr) return {};
      return Text(world, value == record.check->checked_value ? kStringOn : kStringOff);
    default:
      return {};
  }
}

void FillConflictTexts(const RuleWorld& world, settings::ExtensionContext& context,
                       const ControlRecord& trigger, int32_t trigger_value,
                       const ControlRecord& target, int32_t current, int32_t resolved) {
  int32_t shown = trigger_value;
  // For the option lists, the dialog shows the list's selected data rather than the devmode value,
  // falling back to that value when nothing is selected.
  if ((trigger.id == kCtlInstallableOptions || trigger.id == kCtlInstalledOptions) &&
      world.engine != nullptr) {
    shown = world.engine->SelectedData(trigger.id).value_or(trigger_value);
  }
  // The order is: trigger caption, trigger value, target caption, current target value, resolved
  // value.
  context.conflict_texts = {Text(world, trigger.caption), ValueText(world, trigger, shown),
                            Text(world, target.caption), ValueText(world, target, current),
                            ValueText(world, target, resolved)};
}

bool IsPaperCombo(std::string_view name) { return name == "ComboPaperSize" || name == "CBOutPaper"; }

// Rules are stored under the conflict key plus an index, so key "K" yields "K0", "K1" and so on.
// The scan stops at the first missing index, at a "NON" value, or at kMaxRulesPerControl. A value
// that fails to parse is skipped without ending the scan.
std::vector<ConflictRule> RulesOf(const RuleWorld& world, std::string_view key) {
  std::vector<ConflictRule> rules;
  if (key.empty() || world.cache == nullptr) return rules;
  for (size_t i = 0; i < kMaxRulesPerControl; ++i) {
    const std::optional<std::string_view> value =
        world.cache->Find(kSectionConflicts, std::string(key) + std::to_string(i));
    if (!value || *value == "NON") break;
    if (std::optional<ConflictRule> rule = ParseConflictRule(*value)) {
      rules.push_back(std::move(*rule));
    }
  }
  return rules;
}

bool Check(const RuleWorld& world, settings::ExtensionContext& context, uint32_t control_id,
           int depth) {
  // Resolving a target runs the target's own rules; rules that resolve each
  // other in a ring would otherwise ask the user without end.
  if (depth > kMaxNesting) return false;
  // An unknown control, or one with no rules or no readable value, passes. Only a refusal or the
  // depth limit fails.
  const ControlRecord* trigger = RecordById(world, control_id);
  if (trigger == nullptr) return true;
  const std::vector<ConflictRule> rules = RulesOf(world, trigger->conflict_key);
  if (rules.empty() || !ReadValue(context.devmode, *trigger)) return true;
  bool result = true;
  for (const ConflictRule& rule : rules) {
    // Gray-out rules belong to the gray-out table, not to this check.
    if (rule.mode == kGrayOutMode) continue;
    // The value is read again for each rule because resolutions stored by earlier rules, directly
    // or through nested checks, may have changed it.
    const std::optional<int32_t> trigger_value = ReadValue(context.devmode, *trigger);
    if (!trigger_value || !Matches(rule.trigger, static_cast<uint32_t>(trigger->kind),
                                   trigger->mask_kind, *trigger_value, rule.negate)) {
      continue;
    }
    for (const Target& target : rule.targets) {
      // A target naming no control has no value to test.
      const ControlRecord* record = RecordByName(world, target.name);
      if (record == nullptr) continue;
      const std::optional<int32_t> current = ReadValue(context.devmode, *record);
      if (!current) continue;
      // An extra condition that holds exempts the target from this rule.
      if (!target.extra_key.empty() && EvaluateExtraCondition(world, context, target.extra_key)) {
        continue;
      }
      if (!TargetMatches(target, static_cast<uint32_t>(record->kind), record->mask_kind,
                         *current)) {
        continue;
      }
      // Paper combos take the context's default paper instead of newValue. Paired lists treat
      // newValue as bits: negate sets them, otherwise they are cleared. For example, current 0x0F
      // with newValue 0x04 resolves to 0x0B.
      int32_t resolved = IsPaperCombo(target.name) ? settings::DefaultPaperCode(context)
                                                   : target.new_value;
      if (static_cast<uint32_t>(record->kind) == kKindPairedLists) {
        resolved = target.negate ? (*current | target.new_value) : (*current & ~target.new_value);
      }
      FillConflictTexts(world, context, *trigger, *trigger_value, *record, *current, resolved);
      // A refusal ends the whole check at once, and resolutions already stored stay stored.
      if (world.presenter == nullptr || !world.presenter->ShowConflicts(context)) return false;
      StoreValue(context.devmode, *record, resolved);
      // Each resolved target's nested check replaces the result, so the last one decides what is
      // returned.
      result = Check(world, context, record->id, depth + 1);
    }
  }
  return result;
}

// Evaluation state of one extra condition and the ones it nests.
struct Evaluation {
  const RuleWorld& world;
  settings::ExtensionContext& context;
  std::vector<int32_t> active;  // keys being evaluated
};

// Declared ahead because the condition handlers below call back into it.
bool EvaluateKey(Evaluation& e, std::string_view key, int depth, bool controls_only);

// The value reads "Name, set", true when the named control's value is outside the set. An unknown
// name is false unless it is "and", whose list of keys is evaluated instead.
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
  // "and" is compared ignoring case by setting bit 0x20 of each character.
  if (name.size() != 3 || (name[0] | 0x20) != 'a' || (name[1] | 0x20) != 'n' ||
      (name[2] | 0x20) != 'd') {
    return false;
  }
  // Each listed key must itself be a control condition.
  std::string_view list = rest;
  while (!list.empty() && (list.front() == '(' || list.front() == ' ')) list.remove_prefix(1);
  while (!list.empty() && (list.back() == ')' || list.back() == ' ')) list.remove_suffix(1);
  size_t start = 0;
  // An empty list or a trailing comma still yields one empty piece, which EvaluateKey turns down.
  // The and-condition is true as soon as any listed key holds, and false only when every listed
  // control's value is in its set.
  while (start <= list.size()) {
    const size_t end = std::min(list.find(',', start), list.size());
    if (EvaluateKey(e, list.substr(start, end - start), depth + 1, true)) return true;
    start = end + 1;
  }
  return false;
}

// The six comma-separated fields are: width minimum and maximum, length minimum and maximum,
// option bit and nested key. Missing fields are 0 and extra fields are dropped.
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
  // Only bits 1 to 31 are tested; if the option is not installed, the condition is met without
  // measuring the paper.
  if (option_bit > 0 && option_bit <= 31) {
    const uint32_t installed = devmode.Private32(L::kMdmInstalledOptions).value_or(0);
    if (!(installed >> option_bit & 1u)) return true;
  }
  if (f[5] != 0 && EvaluateKey(e, std::to_string(f[5]), depth + 1, false)) return true;
  const uint32_t output = devmode.Private32(L::kMdmOutputPaper).value_or(0);
  // With the output-paper flag set, the paper is the flag field's low 15 bits; otherwise it is the
  // public paper size.
  const int32_t paper = (output & L::kOutputPaperOn)
                            ? static_cast<int32_t>(output & 0x7FFF)
                            : devmode.Public16(L::kAnsiPaperSize).value_or(0);
  if (e.world.papers == nullptr) return false;
  const std::optional<PaperDimensions> size = e.world.papers->Find(paper);
  if (!size) return false;
  int64_t limit[4] = {f[0], f[1], f[2], f[3]};
  if (size->unit == kUnitHundredthInch) {
    // Limits are given in tenths of a millimetre and are scaled down for hundredth-inch papers.
    // For example, 2970 becomes 297000 / 254 = 1169. Papers in any other unit fail.
    for (int64_t& l : limit) l = l * 100 / 254;
  } else if (size->unit != kUnitTenthMillimetre) {
    return false;
  }
  return limit[0] <= size->width && size->width <= limit[1] && limit[2] <= size->length &&
         size->length <= limit[3];
}

// Keys are trimmed, so a key taken from an and-list such as " 4" resolves. Numbers of 1000 and up
// are paper conditions; smaller ones are control conditions.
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
  // A paper key cannot sit inside an and-list.
  if (number >= 1000 && controls_only) return false;
  // The number stays active while its value is evaluated, so any nested mention of it yields
  // false.
  e.active.push_back(number);
  const bool flag = number >= 1000 ? PaperCondition(e, *value, depth)
                                   : ControlCondition(e, *value, depth);
  e.active.pop_back();
  return flag;
}

// A bit's entry lists alternative groups; the dependence is met when every bit of one group is
// installed.
std::vector<uint32_t> Dependences(const settings::IniFile* ini, uint32_t bit) {
  if (ini == nullptr) return {};
  return DependenceGroups(ini->GetString(kSectionOptionDependence, std::to_string(bit), ""));
}

// The mask lists the options that are cleared when the bit is installed.
uint32_t Conflicts(const settings::IniFile* ini, uint32_t bit) {
  if (ini == nullptr) return 0;
  return ConflictMask(ini->GetString(kSectionOptionConflict, std::to_string(bit), ""));
}

// Callers pass a nonzero mask; the result is the index of its lowest set bit.
uint32_t LowestBit(uint32_t mask) {
  uint32_t bit = 0;
  while (!(mask >> bit & 1u)) ++bit;
  return bit;
}

}  // namespace

// Starts the check at depth 0. False means the user declined a resolution or the rules nested
// beyond kMaxNesting.
bool CheckConflicts(const RuleWorld& world, settings::ExtensionContext& context,
                    uint32_t control_id) {
  return Check(world, context, control_id, 0);
}

// Each call starts with no active keys.
bool EvaluateExtraCondition(const RuleWorld& world, settings::ExtensionContext& context,
                            std::string_view key) {
  Evaluation e{world, context, {}};
  return EvaluateKey(e, key, 0, false);
}

uint32_t PropagateOptionDependence(const settings::IniFile* ini, uint32_t mask,
                                   uint32_t added_bit) {
  const uint32_t start = mask;
  for (uint32_t j = 0; j <= kLastOptionBit; ++j) {
    if (!(start >> j & 1u)) continue;
    bool seen = false;
    for (uint32_t group : Dependences(ini, j)) {
      // A group already fully in the mask means bit j's dependence is met. Otherwise the first
      // group that contains added_bit is added whole. Bits gained here are not walked in turn,
      // since only the starting mask is scanned.
      if ((group & mask) == group) break;
      seen = seen || (group >> added_bit & 1u);
      if (seen) {
        mask |= group;
        break;
      }
    }
  }
  return mask;
}

bool ChangeInstalledOption(const RuleWorld& world, settings::ExtensionContext& context,
                           uint32_t option_mask, bool add) {
  option_mask &= kOptionBits;
  const std::optional<uint32_t> stored = context.devmode.Private32(L::kMdmInstalledOptions);
  if (option_mask == 0 || !stored) return false;
  const settings::IniFile* ini = context.services.ini;
  // Only the lowest requested bit's entries are consulted.
  const uint32_t b = LowestBit(option_mask);
  const uint32_t old = *stored;
  uint32_t updated;
  bool dialog = false;
  if (add) {
    updated = old | option_mask;
    const std::vector<uint32_t> groups = Dependences(ini, b);
    bool satisfied = false;
    for (uint32_t group : groups) {
      if ((group & old) == group) {
        updated |= group;
        satisfied = true;
        break;
      }
    }
    // When no group is met, the first group is installed; each of its bits clears its own
    // conflicts before being set, and a dialog follows.
    if (!satisfied && !groups.empty()) {
      for (uint32_t h = 0; h <= kLastOptionBit; ++h) {
        if (!(groups.front() >> h & 1u)) continue;
        updated &= ~Conflicts(ini, h);
        updated |= 1u << h;
      }
      dialog = true;
    }
    const uint32_t conflicts = Conflicts(ini, b);
    if (conflicts & old) {
      updated &= ~conflicts;
      dialog = true;
    }
    updated = PropagateOptionDependence(ini, updated, b);
  } else {
    updated = old & ~option_mask;
    // Each installed option that has the removed bit in any dependence group is removed as well,
    // one level deep.
    for (uint32_t r = 0; r <= kLastOptionBit; ++r) {
      if (!(old >> r & 1u)) continue;
      for (uint32_t group : Dependences(ini, r)) {
        if (group >> b & 1u) {
          updated &= ~(1u << r);
          dialog = true;
          break;
        }
      }
    }
  }
  if (!dialog) {
    // Without a dialog, the stored value is the plain addition or removal, not updated.
    const uint32_t only = add ? (old | option_mask) : (old & ~option_mask);
    context.devmode.SetPrivate32(L::kMdmInstalledOptions, only);
    return only != old;
  }
  // Both masks are shown as signed 32-bit decimals.
  context.conflict_texts = {Decimal(static_cast<int32_t>(old)), "", "", "",
                            Decimal(static_cast<int32_t>(updated))};
  const OptionConflictLists lists{old, updated, OptionNames(world, old),
                                  OptionNames(world, updated)};
  // Declining, or having no presenter, leaves the installed-options word unchanged.
  if (world.presenter == nullptr || !world.presenter->ShowOptionConflict(context, lists)) {
    return false;
  }
  context.devmode.SetPrivate32(L::kMdmInstalledOptions, updated);
  return updated != old;
}

std::vector<std::string> OptionNames(const RuleWorld& world, uint32_t mask) {
  std::vector<std::string> names;
  const ControlRecord* installed = RecordById(world, kCtlInstalledOptions);
  const ControlRecord* installable = RecordById(world, kCtlInstallableOptions);
  if (installed == nullptr || world.engine == nullptr) return names;
  const auto first_with = [](const ControlRecord* list, uint32_t bit) -> const controls::Item* {
    if (list == nullptr) return nullptr;
    for (const controls::Item& item : list->items) {
      if (static_cast<uint32_t>(item.code) & bit) return &item;
    }
    return nullptr;
  };
  for (uint32_t b = 0; b <= kLastOptionBit; ++b) {
    const uint32_t bit = 1u << b;
    if (!(mask & bit)) continue;
    // The name: the last of the installed list's first ten entries with the bit.
    const controls::Item* named = nullptr;
    for (size_t i = 0; i < installed->items.size() && i < 10; ++i) {
      if (static_cast<uint32_t>(installed->items[i].code) & bit) named = &installed->items[i];
    }
    if (named == nullptr) continue;
    const controls::Item* offered = first_with(installable, bit);
    const controls::Item* present = first_with(installed, bit);
    // A bit offered by the installable list is left out when neither that item nor the first
    // installed item with the bit is shown. present is not null, because named was found in the
    // installed list.
    if (offered != nullptr && !world.engine->IsItemShown(offered->key) &&
        !world.engine->IsItemShown(present->key)) {
      continue;
    }
    std::optional<std::string> name = world.engine->Text(named->caption);
    if (name && !name->empty()) names.push_back(std::move(*name));
  }
  return names;
}

bool ChangeOptionOnPage(const RuleWorld& world, settings::ExtensionContext& context,
                        uint32_t source_list, bool add) {
  const std::optional<uint32_t> before = context.devmode.Private32(L::kMdmInstalledOptions);
  settings::ResetToStandardDefaults(context);
  if (world.engine != nullptr) {
    if (const std::optional<int32_t> data = world.engine->SelectedData(source_list)) {
      // Read after the reset, so a rejected conflict check returns to the post-reset word.
      const std::optional<uint32_t> previous = context.devmode.Private32(L::kMdmInstalledOptions);
      ChangeInstalledOption(world, context, static_cast<uint32_t>(*data), add);
      if (!CheckConflicts(world, context, source_list) && previous) {
        context.devmode.SetPrivate32(L::kMdmInstalledOptions, *previous);
      }
    }
    world.engine->RebuildPaperSources(0);
    world.engine->RebuildPaperSources(1);
  }
  settings::PickDefaultOutputBin(context);
  // Compares with the word read before the reset; two absent values compare equal.
  return context.devmode.Private32(L::kMdmInstalledOptions) != before;
}

}  // namespace rules
