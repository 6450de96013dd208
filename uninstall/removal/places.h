// Where the uninstaller looks: the uninstall logs, the directories it
// deletes files from, and the USB device data of the log in its own folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace uninstall {

struct Directories {
  std::string windows, system, color, inf;
  std::string print_driver, print_driver_w40;        // current environment, "Windows 4.0"
  std::string print_processor, print_processor_w40;  // the same
  std::vector<std::string> package;                  // from "OEMPaths", checked

  // Files are looked for directly in these ...
  std::vector<std::string> Direct() const { return {system, windows, color}; }
  // ... and two levels down in these.
  std::vector<std::string> Deep() const {
    return {print_driver, print_processor, inf, print_driver_w40, print_processor_w40};
  }
  // The directory variables the plan viewer shows, with their paths.
  std::vector<std::pair<std::string, std::string>> Variables() const;
};

// Every directory but the package directories.
Directories FindDirectories();

// The data of every value under HKLM "SOFTWARE\TARVIN MOREX\OEM03\OEMPaths".
// The values are outside input and every file three levels below a package
// directory may be deleted, so only absolute local paths at least two levels
// below a drive root, outside the Windows directory's ancestry and none of
// the system's own directories, are kept.
std::vector<std::string> PackageDirectories(const Directories& known);

// The folder RMVDRV03.EXE runs from, without a trailing backslash.
std::string ProgramFolder();

// The uninstall logs that exist in the driver directory, its subdirectory
// "3", `program_folder` and the system directory, each full path once.
std::vector<std::string> FindUninstallLogs(const std::string& program_folder);

// [Strings] of the uninstall log in the uninstaller's folder.
struct UsbStrings {
  std::string hardware_id;  // "HARDWARE_ID_1"
  unsigned vid = 0, pid = 0;
  bool present = false;  // all three values there, the numbers valid
};
UsbStrings ReadUsbStrings(const std::string& program_folder);

// Joins a directory and a name with one backslash.
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace uninstall
