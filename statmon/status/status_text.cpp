/*
 * Implements the text rules for status data values and printer strings: atoi-like numbers that
 * saturate, comma lists, escape resolution and message entries. Parsing steps over two-byte GBK
 * characters so a second byte is never read as a backslash or cut apart. A priority table sorted
 * once answers code lookups, and byte-limited cutting shortens job names.
 */
#include "status_text.h"

#include <algorithm>
#include <climits>

namespace status {

int32_t ReadNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // The cap of INT32_MAX+1 lets "-2147483648" give INT32_MIN exactly. Longer inputs saturate:
    // "99999999999" gives 2147483647 and "-99999999999" gives -2147483648.
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

std::vector<int32_t> ReadNumberList(std::string_view text, size_t limit) {
  std::vector<int32_t> numbers;
  // An empty item stops reading: "3,,5" gives {3} and "1,2," gives {1,2}; empty text gives no
  // numbers.
  while (numbers.size() < limit) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    if (item.empty()) break;
    numbers.push_back(ReadNumber(item));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return numbers;
}

namespace {

bool IsLeadByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x81 && byte <= 0xFE;
}

}  // namespace

std::string ResolveEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The second byte of a character may be 0x5C, the backslash: it is
    // part of the character, not an escape.
    if (IsLeadByte(text[i]) && i + 1 < text.size()) {
      out += text[i];
      out += text[++i];
      continue;
    }
    // A backslash as the last byte has nothing to escape and is copied as is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    if (next == 'n' || next == 'N') {
      out += "\r\n";
    } else if (next == 't' || next == 'T') {
      out += '\t';
    } else {
      out += next;
    }
  }
  return out;
}

MessageEntry ReadMessageEntry(std::string_view value) {
  MessageEntry entry;
  // "2;Jam;Open\n" gives severity 2, status "Jam" and recovery with CR LF. Without a ';' only the
  // severity is set, and any further ';' stays inside the recovery text.
  const size_t first = value.find(';');
  entry.severity = ReadNumber(value.substr(0, first));
  if (first == std::string_view::npos) return entry;
  const std::string_view rest = value.substr(first + 1);
  const size_t second = rest.find(';');
  entry.status = ResolveEscapes(rest.substr(0, second));
  if (second != std::string_view::npos) entry.recovery = ResolveEscapes(rest.substr(second + 1));
  return entry;
}

const char* IconForSeverity(int32_t severity) {
  switch (severity) {
    case 0:
      return "!STATUS";
    case 2:
      return "BLUEICON";
    case 3:
      return "YELLOWICON";
    case 4:
      return "CYANICON";
    case 5:
      return "PURPLEICON";
    // Severity 1, negatives and values above 5 all show the red icon.
    default:
      return "REDICON";
  }
}

PriorityTable::PriorityTable(std::vector<std::pair<uint32_t, int32_t>> entries)
    : entries_(std::move(entries)) {
  // The first line for a code wins, as a profile lookup would give it.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // After the stable sort, unique keeps the first of each run of equal codes, which is the
  // earliest input entry.
  entries_.erase(std::unique(entries_.begin(), entries_.end(),
                             [](const auto& a, const auto& b) { return a.first == b.first; }),
                 entries_.end());
}

int32_t PriorityTable::Find(uint32_t code) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), code,
                                   [](const auto& entry, uint32_t c) { return entry.first < c; });
  return it != entries_.end() && it->first == code ? it->second : 0;
}

std::string_view CutAtCharacterBoundary(std::string_view text, size_t max_bytes) {
  size_t end = 0;
  while (end < text.size()) {
    const size_t width = IsLeadByte(text[end]) && end + 1 < text.size() ? 2 : 1;
    // With max_bytes 30, a two-byte character starting at byte 29 would end at 31, so the cut
    // falls at 29.
    if (end + width > max_bytes) break;
    end += width;
  }
  return text.substr(0, end);
}

std::string ShortJobName(std::string_view name) {
  constexpr size_t kLongName = 32;
  constexpr size_t kKept = 30;
  // A 31-byte name is kept whole; a 32-byte name becomes 29 or 30 bytes plus "..".
  if (name.size() < kLongName) return std::string(name);
  return std::string(CutAtCharacterBoundary(name, kKept)) + "..";
}

std::string CodeText(uint32_t code) { return std::to_string(code); }

}  // namespace status
