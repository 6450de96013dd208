/*
 * Decides, for an item's key in the show-item section, whether it is offered under the installed
 * option bits, and whether a record is hidden for good. Each value is split on commas into four
 * fields and each field on "/" into numbers. IsItemShown walks the fields in order and returns on
 * the first rule that fires. HiddenByShowRule only checks that every field's leading number is 0.
 * Both read numbers through SaturatingAtol, so oversized or signed text cannot overflow.
 */
#include "show_items.h"

#include <string>
#include <vector>

namespace controls {

namespace {

// The value as the profile call reads it into a 128-byte buffer.
constexpr size_t kValueChars = 127;

// Always returns at least one part: empty text gives one empty view, and "a,,b" gives three parts
// with an empty middle, so callers may index [0] without a check.
std::vector<std::string_view> SplitOn(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Precondition: bit is 0-31, which callers guarantee through IsOptionBit before calling.
bool Installed(uint32_t options, int32_t bit) { return (options >> bit) & 1u; }

bool IsOptionBit(int32_t bit) { return bit >= 0 && bit <= 31; }

}  // namespace

// Stops at the first non-digit ("12/5" reads 12) and reads text without digits as 0.
int32_t SaturatingAtol(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at INT32_MAX+1 keeps value*10 within int64 and lets "-99999999999" negate to exactly
    // INT32_MIN, while the positive side is cut to INT32_MAX below.
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

bool IsItemShown(const settings::IniFile* ini, uint32_t installed, std::string_view key) {
  if (key.empty() || ini == nullptr) return true;
  std::string value = ini->GetString(kShowItemSection, key, "NON");
  // Cut to what a 128-byte profile buffer would have held.
  if (value.size() > kValueChars) value.resize(kValueChars);
  if (value == "NON") return true;
  std::vector<std::string_view> fields = SplitOn(value, ',');
  // Missing fields become empty views that read as 0, and fields past the fourth are ignored.
  fields.resize(4);
  bool any_first = false;
  for (size_t f = 0; f < 4; ++f) {
    const std::vector<std::string_view> numbers = SplitOn(fields[f], '/');
    // Any non-zero first number counts, even one outside 0-31. For "0,0,0,7", field 4 supplies 7,
    // so the key is shown unless bit 7 is off, in which case field 4 hides it. "0,0,0,0" falls
    // through to hidden.
    if (SaturatingAtol(numbers[0]) != 0) any_first = true;
    for (const std::string_view number : numbers) {
      const int32_t bit = SaturatingAtol(number);
      if (bit == 0 || !IsOptionBit(bit)) continue;
      const bool on = Installed(installed, bit);
      if (f == 0 && on) return true;
      if (f == 1 && on) return false;
      if (f == 2 && !on) return true;
      if (f == 3 && !on) return false;
    }
  }
  return any_first;
}

// Uses Find so a missing key is never hidden. Each field is read only up to its first "/", so
// "0/5,0,0,0" is hidden.
bool HiddenByShowRule(const settings::IniFile* ini, std::string_view key) {
  if (key.empty() || ini == nullptr) return false;
  const std::optional<std::string> found = ini->Find(kShowItemSection, key);
  if (!found || *found == "NON") return false;
  std::vector<std::string_view> fields = SplitOn(*found, ',');
  fields.resize(4);
  for (const std::string_view field : fields) {
    if (SaturatingAtol(field) != 0) return false;
  }
  return true;
}

}  // namespace controls
