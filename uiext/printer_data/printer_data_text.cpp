/*
 * Reads and writes the text forms kept in printer data. It cuts a text value at its NUL and at its
 * ';' comment, turns number lists into comma-separated decimals and back, and finds or replaces
 * numbered entries in a NUL-separated indexed-entry value. FindEntry and ReplaceEntry both walk
 * the value with ForEachEntry, which never reads past the value's size. Both match entries on the
 * "<number>=" prefix that EntryPrefix builds. ParseNumberList reads each field with ReadNumber,
 * which accepts what atol accepts but rejects any number beyond 32 bits.
 */
#include "printer_data_text.h"

#include <cstdio>

namespace printer_data {

namespace {

// Built with "%d", the same way entries are written, so 13 gives "13=". Matching is only ever
// against the start of an entry, so the prefix "1=" never matches "13=...". The 16 bytes hold the
// longest prefix, "-2147483648=", plus its NUL.
std::string EntryPrefix(int32_t number) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%d=", static_cast<int>(number));
  return prefix;
}

// Calls `visit(entry)` for each entry of an indexed-entry value, the entry
// without its NUL; a last entry without a NUL ends at the end of the value.
template <typename Visit>
void ForEachEntry(std::string_view value, Visit visit) {
  size_t at = 0;
  while (at < value.size()) {
    size_t end = value.find('\0', at);
    if (end == std::string_view::npos) end = value.size();
    visit(value.substr(at, end - at));
    // When the last entry has no NUL, `at` moves past the size and the loop ends. Two NULs in a
    // row produce an empty entry, which is still visited.
    at = end + 1;
  }
}

// A decimal number as atol reads it (leading blanks, a sign, digits, then
// anything), or nothing when there are no digits or it exceeds 32 bits.
std::optional<int32_t> ReadNumber(std::string_view field) {
  size_t at = 0;
  while (at < field.size() && (field[at] == ' ' || field[at] == '\t')) ++at;
  bool negative = false;
  // The sign is consumed either way, but only '-' makes the number negative.
  if (at < field.size() && (field[at] == '-' || field[at] == '+')) negative = field[at++] == '-';
  const size_t digits = at;
  int64_t magnitude = 0;
  for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at) {
    magnitude = magnitude * 10 + (field[at] - '0');
    // Allowing up to INT32_MAX + 1 lets "-2147483648" through, and it stops a 20-digit field
    // before int64 could overflow. A positive 2147483648 is rejected further down.
    if (magnitude > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  // No digits after the blanks and the sign means there is no number, so "", "abc" and a lone "+"
  // are all skipped.
  if (at == digits) return std::nullopt;
  const int64_t number = negative ? -magnitude : magnitude;
  if (number > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(number);
}

}  // namespace

std::string_view UpToNul(std::string_view value) {
  const size_t end = value.find('\0');
  return end == std::string_view::npos ? value : value.substr(0, end);
}

std::optional<std::string> CutAtComment(std::string_view value) {
  std::string_view text = UpToNul(value);
  const size_t comment = text.find(';');
  // A ';' at position 0 means the whole text is a comment, so it counts as absent. An empty text
  // with no ';' still returns "".
  if (comment == 0) return std::nullopt;
  if (comment != std::string_view::npos) text = text.substr(0, comment);
  return std::string(text);
}

std::string FormatNumberList(const int32_t* numbers, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    char number[16];
    // The first number has no comma before it, so {128, -1, 130} gives "128,-1,130". A count of 0
    // gives "".
    std::snprintf(number, sizeof number, i == 0 ? "%d" : ",%d", static_cast<int>(numbers[i]));
    text += number;
  }
  return text;
}

std::vector<int32_t> ParseNumberList(std::string_view text, size_t max_count) {
  std::vector<int32_t> numbers;
  text = UpToNul(text);
  size_t at = 0;
  // Using <= lets the field after a trailing comma, and the single field of an empty text, be
  // visited; ReadNumber then skips them. `max_count` limits the numbers kept, not the fields read,
  // and 0 ends the loop at once.
  while (numbers.size() < max_count && at <= text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string_view::npos) end = text.size();
    // A field that is no number is dropped, so "1,,2,abc,3" gives {1, 2, 3}.
    if (auto number = ReadNumber(text.substr(at, end - at))) numbers.push_back(*number);
    at = end + 1;
  }
  return numbers;
}

std::string EntryValueName(std::string_view name) {
  return "[" + std::string(name) + "]";
}

std::optional<std::string_view> FindEntry(std::string_view value, int32_t number) {
  const std::string prefix = EntryPrefix(number);
  std::optional<std::string_view> found;
  ForEachEntry(value, [&](std::string_view entry) {
    // Only the first matching entry is kept; later entries with the same number are ignored.
    if (found || entry.substr(0, prefix.size()) != prefix) return;
    std::string_view text = entry.substr(prefix.size());
    // The view points into `value`, so it is valid only while the caller's bytes live.
    found = text.substr(0, text.find(';'));
  });
  return found;
}

std::vector<uint8_t> ReplaceEntry(std::string_view value, int32_t number, std::string_view text) {
  const std::string prefix = EntryPrefix(number);
  std::vector<uint8_t> out;
  out.reserve(value.size() + prefix.size() + text.size() + 2);
  ForEachEntry(value, [&](std::string_view entry) {
    // Every entry with the number is dropped, not just the first, so duplicates go too.
    if (entry.substr(0, prefix.size()) == prefix) return;
    out.insert(out.end(), entry.begin(), entry.end());
    // Every kept entry is written with a NUL, including an empty entry and a last entry that had
    // none. This keeps the new entry from running into the one before it.
    out.push_back(0);
  });
  // A NUL inside `text` would split the new entry in two, so the text is cut there.
  text = UpToNul(text);
  out.insert(out.end(), prefix.begin(), prefix.end());
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
  return out;
}

}  // namespace printer_data
