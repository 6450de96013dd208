/*
 * Splits REG_MULTI_SZ data without reading past the returned size, tests ids against prefixes
 * ignoring case, and decides whether an id is narrow enough to pick devices by. It also builds the
 * USB id from vendor and product numbers and parses those numbers as strict decimals.
 */
#include "usb_ids.h"

#include <cstdio>

#include "item_list.h"

namespace uninstall {
namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "VID_hhhh&PID_hhhh" at the start of `text`, letters in either case.
bool StartsWithVendorAndProduct(std::string_view text) {
  static constexpr std::string_view kShape = "VID_hhhh&PID_hhhh";
  if (text.size() < kShape.size()) return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    // Lowercase ASCII letters are uppercased so "vid_12ab" fits the shape, and each 'h' position
    // accepts any hex digit.
    const char c = text[i] >= 'a' && text[i] <= 'z' ? text[i] - ('a' - 'A') : text[i];
    if (kShape[i] == 'h' ? !IsHexDigit(c) : c != kShape[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> SplitHardwareIds(const char* data, size_t size, size_t max_ids) {
  std::vector<std::string> ids;
  size_t at = 0;
  // If the last NUL is missing, at = end + 1 passes size and the loop ends. "A\0B" therefore still
  // yields {"A", "B"}.
  while (at < size && ids.size() < max_ids) {
    size_t end = at;
    while (end < size && data[end] != 0) ++end;
    if (end == at) break;  // the empty text that ends the list
    ids.emplace_back(data + at, end - at);
    at = end + 1;
  }
  return ids;
}

bool AnyStartsWith(const std::vector<std::string>& ids, std::string_view prefix) {
  for (const std::string& id : ids) {
    if (StartsWithNoCase(id, prefix)) return true;
  }
  return false;
}

bool IsUsbId(std::string_view id) { return StartsWithNoCase(id, "USB\\"); }

bool NamesOneDevice(std::string_view id) {
  const size_t slash = id.find('\\');
  // The id needs a backslash that is neither first nor last. A non-USB bus needs only that, while
  // "USB\VID_1234" fails because the shape needs the full PID.
  if (slash == std::string_view::npos || slash == 0 || slash + 1 >= id.size()) return false;
  return !IsUsbId(id) || StartsWithVendorAndProduct(id.substr(slash + 1));
}

std::string UsbIdOf(unsigned vid, unsigned pid) {
  char id[32];
  // Masking to 16 bits keeps each number at exactly four hex digits, so 4660 and 22136 give
  // "USB\VID_1234&PID_5678".
  std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X", vid & 0xFFFF, pid & 0xFFFF);
  return id;
}

bool ParseUsbNumber(std::string_view text, unsigned* value) {
  if (text.empty()) return false;
  unsigned n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
    // Checking after every digit stops before the value can wrap. "65536" fails at its last digit,
    // and leading zeros such as "0000065535" pass.
    if (n > 0xFFFF) return false;
  }
  *value = n;
  return true;
}

}  // namespace uninstall
