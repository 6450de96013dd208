// The show-item rule: whether an item or control with a key is offered
// under the installed options, from section "ShowItemAccordingToOption" of
// UIEXTN03.ini, and whether a record is hidden for good.
//
// A value is four comma-separated fields, each a "/"-separated list of
// option bit numbers of mdmInstalledOptions (0 is skipped):
//   1. any bit of field 1 installed: shown;
//   2. any bit of field 2 installed: hidden;
//   3. any bit of field 3 not installed: shown;
//   4. any bit of field 4 not installed: hidden;
//   5. otherwise shown when the first number of some field is not 0.
// A missing key (default "NON") and an empty key pass. The INI text is
// untrusted: numbers saturate, and a bit number outside 0-31 names no
// option (it is never a shift count).
#pragma once

#include <cstdint>
#include <string_view>

#include "ini_text.h"

namespace controls {

inline constexpr const char* kShowItemSection = "ShowItemAccordingToOption";

bool IsItemShown(const settings::IniFile* ini, uint32_t installed_options, std::string_view key);

// True when the key has a value (other than "NON") whose first four fields
// all read 0: the control goes hidden and is never shown again.
bool HiddenByShowRule(const settings::IniFile* ini, std::string_view key);

// atol over untrusted text: blanks, a sign, digits; saturates at the
// 32-bit limits.
int32_t SaturatingAtol(std::string_view text);

}  // namespace controls
