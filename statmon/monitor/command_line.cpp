#include "command_line.h"

#include <vector>

namespace monitor {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits at blanks; a double quote starts or ends a quoted stretch and is
// dropped, so "a b" is one word and "" an empty one.
std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size()) break;
    std::string word;
    bool quoted = false;
    for (; i < text.size() && (quoted || !IsBlank(text[i])); ++i) {
      if (text[i] == '"') {
        quoted = !quoted;
      } else {
        word += text[i];
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// A name value must be present, not empty and fit its field.
bool FitsField(const std::string& value) {
  return !value.empty() && value.size() < kNameField;
}

}  // namespace

CommandLine ParseCommandLine(std::string_view text) {
  CommandLine result;
  const std::vector<std::string> words = SplitWords(text);
  bool have_printer = false, have_target = false, have_mode = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "/p" || word == "/t" || word == "/m") {
      if (i + 1 == words.size()) return result;  // option without its value
      const std::string& value = words[++i];
      if (word == "/m") {
        if (value == "1") {
          result.mode = Mode::kPort;
        } else if (value == "2") {
          result.mode = Mode::kAddress;
        } else {
          return result;
        }
        have_mode = true;
      } else {
        if (!FitsField(value)) return result;
        (word == "/p" ? result.printer : result.target) = value;
        (word == "/p" ? have_printer : have_target) = true;
      }
    } else if (EqualsNoCase(word, "SYSTRAY")) {
      result.systray = true;
    }
  }
  // /p and /t go together; /m needs the pair.
  if (have_printer != have_target) return result;
  if (have_mode && !have_printer) return result;
  result.named = have_printer;
  result.valid = true;
  return result;
}

}  // namespace monitor
