// Text rules of the status data file and of what the monitor shows.
// Portable, no windows.h. Everything here reads untrusted text: values of
// the status data file and strings from printer replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace status {

// A number read like atoi: leading blanks, an optional sign, digits;
// anything after the digits is ignored. Saturates at the 32-bit range.
int32_t ReadNumber(std::string_view text);

// A comma list of numbers, each read like ReadNumber. An empty item ends the
// list; items beyond `limit` are ignored.
std::vector<int32_t> ReadNumberList(std::string_view text, size_t limit);

// Texts of the status data file and of the dialog are in the ANSI code page
// 936 (GBK): a byte from 0x81 to 0xFE starts a two-byte character whose
// second byte may look like ASCII (0x40 to 0xFE, the backslash included).

// Resolves the escapes of message texts: backslash-n or -N is a line break
// (CR LF), backslash-t or -T a tab, a backslash before any other character
// stands for that character. A lone backslash at the end is kept; the
// second byte of a two-byte character is never an escape.
std::string ResolveEscapes(std::string_view text);

// An [ErrorMessages] value: "severity;status text;recovery text".
struct MessageEntry {
  int32_t severity = 0;
  std::string status;
  std::string recovery;
};
MessageEntry ReadMessageEntry(std::string_view value);

// The icon resource shown for a severity.
const char* IconForSeverity(int32_t severity);

// The [Priority] table, sorted by code once and searched by bisection.
class PriorityTable {
 public:
  PriorityTable() = default;
  explicit PriorityTable(std::vector<std::pair<uint32_t, int32_t>> entries);
  // The priority of `code`, 0 when it has none.
  int32_t Find(uint32_t code) const;
  size_t size() const { return entries_.size(); }

 private:
  std::vector<std::pair<uint32_t, int32_t>> entries_;
};

// The longest prefix of at most `max_bytes` bytes that ends on a character
// boundary.
std::string_view CutAtCharacterBoundary(std::string_view text, size_t max_bytes);

// A job name as the monitor shows it: names of 32 bytes or more are cut to
// at most 30 bytes, on a character boundary, followed by two dots.
std::string ShortJobName(std::string_view name);

// The decimal text of a code.
std::string CodeText(uint32_t code);

}  // namespace status
