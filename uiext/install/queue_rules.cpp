/*
 * Decision helpers for the queue set-up: ASCII case-folding comparisons, attribute bit arithmetic,
 * file-name and driver-name checks, the uninstall command text, the install-marker test and a
 * strtoul-style number parser. Each function works only on its arguments and shares no state, so
 * they can be called in any order.
 */
#include "queue_rules.h"

namespace install {
namespace {

// Folds only A–Z, so bytes outside ASCII are compared exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The substring test is case-sensitive: "MyCoreQueueX" matches, but "corequeue" does not.
bool IsCoreQueue(std::string_view processor) {
  return processor.find("CoreQueue") != std::string_view::npos;
}

// Letters map to 10–35 and everything else maps to 99, so one `< base` test rejects non-digits for
// bases 8, 10 and 16. For example, '9' is rejected in base 8.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

bool NamesOwnPrintProcessor(std::string_view model_processor) {
  return !model_processor.empty() && !EqualsIgnoringCase(model_processor, "SMFPrint");
}

bool ShouldSwitchPrintProcessor(std::string_view model_processor, std::string_view current_processor) {
  return NamesOwnPrintProcessor(model_processor) &&
         !EqualsIgnoringCase(model_processor, current_processor) && !IsCoreQueue(current_processor);
}

bool ShouldSetDatatype(std::string_view model_datatype, std::string_view current_processor) {
  return !model_datatype.empty() && !EqualsIgnoringCase(model_datatype, "SMF") &&
         !IsCoreQueue(current_processor);
}

uint32_t SpoolWholeJobs(uint32_t attributes) {
  // Other bits are kept. For example, 0x2 becomes (0x2 & ~0x2) | 0x1 = 0x1, and 0x6 becomes 0x5.
  return (attributes & ~kAttributeDirect) | kAttributeQueued;
}

bool IsPlainFileName(std::string_view name) {
  // The find("..") test also catches "..", as well as names such as "a..b".
  return !name.empty() && name != "." && name.find_first_of("\\/:") == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

bool AllowsUninstallEntry(std::string_view driver_name) {
  return !driver_name.empty() && driver_name.find_first_of("\"\\") == std::string_view::npos;
}

std::string UninstallCommand(std::string_view driver_name) {
  std::string command = "RMVDRV03.EXE /PRN:\"";
  command.append(driver_name);
  command.push_back('"');
  return command;
}

// The value is read little-endian from exactly four bytes, so a 1 stored in any wider or narrower
// form does not count.
bool InstallMarkerSet(uint32_t type, uint32_t size, const uint8_t* data) {
  constexpr uint32_t kRegDword = 4;
  if (type != kRegDword || size != 4 || data == nullptr) return false;
  const uint32_t value = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                         uint32_t(data[3]) << 24;
  return value == 1;
}

std::optional<uint32_t> ParseAutoBase(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '0') {
    base = 8;
    // "0x" switches to base 16 only when a hex digit follows it. So "0x" or "0xg" stays octal,
    // reads the '0' and stops at 'x', which yields 0.
    if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') && DigitValue(text[i + 2]) < 16) {
      base = 16;
      i += 2;
    }
  }
  if (i >= text.size() || DigitValue(text[i]) >= base) return std::nullopt;
  uint64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && DigitValue(text[i]) < base; ++i) {
    value = value * base + uint64_t(DigitValue(text[i]));
    // Clamping on every step keeps value * base within uint64_t: 0xFFFFFFFF * 16 still fits.
    if (value > 0xFFFFFFFFu) overflow = true, value = 0xFFFFFFFFu;
  }
  // Overflow wins over the sign, so an overflowing negative number also gives 0xFFFFFFFF.
  if (overflow) return 0xFFFFFFFFu;
  // A minus sign negates modulo 2^32: "-1" gives 0xFFFFFFFF and "-0x10" gives 0xFFFFFFF0.
  return negative ? uint32_t(0u - uint32_t(value)) : uint32_t(value);
}

}  // namespace install
