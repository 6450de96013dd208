// The gray-out table: the lines of "ConflictConditions" whose mode is 1,
// parsed once at sheet start. While a condition holds, its target control
// is disabled and may be forced to a value.
//
// Each target named in a gray-out line gets (or reuses) the entry of its
// name and one condition: the line's key, its negate flag, its trigger set
// and the target's extra-condition number. The entry's forced value is the
// target's newValue ("H": none); a later line naming the same target
// overwrites it. At most 64 entries of 16 conditions; names and keys hold
// at most 63 characters: longer ones, and surplus entries and conditions,
// are not stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conflict_hooks.h"
#include "ini_text.h"
#include "rule_text.h"
#include "rule_world.h"

namespace rules {

inline constexpr size_t kGrayOutEntries = 64;
inline constexpr size_t kGrayOutConditions = 16;
inline constexpr size_t kGrayOutNameChars = 63;
inline constexpr int32_t kNoForcedValue = -1;

struct GrayOutCondition {
  std::string key;
  bool negate = false;
  ElementSet set;
  int32_t extra = 0;  // "AddCondition" number, 0 none
};

struct GrayOutEntry {
  std::string name;
  int32_t forced = kNoForcedValue;
  std::vector<GrayOutCondition> conditions;
};

class GrayOutTable {
 public:
  const GrayOutEntry* Find(std::string_view name) const;
  const std::vector<GrayOutEntry>& entries() const { return entries_; }
  // Adds one gray-out line's target.
  void Add(std::string_view key, const ConflictRule& rule, const Target& target);

 private:
  std::vector<GrayOutEntry> entries_;
};

// Parses the "ConflictConditions" section (read as a 32,767-byte buffer).
GrayOutTable LoadGrayOutRules(const settings::IniFile& ini);

// The control that triggers a condition: the record whose name is the key
// without its trailing digits, else the first record whose name begins the
// key. nullptr when none.
const controls::ControlRecord* GrayOutTrigger(const RuleWorld& world, std::string_view key);

// The gray-out rules for one record after its refresh. A grayed record with
// a forced value gets it stored (5012 and 5007 then normalised); the caller
// enables or disables the control and its companions by the state.
controls::GrayOutResult EvaluateGrayOut(const RuleWorld& world,
                                        settings::ExtensionContext& context,
                                        const controls::ControlRecord& record);

// The same rules for a control outside the table: the conditions of entry
// `entry_name` whose key begins with `key_prefix` and whose set matches
// `value` (as a plain value); extra conditions are not consulted. True when
// the control is to be disabled.
bool GrayOutByName(const RuleWorld& world, std::string_view entry_name,
                   std::string_view key_prefix, int32_t value);

}  // namespace rules
