// The settings extension's INI file UIEXTN03.ini: where it lives and a
// reader of its text by section.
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

inline constexpr char kIniFileName[] = "UIEXTN03.ini";

// Names of the sections and the parts that read them.
inline constexpr char kSectionShowItem[] = "ShowItemAccordingToOption";  // control engine
inline constexpr char kSectionEditAttribute[] = "EditAttribute";         // control engine
inline constexpr char kSectionConflicts[] = "ConflictConditions";        // option rules
inline constexpr char kSectionAddCondition[] = "AddCondition";           // option rules
inline constexpr char kSectionGrayOut[] = "GrayOutConditions";           // entry list editor
inline constexpr char kSectionOptionDependence[] = "OptionDependence";   // option rules
inline constexpr char kSectionOptionConflict[] = "OptionConflict";       // option rules
inline constexpr char kSectionKeepSettings[] = "KeepSettings";           // presets

// The path of the INI file for one property sheet. When the printer asked
// for the file to be copied into the Windows directory and the copy was made
// just now, the bare file name (which the profile functions resolve to the
// Windows directory). Otherwise the printer driver directory, a backslash
// and a number, a backslash and the file name: the number is 3 on Windows
// NT 6 and later and (major version - 2) before. No path for a major version
// below 3, which no supported platform has.
std::optional<std::string> IniPath(bool copied_to_windows_now, std::string_view driver_directory,
                                   uint32_t major_version);

struct IniEntry {
  std::string key;
  std::string value;
};

class IniText {
 public:
  IniText() = default;
  explicit IniText(std::string_view text);

  // The entries of a section in file order, or nullptr when there is none.
  const std::vector<IniEntry>* Section(std::string_view name) const;
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view default_value) const;
  // The value's leading decimal integer (0 when it has none), the default
  // when the key is missing. Values beyond 32 bits saturate.
  int32_t GetInt(std::string_view section, std::string_view key, int32_t default_value) const;

 private:
  struct NamedSection {
    std::string name;
    std::vector<IniEntry> entries;
  };
  std::vector<NamedSection> sections_;
};

}  // namespace settings
