/*
 * Parses a status data file's text into sections of key/value lines and answers lookups on them.
 * The constructor splits the text at newlines, trims blanks, tabs and carriage returns, and files
 * each key=value line under the latest section header by its lower-cased name. Read, Section, Set
 * and Erase find sections by lower-cased name and compare keys without case, keeping file order.
 */
#include "ini_text_data.h"

#include <algorithm>

namespace status {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  // find_last_not_of cannot fail here, since a non-blank character exists at first.
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

IniTextData::IniTextData(std::string_view text) {
  SectionLines* current = nullptr;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    // Drops the line and its newline; a last line without a newline empties the text and ends the
    // loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // A header without ']' takes the rest of the line as its name, and '[Misc]' becomes "misc";
      // a repeated header reopens the same section and appends to it.
      current = &sections_[Lower(line.substr(1, close == std::string_view::npos ? line.size() - 1
                                                                                : close - 1))];
      continue;
    }
    const size_t equals = line.find('=');
    // Lines before any header, and lines without '=', are ignored.
    if (current == nullptr || equals == std::string_view::npos) continue;
    current->lines.emplace_back(std::string(Trim(line.substr(0, equals))),
                                std::string(Trim(line.substr(equals + 1))));
  }
}

std::optional<std::string> IniTextData::Read(const std::string& section, const std::string& key) {
  const auto found = sections_.find(Lower(section));
  if (found == sections_.end()) return std::nullopt;
  const std::string wanted = Lower(key);
  for (const auto& [name, value] : found->second.lines) {
    // The first match in file order wins.
    if (Lower(name) == wanted) return value;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> IniTextData::Section(const std::string& section) {
  const auto found = sections_.find(Lower(section));
  if (found == sections_.end()) return {};
  return found->second.lines;
}

void IniTextData::Set(const std::string& section, const std::string& key,
                      const std::string& value) {
  auto& lines = sections_[Lower(section)].lines;
  const std::string wanted = Lower(key);
  for (auto& [name, text] : lines) {
    if (Lower(name) == wanted) {
      text = value;
      return;
    }
  }
  // A new key keeps the caller's case; lookups lower-case it anyway.
  lines.emplace_back(key, value);
}

void IniTextData::Erase(const std::string& section, const std::string& key) {
  const auto found = sections_.find(Lower(section));
  if (found == sections_.end()) return;
  auto& lines = found->second.lines;
  const std::string wanted = Lower(key);
  // Every line whose key matches is removed, not only the first.
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [&](const auto& line) { return Lower(line.first) == wanted; }),
              lines.end());
}

}  // namespace status
