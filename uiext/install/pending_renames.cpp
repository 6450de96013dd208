/*
 * Turns the uninstall log's file list into the package's file names, and edits a raw
 * pending-rename value in place so the deletes of those names miss their files. PackageFileNames
 * returns narrow names, while DefusePendingDeletes takes UTF-16 names, so they are widened before
 * the walk. The walk reads the value one byte pair at a time through UnitAt and StringLength. It
 * keeps every index below size / 2, so it needs no char16_t alignment and never reads past `size`.
 */
#include "pending_renames.h"

namespace install {
namespace {

// Cuts at the first '=' and then drops everything up to the last '\', '/' or ':'. For example,
// "sub\UIEXTN03.DLL=1" gives "UIEXTN03.DLL", while "dir\" gives an empty name, which the caller
// skips.
std::string_view FileNamePart(std::string_view entry) {
  entry = entry.substr(0, entry.find('='));
  const size_t slash = entry.find_last_of("\\/:");
  if (slash != std::string_view::npos) entry.remove_prefix(slash + 1);
  return entry;
}

// Folds only A–Z, so letters outside ASCII must match exactly.
char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Builds the code unit low byte first, as UTF-16LE stores it. Callers keep `index` below size / 2,
// so both bytes lie inside the buffer.
char16_t UnitAt(const uint8_t* value, size_t index) {
  return char16_t(value[2 * index] | (value[2 * index + 1] << 8));
}

// The length in code units of the string starting at `start`, or npos when
// it has no NUL before `units`.
size_t StringLength(const uint8_t* value, size_t units, size_t start) {
  // When `start` is already at or past `units` the loop never runs and npos comes back; the walk
  // relies on this when a source's NUL is the value's last unit.
  for (size_t i = start; i < units; ++i) {
    if (UnitAt(value, i) == 0) return i - start;
  }
  return std::u16string::npos;
}

}  // namespace

std::vector<std::string> PackageFileNames(std::string_view files_section,
                                          std::string_view first_monitor,
                                          std::string_view first_print_processor) {
  std::vector<std::string> names;
  while (!files_section.empty()) {
    const size_t end = files_section.find('\0');
    const std::string_view line = files_section.substr(0, end);
    // An empty line means two NULs in a row, the section's end mark, so anything after it is
    // ignored; a last line lacking its NUL is still taken by the npos check below.
    if (line.empty()) break;
    const std::string_view name = FileNamePart(line);
    if (!name.empty()) names.emplace_back(name);
    if (end == std::string_view::npos) break;
    files_section.remove_prefix(end + 1);
  }
  // Appended even when the section lists no files.
  names.emplace_back("Rmlog_03.unm");
  for (std::string_view first : {first_monitor, first_print_processor}) {
    if (!first.empty()) names.push_back(std::string(first) + ".dll");
  }
  return names;
}

bool DefusePendingDeletes(uint8_t* value, size_t size, const std::vector<std::u16string>& names) {
  // An odd trailing byte is dropped by this division.
  const size_t units = size / 2;
  bool changed = false;
  size_t pos = 0;
  while (pos < units) {
    const size_t source_length = StringLength(value, units, pos);
    if (source_length == std::u16string::npos || source_length == 0) break;  // unterminated or the end mark
    // Here `destination` can equal `units` when the source's NUL is the last unit; StringLength
    // then returns npos and the walk stops.
    const size_t destination = pos + source_length + 1;
    const size_t destination_length = StringLength(value, units, destination);
    if (destination_length == std::u16string::npos) break;  // unpaired last source
    // Only deletes qualify. A source of fewer than three units has no third-last unit to change.
    if (destination_length == 0 && source_length >= 3) {
      std::u16string source(source_length, u'\0');
      for (size_t i = 0; i < source_length; ++i) source[i] = UnitAt(value, pos + i);
      const size_t slash = source.find_last_of(u"\\/:");
      const std::u16string_view name =
          std::u16string_view(source).substr(slash == std::u16string::npos ? 0 : slash + 1);
      for (const std::u16string& candidate : names) {
        if (!candidate.empty() && EqualsIgnoringAsciiCase(name, candidate)) {
          // This is the third-last unit of the whole source. For "...\UIEXTN03.DLL" it is the 'D'
          // of "DLL", which gives "UIEXTN03._LL". Because the source is at least three units long,
          // `at` stays inside it.
          const size_t at = pos + source_length - 3;
          // A unit that is already '_' does not count, so a second pass over a value that was
          // already defused returns false.
          changed = changed || UnitAt(value, at) != u'_';
          value[2 * at] = '_';
          value[2 * at + 1] = 0;
          break;
        }
      }
    }
    // For a delete, destination_length is 0, so the next pair starts at destination + 1. A rename
    // pair is skipped whole.
    pos = destination + destination_length + 1;
  }
  return changed;
}

}  // namespace install
