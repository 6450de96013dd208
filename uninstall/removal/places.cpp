/*
 * Gathers the places the uninstaller works on: the system, Windows, colour, INF and spooler driver
 * and processor directories, the package directories listed in the registry, the program's own
 * folder, the uninstall logs and the USB data in the log beside the program. FindDirectories fills
 * a Directories from system calls, and PackageDirectories checks registry paths against that
 * result, so it needs those directories filled first. Paths are made absolute by FullPath and
 * compared ignoring case, so the same directory written two ways is kept once. Failures give empty
 * strings or shorter lists, never errors.
 */
#include "places.h"

#include <windows.h>
#include <winspool.h>

#include "item_list.h"
#include "uninstall_log.h"
#include "usb_ids.h"

namespace uninstall {
namespace {

// GetFullPathNameA folds "." and ".." away; a result of MAX_PATH or more is the size the buffer
// lacked, so it counts as failure and gives an empty string.
std::string FullPath(const std::string& path) {
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  if (n == 0 || n >= MAX_PATH) return {};
  std::string out(full);
  while (out.size() > 3 && out.back() == '\\') out.pop_back();
  return out;
}

// A null server means the local spooler, and a null environment means the one the program runs in.
// A failing call, such as one whose buffer is too small, gives an empty string.
std::string DriverDirectory(const char* environment) {
  char dir[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryA(nullptr, const_cast<char*>(environment), 1,
                                  reinterpret_cast<BYTE*>(dir), sizeof dir, &needed)) {
    return {};
  }
  return dir;
}

// Same calls and rules as DriverDirectory, for the print processor directory.
std::string ProcessorDirectory(const char* environment) {
  char dir[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrintProcessorDirectoryA(nullptr, const_cast<char*>(environment), 1,
                                   reinterpret_cast<BYTE*>(dir), sizeof dir, &needed)) {
    return {};
  }
  return dir;
}

std::string ColorDirectory(const std::string& system) {
  // mscms is loaded only for this call; without it the colour directory is
  // the system directory's "Color" folder.
  using GetColorDirectoryFn = BOOL(WINAPI*)(PCSTR, PSTR, PDWORD);
  std::string dir = JoinPath(system, "Color");
  if (HMODULE mscms = LoadLibraryExA("mscms.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    auto get = reinterpret_cast<GetColorDirectoryFn>(
        reinterpret_cast<void*>(GetProcAddress(mscms, "GetColorDirectoryA")));
    char path[MAX_PATH];
    DWORD size = sizeof path;
    // The size is in bytes. The fallback path stays when the export is absent or the call fails.
    if (get != nullptr && get(nullptr, path, &size)) dir = path;
    FreeLibrary(mscms);
  }
  return dir;
}

// Whether `path` is `other` or one of its ancestors.
bool SameOrAncestor(const std::string& path, const std::string& other) {
  // Example: path "C:\A" and other "c:\a\b" match on the prefix ignoring case, and other[4] is
  // '\\', so the result is true. For other "C:\AB", other[4] is 'B', so it is false. A path ending
  // in '\\', such as "C:\", matches anything that starts with it.
  if (path.empty() || other.size() < path.size()) return false;
  if (!EqualNoCase(other.substr(0, path.size()), path)) return false;
  return other.size() == path.size() || other[path.size()] == '\\' || path.back() == '\\';
}

// Components below the drive root of "X:\a\b", or -1 when the path is not
// an absolute local path or has "." or ".." components.
int DepthBelowRoot(const std::string& path) {
  // UNC paths, relative paths and paths without a drive letter all give -1.
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\' ||
      !((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return -1;
  }
  int depth = 0;
  size_t at = 3;
  // "C:\a\b" gives depth 2, and "C:\" gives 0. A trailing backslash ends the loop, so "C:\a\"
  // gives 1, but the doubled backslash in "C:\a\\b" makes an empty part and -1.
  while (at < path.size()) {
    size_t end = path.find('\\', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    if (part.empty() || part == "." || part == "..") return -1;
    ++depth;
    at = end + 1;
  }
  return depth;
}

}  // namespace

// An empty dir gives the name alone, and a dir that already ends in '\\', such as "C:\", gets no
// second one.
std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

// Only these seven names are listed; the inf and package directories are not.
std::vector<std::pair<std::string, std::string>> Directories::Variables() const {
  return {{"WINDIR", windows},
          {"SYSDIR", system},
          {"COLORDIR", color},
          {"PRINTPROCDIR", print_processor},
          {"PRINTPROCDIR_W40", print_processor_w40},
          {"PRINTDRIVERDIR", print_driver},
          {"PRINTDRIVERDIR_W40", print_driver_w40}};
}

// Each field stays empty when its call fails. The colour fallback needs the system directory, so
// that directory is read first. package is left empty for PackageDirectories to fill.
Directories FindDirectories() {
  Directories d;
  char path[MAX_PATH];
  if (GetSystemDirectoryA(path, MAX_PATH)) d.system = path;
  if (GetWindowsDirectoryA(path, MAX_PATH)) d.windows = path;
  d.color = ColorDirectory(d.system);
  d.inf = JoinPath(d.windows, "INF");
  d.print_driver = DriverDirectory(nullptr);
  d.print_driver_w40 = DriverDirectory("Windows 4.0");
  d.print_processor = ProcessorDirectory(nullptr);
  d.print_processor_w40 = ProcessorDirectory("Windows 4.0");
  return d;
}

std::vector<std::string> PackageDirectories(const Directories& known) {
  std::vector<std::string> dirs;
  HKEY key;
  // Without the key there are no package directories.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX\\OEM03\\OEMPaths", 0,
                    KEY_READ, &key) != ERROR_SUCCESS) {
    return dirs;
  }
  // Values are read by index until ERROR_NO_MORE_ITEMS. An entry whose name or data does not fit,
  // or whose type is not text, is skipped without ending the loop.
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD name_size = sizeof name, type = 0;
    BYTE data[MAX_PATH + 1];
    DWORD data_size = MAX_PATH;  // one byte spare for a terminator
    const LONG rc = RegEnumValueA(key, i, name, &name_size, nullptr, &type, data, &data_size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) continue;
    // Registry text need not end in a terminator. data_size is at most MAX_PATH, so the one
    // written here stays inside the MAX_PATH + 1 buffer.
    data[data_size] = 0;
    std::string value(reinterpret_cast<char*>(data));
    if (type == REG_EXPAND_SZ) {
      char expanded[MAX_PATH];
      const DWORD n = ExpandEnvironmentStringsA(value.c_str(), expanded, MAX_PATH);
      // n counts the terminator, so n > MAX_PATH means the expansion did not fit, and the value is
      // dropped.
      if (n == 0 || n > MAX_PATH) continue;
      value = expanded;
    }
    // Refuse ".." before the full path folds it away.
    if (DepthBelowRoot(value) < 2) continue;
    const std::string dir = FullPath(value);
    if (dir.empty() || SameOrAncestor(dir, known.windows)) continue;
    bool system_dir = false;
    // These checks refuse only exact matches with a system directory.
    for (const std::string& d : known.Direct()) system_dir = system_dir || EqualNoCase(d, dir);
    for (const std::string& d : known.Deep()) system_dir = system_dir || EqualNoCase(d, dir);
    if (system_dir) continue;
    bool seen = false;
    // The comparison ignores case and runs after FullPath, so "d:\x\y\" and "D:\X\Y" count as one
    // entry.
    for (const std::string& d : dirs) seen = seen || EqualNoCase(d, dir);
    if (!seen) dirs.push_back(dir);
  }
  RegCloseKey(key);
  return dirs;
}

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A path cut short to MAX_PATH would give a wrong folder, so it gives an empty string instead.
  if (n == 0 || n >= MAX_PATH) return {};
  std::string folder(path, n);
  return folder.substr(0, folder.rfind('\\'));
}

