/*
 * Builds and applies the gray-out table. LoadGrayOutRules passes each gray-out-mode rule's targets
 * to GrayOutTable::Add. EvaluateGrayOut and GrayOutByName later fetch entries with Find and test
 * their conditions against control values. GrayOutTrigger maps a condition key to the control
 * whose value the condition tests.
 */
#include "grayout.h"

#include <string>

#include "option_rules.h"
#include "member_directory.h"
#include "rule_cache.h"
#include "settings_rules.h"

namespace rules {

// Linear search by exact name; an empty name never matches.
const GrayOutEntry* GrayOutTable::Find(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (const GrayOutEntry& entry : entries_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

void GrayOutTable::Add(std::string_view key, const ConflictRule& rule, const Target& target) {
  if (target.name.empty() || target.name.size() > kGrayOutNameChars) return;
  if (key.size() > kGrayOutNameChars) return;
  GrayOutEntry* entry = nullptr;
  for (GrayOutEntry& e : entries_) {
    // At most one entry can match, since a new entry is made only when none does.
    if (e.name == target.name) entry = &e;
  }
  if (entry == nullptr) {
    if (entries_.size() >= kGrayOutEntries) return;
    entries_.push_back({target.name, kNoForcedValue, {}});
    entry = &entries_.back();
  }
  // The forced value is overwritten even when the entry's conditions are full and this condition
  // is then dropped.
  entry->forced = target.hold ? kNoForcedValue : target.new_value;
  if (entry->conditions.size() >= kGrayOutConditions) return;
  entry->conditions.push_back(
      {std::string(key), rule.negate, rule.trigger, ParseNumber(target.extra_key)});
}

GrayOutTable LoadGrayOutRules(const settings::IniFile& ini) {
  GrayOutTable table;
  for (const settings::IniEntry& line : ReadSection(ini, kSectionConflicts)) {
    const std::optional<ConflictRule> rule = ParseConflictRule(line.value);
    // Lines that fail to parse or are not in gray-out mode are skipped.
    if (!rule || rule->mode != kGrayOutMode) continue;
    for (const Target& target : rule->targets) table.Add(line.key, *rule, target);
  }
  return table;
}

const controls::ControlRecord* GrayOutTrigger(const RuleWorld& world, std::string_view key) {
  // "ComboPunchNum0" names ComboPunchNum, not ComboPunch: the exact name
  // wins over a shorter record name that merely begins the key.
  std::string_view name = key;
  while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.remove_suffix(1);
  if (const controls::ControlRecord* exact = RecordByName(world, name)) return exact;
  for (const controls::ControlRecord& record : world.table) {
    const std::string_view record_name = record.name;
    // The fallback walks the table in order and takes the first record whose whole name is a
    // prefix of the key.
    if (!record_name.empty() && key.substr(0, record_name.size()) == record_name) return &record;
  }
  return nullptr;
}

controls::GrayOutResult EvaluateGrayOut(const RuleWorld& world,
                                        settings::ExtensionContext& context,
                                        const controls::ControlRecord& record) {
  controls::GrayOutResult result;
  if (world.grayout == nullptr) return result;
  const GrayOutEntry* entry = world.grayout->Find(record.grayout_key);
  if (entry == nullptr) return result;
  // With no table or no entry the default-constructed result is returned. Once an entry is found
  // the state starts as clear, and the first matching condition grays the record and ends the
  // scan.
  result.state = controls::GrayOut::kClear;
  for (const GrayOutCondition& condition : entry->conditions) {
    const controls::ControlRecord* trigger = GrayOutTrigger(world, condition.key);
    if (trigger == nullptr) continue;
    const std::optional<int32_t> value = ReadValue(context.devmode, *trigger);
    if (!value) continue;
    // A condition that carries an extra-condition number applies only while that extra condition
    // holds.
    if (condition.extra != 0 &&
        !EvaluateExtraCondition(world, context, std::to_string(condition.extra))) {
      continue;
    }
    if (Matches(condition.set, static_cast<uint32_t>(trigger->kind), trigger->mask_kind, *value,
                condition.negate)) {
      result.state = controls::GrayOut::kGrayed;
      break;
    }
  }
  // A value is forced only when the record is grayed and the entry has a forced value.
  if (result.state != controls::GrayOut::kGrayed || entry->forced == kNoForcedValue) {
    return result;
  }
  result.forced = StoreValue(context.devmode, record, entry->forced);
  // Density and the password are normalised after being forced.
  if (record.id == kCtlDensity || record.id == kCtlPassword) {
    settings::NormaliseSettings(context, record.id, false);
  }
  return result;
}

bool GrayOutByName(const RuleWorld& world, std::string_view entry_name,
                   std::string_view key_prefix, int32_t value) {
  if (world.grayout == nullptr) return false;
  const GrayOutEntry* entry = world.grayout->Find(entry_name);
  if (entry == nullptr) return false;
  for (const GrayOutCondition& condition : entry->conditions) {
    // An empty prefix keeps every condition. The value is always matched as a combo value over the
    // whole mask, whatever control it came from.
    if (condition.key.substr(0, key_prefix.size()) != key_prefix) continue;
    if (Matches(condition.set, static_cast<uint32_t>(controls::Kind::kCombo),
                settings::kMaskWhole, value, condition.negate)) {
      return true;
    }
  }
  return false;
}

}  // namespace rules
