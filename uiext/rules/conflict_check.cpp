/*
 * Checks a changed control's conflict rules against the current devmode. For each conflicting
 * target, it asks the user through the presenter and, if the user agrees, changes the target. It
 * then checks the changed target's own rules in the same way, one level deeper. Control records
 * come from world.table by id or by name, rules come from the cache section keyed by the control's
 * conflict key plus an index, and dialog texts come from the engine. Each resolution is stored in
 * context.devmode before the next check, so later rules see the changed value.
 */
#include "option_rules.h"

#include <cstdio>
#include <string>
#include <vector>

#include "rule_cache.h"
#include "rule_text.h"
#include "settings_rules.h"

namespace rules {

using controls::ControlRecord;
using controls::Kind;

// A linear search that returns the first record with the id, or null when none has it.
const ControlRecord* RecordById(const RuleWorld& world, uint32_t id) {
  for (const ControlRecord& record : world.table) {
    if (record.id == id) return &record;
  }
  return nullptr;
}

const ControlRecord* RecordByName(const RuleWorld& world, std::string_view name) {
  // An empty name never matches, so a target that names no control finds no record.
  if (name.empty()) return nullptr;
  for (const ControlRecord& record : world.table) {
    if (name == record.name) return &record;
  }
  return nullptr;
}

namespace {

std::string Text(const RuleWorld& world, uint32_t id) {
  // An id of 0, a missing engine or a text the engine lacks all give an empty text.
  if (id == 0 || world.engine == nullptr) return {};
  return world.engine->Text(id).value_or(std::string());
}

std::string Decimal(int64_t value) {
  char text[24];
  // 24 bytes hold any 64-bit value in "%lld", including its sign and NUL.
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  return text;
}

// The text of a control's value, as the conflict dialog shows it.
std::string ValueText(const RuleWorld& world, const ControlRecord& record, int32_t value) {
  // A combo or list filled by a service gets its names from the engine. Any other combo or list
  // looks the code up in its own items and falls back to the engine's extra entries.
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
      // Only the checked value shows the "on" text; any other value shows "off".
      return Text(world, value == record.check->checked_value ? kStringOn : kStringOff);
    default:
      return {};
  }
}

void FillConflictTexts(const RuleWorld& world, settings::ExtensionContext& context,
                       const ControlRecord& trigger, int32_t trigger_value,
                       const ControlRecord& target, int32_t current, int32_t resolved) {
  int32_t shown = trigger_value;
  if ((trigger.id == kCtlInstallableOptions || trigger.id == kCtlInstalledOptions) &&
      world.engine != nullptr) {
    // For these two controls the dialog shows the engine's selected data, and shows the raw value
    // when the engine has none.
    shown = world.engine->SelectedData(trigger.id).value_or(trigger_value);
  }
  // The five texts are, in order: the trigger's caption, the trigger's value, the target's
  // caption, the target's current value and the target's resolved value.
  context.conflict_texts = {Text(world, trigger.caption), ValueText(world, trigger, shown),
                            Text(world, target.caption), ValueText(world, target, current),
                            ValueText(world, target, resolved)};
}

bool IsPaperCombo(std::string_view name) { return name == "ComboPaperSize" || name == "CBOutPaper"; }

std::vector<ConflictRule> RulesOf(const RuleWorld& world, std::string_view key) {
  std::vector<ConflictRule> rules;
  if (key.empty() || world.cache == nullptr) return rules;
  // Rules are read as key + "0", key + "1" and so on, stopping at the first missing one or at
  // "NON". A rule that does not parse is skipped without stopping the walk.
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
  const ControlRecord* trigger = RecordById(world, control_id);
  // An unknown control, no rules or an unreadable trigger value all count as no conflict.
  if (trigger == nullptr) return true;
  const std::vector<ConflictRule> rules = RulesOf(world, trigger->conflict_key);
  if (rules.empty() || !ReadValue(context.devmode, *trigger)) return true;
  bool result = true;
  for (const ConflictRule& rule : rules) {
    // Gray-out rules take no part in this check.
    if (rule.mode == kGrayOutMode) continue;
    // The trigger is read again for each rule, so a change made by an earlier resolution is seen.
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
      // When the extra condition holds, this target is passed over.
      if (!target.extra_key.empty() && EvaluateExtraCondition(world, context, target.extra_key)) {
        continue;
      }
      if (!TargetMatches(target, static_cast<uint32_t>(record->kind), record->mask_kind,
                         *current)) {
        continue;
      }
      // Paper combos take the context's default paper code instead of the rule's value.
      int32_t resolved = IsPaperCombo(target.name) ? settings::DefaultPaperCode(context)
                                                   : target.new_value;
      if (static_cast<uint32_t>(record->kind) == kKindPairedLists) {
        // For paired lists, `new_value` is a bit mask: negate sets its bits, otherwise they are
        // cleared. With current 0b0110 and new_value 0b0010, negate gives 0b0110 and no negate
        // gives 0b0100.
        resolved = target.negate ? (*current | target.new_value) : (*current & ~target.new_value);
      }
      FillConflictTexts(world, context, *trigger, *trigger_value, *record, *current, resolved);
      // With no presenter, or when the user declines, the check stops at once. Values already
      // stored by earlier resolutions stay changed.
      if (world.presenter == nullptr || !world.presenter->ShowConflicts(context)) return false;
      // Stored before the recursive check, so the target's own rules test the resolved value.
      StoreValue(context.devmode, *record, resolved);
      result = Check(world, context, record->id, depth + 1);
    }
  }
  return result;
}

}  // namespace

bool CheckConflicts(const RuleWorld& world, settings::ExtensionContext& context,
                    uint32_t control_id) {
  // The check starts at depth 0, so the ring limit counts from the control the user changed.
  return Check(world, context, control_id, 0);
}

}  // namespace rules
