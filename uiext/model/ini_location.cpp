/*
 * Works out a property sheet's INI path. FixIniPath asks the printer key and the installer whether
 * a copy reached the Windows directory just now, and IniPath turns that and the platform version
 * into the path kept in the context.
 */
#include "ini_location.h"

#include "byteorder.h"

namespace settings {

std::optional<std::string> IniPath(bool copied_to_windows_now, std::string_view driver_directory,
                                   uint32_t major_version) {
  if (copied_to_windows_now) return std::string(kIniFileName);
  if (major_version < 3) return std::nullopt;
  // Example: major version 4 gives driver_directory\2\UIEXTN03.ini and 5 gives \3\, and 6 or more
  // stays at 3.
  const uint32_t n = major_version >= 6 ? 3 : major_version - 2;
  std::string path(driver_directory);
  path += '\\';
  path += std::to_string(n);
  path += '\\';
  path += kIniFileName;
  return path;
}

std::string FixIniPath(ExtensionContext& context, IniInstaller* installer,
                       std::string_view driver_directory, uint32_t major_version) {
  bool copied_now = false;
  if (context.services.keys != nullptr && installer != nullptr) {
    uint8_t flag[4] = {};
    if (context.services.keys->GetPrinterKeyValue("CopySUINI", KeyKind::kFlag, flag, sizeof flag) !=
            0 &&
        bytes::Load32(flag) != 0) {
      copied_now = installer->CopyIniToWindowsDirectory();
    }
  }
  context.ini_path = IniPath(copied_now, driver_directory, major_version).value_or("");
  return context.ini_path;
}

}  // namespace settings
