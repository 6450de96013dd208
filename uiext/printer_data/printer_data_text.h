// The text forms the settings extension keeps in a queue's printer data.
//
// Text value (REG_SZ, ANSI): read through the queue's printer handle, the
// text ends at its first ';' (what follows is a comment), and a text that
// begins with ';' counts as absent.
//
// Number list (a text value): decimal numbers separated by commas, written
// "%d" for the first and ",%d" for each further one ("128,130,131"). An
// empty list is an empty text.
//
// Indexed-entry value (REG_BINARY, stored under "[" + name + "]"): a
// sequence of NUL-terminated entries, each a decimal number, '=' and a text:
//
//   "3=Letterhead\0" "7=Invoice\0"
//
// The value's length covers the entries exactly; there is no extra
// terminator. An entry is found by the prefix "<number>=" at its start;
// when reading, a ';' after the '=' ends the text. Writing an entry removes
// the entries of that number and appends the new one at the end.
//
// Other tools write these values too, so the readers here treat every byte
// as untrusted: every walk is bounded by the value's size, a last entry
// without its NUL ends at the end of the value, and text read without a
// NUL is ended where the value ends. Plain portable C++, no windows.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace printer_data {

// The text of a value read through the printer handle: the bytes up to the
// first NUL or the end of the value, cut at the first ';'. No text (absent)
// when it begins with ';'.
std::optional<std::string> CutAtComment(std::string_view value);

// The bytes up to the first NUL, or all of them when there is none.
std::string_view UpToNul(std::string_view value);

// "%d" then ",%d" for each further number.
std::string FormatNumberList(const int32_t* numbers, size_t count);

// The numbers of a list text, at most `max_count`, in order. Fields that
// hold no decimal number (empty, or text) or one outside 32 bits are
// skipped; leading blanks and a sign are allowed, as atol reads them.
std::vector<int32_t> ParseNumberList(std::string_view text, size_t max_count);

// The value name of an indexed-entry value: "[" + name + "]".
std::string EntryValueName(std::string_view name);

// The text of the first entry of `number` in an indexed-entry value, ended
// at a ';'; nothing when no entry has that number.
std::optional<std::string_view> FindEntry(std::string_view value, int32_t number);

// The value with every entry of `number` removed and "<number>=<text>"
// appended with its NUL. A last entry that lacked its NUL gets one, so the
// new entry does not run into it. `text` is taken up to its first NUL.
std::vector<uint8_t> ReplaceEntry(std::string_view value, int32_t number, std::string_view text);

}  // namespace printer_data
