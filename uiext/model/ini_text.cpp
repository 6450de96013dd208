/*
 * Parses INI text once into an ordered list of sections with their entries, and IniText answers
 * Section from that list. Find, GetString and GetInt build only on Section, so any IniFile source
 * gets the same key matching and number parsing.
 */
#include "ini_text.h"

#include <cstdint>

namespace settings {

namespace {

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::string_view Unquote(std::string_view v) {
  // Only a matching pair is removed: a lone quote, or a value such as "a', stays as it is.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

}  // namespace

IniText::IniText(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  NamedSection* current = nullptr;
  while (!text.empty()) {
    size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
      text = {};
    } else {
      // CR LF counts as one line end; a lone CR or LF ends a line by itself.
      const size_t skip = text.substr(end, 2) == "\r\n" ? 2 : 1;
      text.remove_prefix(end + skip);
    }
    line = Trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // Without a closing bracket the rest of the line is the name; text after ']' is ignored.
      const std::string_view name = Trim(
          line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
      // current is set only just after push_back and reset at every header, so growth of sections_
      // never leaves it on a moved section. While it is null, after a repeated section or before
      // any header, key lines are dropped.
      current = nullptr;
      bool seen = false;
      for (const NamedSection& s : sections_) seen = seen || EqualIgnoringCase(s.name, name);
      // A repeated section adds nothing: the first one of a name wins.
      if (!seen) {
        sections_.push_back({std::string(name), {}});
        current = &sections_.back();
      }
      continue;
    }
    const size_t equals = line.find('=');
    if (current == nullptr || equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Unquote(Trim(line.substr(equals + 1)));
    // Repeated keys are all kept, and Find returns the first.
    current->entries.push_back({std::string(key), std::string(value)});
  }
}

const std::vector<IniEntry>* IniText::Section(std::string_view name) const {
  for (const NamedSection& s : sections_) {
    if (EqualIgnoringCase(s.name, name)) return &s.entries;
  }
  return nullptr;
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  const std::vector<IniEntry>* entries = Section(section);
  if (entries == nullptr) return std::nullopt;
  for (const IniEntry& e : *entries) {
    if (EqualIgnoringCase(e.key, key)) return e.value;
  }
  return std::nullopt;
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view default_value) const {
  std::optional<std::string> value = Find(section, key);
  return value ? *value : std::string(default_value);
}

int32_t IniFile::GetInt(std::string_view section, std::string_view key,
                        int32_t default_value) const {
  const std::optional<std::string> value = Find(section, key);
  if (!value) return default_value;
  std::string_view v = *value;
  bool negative = false;
  if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  int64_t n = 0;
  for (char c : v) {
    // Parsing stops at the first non-digit, so "12abc" gives 12, and "abc" or a bare sign gives 0
    // rather than the default.
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    // Capping at INT32_MAX + 1 keeps n in range and still lets "-2147483648" negate to exactly
    // INT32_MIN; longer negative numbers clamp there too.
    if (n > INT32_MAX) n = int64_t{INT32_MAX} + 1;  // saturate, never overflow
  }
  if (negative) n = -n;
  if (n > INT32_MAX) return INT32_MAX;
  if (n < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(n);
}

}  // namespace settings