std::vector<std::string> FindUninstallLogs(const std::string& program_folder) {
  const std::string driver = DriverDirectory(nullptr);
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  std::vector<std::string> logs;
  for (const std::string& dir :
       {driver, JoinPath(driver, "3"), program_folder, std::string(system)}) {
    if (dir.empty()) continue;
    const std::string path = FullPath(JoinPath(dir, kLogFileName));
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // Only existing files count, not directories of that name.
    if (path.empty() || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      continue;
    }
    bool seen = false;
    for (const std::string& p : logs) seen = seen || EqualNoCase(p, path);
    if (!seen) logs.push_back(path);
  }
  return logs;
}

UsbStrings ReadUsbStrings(const std::string& program_folder) {
  UsbStrings usb;
  const std::string log = JoinPath(program_folder, kLogFileName);
  // GetPrivateProfileStringA returns at most sizeof id - 1 = kMaxText + 1 characters. That is one
  // more than kMaxText, so a cut value can be told apart from a full one.
  char id[kMaxText + 2], vid[32], pid[32];
  const DWORD id_len =
      GetPrivateProfileStringA("Strings", "HARDWARE_ID_1", "", id, sizeof id, log.c_str());
  GetPrivateProfileStringA("Strings", "USB_VID", "", vid, sizeof vid, log.c_str());
  GetPrivateProfileStringA("Strings", "USB_PID", "", pid, sizeof pid, log.c_str());
  // An id that filled the buffer was cut short and could match other devices.
  if (id_len == 0 || id_len > kMaxText || vid[0] == 0 || pid[0] == 0) return usb;
  // Each early return leaves present false, with vid and pid possibly partly set.
  if (!ParseUsbNumber(vid, &usb.vid) || !ParseUsbNumber(pid, &usb.pid)) return usb;
  usb.hardware_id = id;
  // present is set last, so it is true only after every check has passed.
  usb.present = true;
  return usb;
}

}  // namespace uninstall
