// The option rules of the settings extension: conflict checks after a
// commit, gray-out of controls while others hold certain values, extra
// conditions, and the dependences and conflicts of installed options. The
// rules live in UIEXTN03.ini (rule_text.h has their grammar).
//
// Every recursion the rule text can steer is bounded: a conflict check
// nested deeper than 8 resolutions is declined without asking the user, and
// an extra condition nested deeper than 8 levels or naming a condition that
// is already being evaluated gives false. Option rules name bits 0..24 of
// mdmInstalledOptions only.
#pragma once

#include <cstdint>
#include <string_view>

#include "ini_location.h"
#include "rule_world.h"

namespace rules {

inline constexpr int kMaxNesting = 8;

using settings::kSectionAddCondition;
using settings::kSectionConflicts;
using settings::kSectionOptionConflict;
using settings::kSectionOptionDependence;
using settings::kSectionShowItem;
inline constexpr size_t kAddConditionValueChars = 254;

// Control ids the rules treat specially.
inline constexpr uint32_t kCtlInstallableOptions = 4003;
inline constexpr uint32_t kCtlInstalledOptions = 4007;
inline constexpr uint32_t kCtlAccessNumber = 5004;
inline constexpr uint32_t kCtlPassword = 5007;
inline constexpr uint32_t kCtlDensity = 5012;
inline constexpr uint32_t kStringOn = 9001;
inline constexpr uint32_t kStringOff = 9002;
// What the conflict texts show for the access code and the password.
inline constexpr char kSecretText[] = "****";

// The conflict check after the commit of a control: true when accepted (no
// conflict, or every conflict resolved), false when the user declined; the
// caller then restores the control. Targets resolved before a decline keep
// their new values.
bool CheckConflicts(const RuleWorld& world, settings::ExtensionContext& context,
                    uint32_t control_id);

// The flag of the "AddCondition" entry `key`: control conditions (keys up
// to 999, "AND" lists) and paper conditions (1000 and above). An empty or
// missing key gives false.
bool EvaluateExtraCondition(const RuleWorld& world, settings::ExtensionContext& context,
                            std::string_view key);

// Adds (or removes) the option of `option_mask` with its dependences and
// conflicts. A change that touches other options is shown in
// "_OPTIONCONFLICT" first. True when mdmInstalledOptions was changed.
bool ChangeInstalledOption(const RuleWorld& world, settings::ExtensionContext& context,
                           uint32_t option_mask, bool add);

// Adds to `mask` the dependence groups that the added option `added_bit`
// completes, for every option set in `mask`.
uint32_t PropagateOptionDependence(const settings::IniFile* ini, uint32_t mask,
                                   uint32_t added_bit);

// The options page's Add (4004, from list 4003) and Remove (4005, from list
// 4007): the standard defaults, the option change of the source list's
// selected entry and its conflict check (restoring the installed options
// when declined), the paper sources of both tray sets and the default
// output bin. True when the installed options changed.
bool ChangeOptionOnPage(const RuleWorld& world, settings::ExtensionContext& context,
                        uint32_t source_list, bool add);

// The names "_OPTIONCONFLICT" lists for a mask, bits 0..24 in order.
std::vector<std::string> OptionNames(const RuleWorld& world, uint32_t mask);

}  // namespace rules
