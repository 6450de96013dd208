// Where the settings extension's INI file UIEXTN03.ini lives, and the
// names of its sections with the parts that read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings_services.h"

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

// Copies UIEXTN03.ini from the driver directory into the Windows directory
// without overwriting a copy that is there (the install code's step).
class IniInstaller {
 public:
  virtual ~IniInstaller() = default;
  // True when a copy was made now; false when one was there or it failed.
  virtual bool CopyIniToWindowsDirectory() = 0;
};

// Fixes the INI path of a property sheet into context.ini_path when its
// first page starts: when the printer key "CopySUINI" (on/off kind) is on,
// the installer is asked for the copy, and a copy made now selects the bare
// name. An empty path (no supported platform) makes every rule lookup give
// its default. Returns the path.
std::string FixIniPath(ExtensionContext& context, IniInstaller* installer,
                       std::string_view driver_directory, uint32_t major_version);

}  // namespace settings
