/*
 * Computes a model file's language-variant extensions and picks the first variant that can be
 * read. The name is kept when it already carries one of those extensions or when no variant can be
 * read.
 */
#include "localized_file.h"

#include <cstdio>

namespace shim {

namespace {

char Base32Digit(unsigned n) { return static_cast<char>(n < 10 ? '0' + n : 'A' + (n - 10)); }

std::string Extension(unsigned digit, unsigned primary) {
  char text[16];
  // For example, digit 2 with primary 4 gives "204", and digit 1 with primary 0x1A gives "11A".
  std::snprintf(text, sizeof text, primary < 16 ? "%c0%X" : "%c%X", Base32Digit(digit), primary);
  return text;
}

bool SameExtension(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Compares without regard to case, but only for ASCII letters.
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> LanguageExtensions(uint16_t language_id) {
  const unsigned primary = language_id & 0x3FF;
  const unsigned sub = language_id >> 10;
  std::vector<std::string> extensions;
  // For example, 0x0409 has primary 9 and sub 1, so both extensions are "109" and the duplicate is
  // dropped.
  if (sub < 32) extensions.push_back(Extension(sub, primary));
  const std::string second = Extension(1, primary);
  if (extensions.empty() || extensions.front() != second) extensions.push_back(second);
  return extensions;
}

std::string LocalizedDataFile(const std::string& data_file, uint16_t language_id,
                              const std::function<bool(const std::string&)>& readable) {
  // With no separator, find_last_of gives npos, and npos + 1 wraps to 0.
  const size_t name_at = data_file.find_last_of("\\/") + 1;  // 0 when there is no folder
  // A dot counts only when it lies in the last path component; the last dot of the whole path then
  // starts the extension.
  const size_t dot = data_file.find('.', name_at) == std::string::npos
                         ? std::string::npos
                         : data_file.rfind('.');
  const std::string stem = dot == std::string::npos ? data_file : data_file.substr(0, dot);
  const std::string current = dot == std::string::npos ? "" : data_file.substr(dot + 1);
  const std::vector<std::string> extensions = LanguageExtensions(language_id);
  for (const std::string& e : extensions) {
    // A file already named for this language is returned unchanged.
    if (SameExtension(current, e)) return data_file;
  }
  for (const std::string& e : extensions) {
    const std::string candidate = stem + "." + e;
    if (readable(candidate)) return candidate;
  }
  return data_file;
}

}  // namespace shim
