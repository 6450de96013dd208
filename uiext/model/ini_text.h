// A reader of INI text by section, for the settings extension's
// UIEXTN03.ini and the lists later parts keep in INI form.
//
// The reader follows the Windows profile functions as the extension uses
// them: section and key names compare without regard to ASCII case, blanks
// around names and values are dropped, a value wrapped in matching single
// or double quotes loses them, lines starting with ';' and lines without
// '=' hold no key, and the first section and the first key of a name win.
// Lines end at LF, CR LF or CR; a UTF-8 byte-order mark is skipped. The text
// may be anything: no line, name or value is too long or malformed for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

struct IniEntry {
  std::string key;
  std::string value;
};

// What the extension reads of its INI file. A missing or unreadable file
// reads as one without sections: every lookup gives its default.
class IniFile {
 public:
  virtual ~IniFile() = default;
  // The entries of a section in file order, or nullptr when there is none.
  virtual const std::vector<IniEntry>* Section(std::string_view name) const = 0;
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view default_value) const;
  // The value's leading decimal integer (0 when it has none), the default
  // when the key is missing. Values beyond 32 bits saturate.
  int32_t GetInt(std::string_view section, std::string_view key, int32_t default_value) const;
};

class IniText : public IniFile {
 public:
  IniText() = default;
  explicit IniText(std::string_view text);

  const std::vector<IniEntry>* Section(std::string_view name) const override;

 private:
  struct NamedSection {
    std::string name;
    std::vector<IniEntry> entries;
  };
  std::vector<NamedSection> sections_;
};

}  // namespace settings
