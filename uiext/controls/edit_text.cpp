/*
 * Filters text typed into an edit, turns a numeric edit's text into a scaled integer and back, and
 * maps a locale to a paper-filter class bit. FilterEditText reads at most kEditReadChars
 * characters and reports the text to keep, the beeps and whether to rewrite. NumericValue and
 * FormatEditValue scale by 10^decimals in opposite directions.
 */
#include "edit_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace controls {

namespace {

constexpr uint32_t kAccessNumberEdit = 5004;
constexpr uint32_t kPasswordEdit = 5007;

}  // namespace

FilteredText FilterEditText(const ControlRecord& record, const EditRecord& edit,
                            std::string_view typed) {
  FilteredText out;
  const std::string_view charset = edit.charset;
  if (typed.size() > kEditReadChars) typed = typed.substr(0, kEditReadChars);
  if (edit.edit_kind == EditKind::kNumeric) {
    bool dot = false;
    for (size_t i = 0; i < typed.size(); ++i) {
      const char c = typed[i];
      bool keep = charset.find(c) != std::string_view::npos;
      // A sign is kept only before any kept character: "-5-" keeps "-5" with one beep.
      if (keep && (c == '+' || c == '-')) keep = out.text.empty();
      // Only a kept dot sets the flag, so "1.2.3" becomes "1.23" with one beep.
      if (keep && c == '.') keep = !dot, dot = true;
      if (keep) {
        out.text += c;
      } else {
        ++out.beeps;
      }
    }
  } else {
    for (const char c : typed) {
      // For text edits the charset lists forbidden characters, not allowed ones.
      if (charset.find(c) != std::string_view::npos) {
        ++out.beeps;
      } else {
        out.text += c;
      }
    }
    if (out.text.size() > edit.max_chars) {
      // Too long: beep and leave it as typed; the commit copies at most
      // the maximum.
      ++out.beeps;
      return out;
    }
  }
  if (out.text.size() > edit.max_chars) out.text.resize(edit.max_chars);
  // Compared with the already cut input, so cutting to kEditReadChars alone never asks for a
  // rewrite.
  out.rewrite = out.text != typed && record.id != kAccessNumberEdit && record.id != kPasswordEdit;
  return out;
}

NumericCommit NumericValue(std::string_view text, uint32_t decimals, int32_t minimum,
                           int32_t maximum) {
  const std::string copy(text.substr(0, kEditReadChars));
  // "1.25" with decimals 2 gives 125.
  double value = std::atof(copy.c_str()) * std::pow(10.0, decimals);
  if (std::isnan(value)) value = minimum;
  value = std::trunc(value);
  if (value < minimum) return {minimum, true};
  if (value > maximum) return {maximum, true};
  return {static_cast<int32_t>(value), false};
}

std::string FormatEditValue(int32_t value, uint32_t decimals) {
  // A cap of 9 keeps the precision small; 125 with decimals 2 prints "1.25".
  if (decimals > 9) decimals = 9;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", static_cast<int>(decimals),
                value / std::pow(10.0, decimals));
  return text;
}

uint32_t LocaleClass(uint16_t langid, int32_t country, bool all_papers) {
  if (all_papers) return 0xFFFFFFFFu;
  // The low 10 bits hold the primary language and the top 6 the sublanguage: 0x0809 gives primary
  // 9, sub 2, so 0x2.
  const uint16_t primary = langid & 0x3FF;
  const uint16_t sub = langid >> 10;
  switch (primary) {
    case 0x04:  // Chinese
      return sub == 2 || sub == 4 ? 0x200 : 0x100;
    case 0x05: return 0x400;   // Czech
    case 0x07: return 0x8;     // German
    case 0x09:                 // English
      return sub == 1 || sub == 4 || sub == 8 || sub == 9 || sub == 12 || sub == 13 ? 0x1 : 0x2;
    case 0x0A: return 0x10;    // Spanish
    case 0x0C: return 0x4;     // French
    case 0x0E: return 0x4000;  // Hungarian
    case 0x10: return 0x20;    // Italian
    case 0x11: return 0x80;    // Japanese
    case 0x12: return 0x800;   // Korean
    case 0x15: return 0x1000;  // Polish
    case 0x16: return 0x40;    // Portuguese
    case 0x19: return 0x8000;  // Russian
    case 0x1B: return 0x2000;  // Slovak
    default: return country == 2 ? 0x1 : 0x8;
  }
}

}  // namespace controls
