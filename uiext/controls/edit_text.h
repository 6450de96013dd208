// The character filter of an edit and the numeric commit's arithmetic.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "control_record.h"

namespace controls {

inline constexpr size_t kEditReadChars = 63;

struct FilteredText {
  std::string text;  // what the control should hold
  int beeps = 0;     // one per dropped character, one for a text too long
  bool rewrite = false;  // the control's text must be replaced by `text`
};

// Numeric edits keep the allowed characters, "+" and "-" only as the first
// character and only the first "."; text edits drop the forbidden ones.
// The result is cut to the maximum characters, except that a text edit
// longer than its maximum only beeps and is left as typed. Controls 5004
// and 5007 are never rewritten.
FilteredText FilterEditText(const ControlRecord& record, const EditRecord& edit,
                            std::string_view typed);

struct NumericCommit {
  int32_t value;
  bool clamped;
};

// value = atof(text) x 10^decimals, truncated and clamped to [minimum,
// maximum] in double before it becomes an integer, so no text overflows.
NumericCommit NumericValue(std::string_view text, uint32_t decimals, int32_t minimum,
                           int32_t maximum);

// "%.Nf" of value / 10^decimals.
std::string FormatEditValue(int32_t value, uint32_t decimals);

// The user's locale class for the paper filter, from the primary and sub
// language of the default locale and the profile's "iCountry".
uint32_t LocaleClass(uint16_t langid, int32_t country, bool all_papers);

}  // namespace controls
