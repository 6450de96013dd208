// Services, hooks, shortcuts, INI lines, Run values, files and registry
// entries.
#include <windows.h>
#include <shlobj.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "deleters.h"

namespace uninstall {
namespace {

// Any failure of GetFileAttributesA counts as "does not exist", not only a missing path, and a
// directory counts as existing too.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// False when the attributes cannot be read, so an unreadable path is treated as neither a file nor
// a directory.
bool IsDirectory(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Deletes a file; one that exists but cannot be deleted now is deleted at
// the next restart. True when it had to be scheduled.
bool DeleteNowOrAtRestart(const std::string& path) {
  // A file deleted at once needs no restart, so false is returned.
  if (DeleteFileA(path.c_str())) return false;
  const DWORD error = GetLastError();
  // Nothing was there to delete, so no restart is needed.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
  // A null target with MOVEFILE_DELAY_UNTIL_REBOOT registers a delete for the next boot. The
  // result is true only if that registration succeeded, so a file that could be neither deleted
  // nor scheduled returns false.
  return MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

// Returns full paths of the direct child directories only, or an empty list when the search cannot
// start.
std::vector<std::string> Subdirectories(const std::string& dir) {
  std::vector<std::string> subdirs;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(JoinPath(dir, "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return subdirs;
  do {
    const std::string name = found.cFileName;
    // Links are not followed: they could lead out of the directory.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && name != "." && name != "..") {
      subdirs.push_back(JoinPath(dir, name));
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return subdirs;
}

// Deletes `name` in `dir` and `levels` levels of subdirectories below it.
void DeleteBelow(const std::string& dir, const std::string& name, int levels,
                 bool remove_emptied, bool* reboot_needed) {
  // The file is deleted in `dir` itself before descending. With levels 2 it is tried in D, D\a
  // (levels 1) and D\a\b (levels 0, where recursion stops), so D\a\b\c is never searched.
  const std::string path = JoinPath(dir, name);
  if (Exists(path) && !IsDirectory(path) && DeleteNowOrAtRestart(path)) *reboot_needed = true;
  if (levels == 0) return;
  for (const std::string& subdir : Subdirectories(dir)) {
    DeleteBelow(subdir, name, levels - 1, remove_emptied, reboot_needed);
    // Runs after the recursive call, so a child emptied by it can go in the same pass. The
    // directory `dir` itself is left to the caller.
    if (remove_emptied) RemoveDirectoryA(subdir.c_str());  // only succeeds when empty
  }
}

// Three kinds of directory get three depths. Direct ones are searched only at the top, deep ones
// two levels down, and package ones three levels down with emptied subdirectories removed. A
// missing file anywhere is simply skipped.
void DeleteFileEverywhere(const std::string& name, const Directories& dirs, bool* reboot_needed) {
  // Empty entries in the direct and deep lists are skipped; package entries are not checked here.
  for (const std::string& dir : dirs.Direct()) {
    const std::string path = JoinPath(dir, name);
    if (!dir.empty() && Exists(path) && !IsDirectory(path) && DeleteNowOrAtRestart(path)) {
      *reboot_needed = true;
    }
  }
  for (const std::string& dir : dirs.Deep()) {
    if (!dir.empty()) DeleteBelow(dir, name, 2, false, reboot_needed);
  }
  for (const std::string& dir : dirs.package) {
    DeleteBelow(dir, name, 3, true, reboot_needed);
    // Succeeds only once nothing is left, so a package directory still holding other files stays.
    RemoveDirectoryA(dir.c_str());
  }
}

std::string SpecialFolder(int csidl) {
  char path[MAX_PATH] = {};
  // FALSE asks not to create the folder. Every caller treats the empty string returned on failure
  // as "no such folder".
  if (!SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE)) return {};
  return path;
}

// Deletes a folder and everything in it.
void RemoveFolder(const std::string& dir) {
  // Walks the tree depth first. A reparse-point directory is removed as a link without being
  // entered, and each file is deleted now or at restart.
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(JoinPath(dir, "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = JoinPath(dir, name);
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveFolder(path);
      } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryA(path.c_str());
      } else {
        DeleteNowOrAtRestart(path);
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  // A directory still holding files scheduled above cannot go now. Its own delayed delete is
  // registered after theirs.
  if (!RemoveDirectoryA(dir.c_str()) && Exists(dir)) {
    MoveFileExA(dir.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
}

// Matching is exact and case-sensitive, so "hklm" or "HKXX" gives nullptr, which
// DeleteRegistryEntry rejects.
HKEY BaseKey(const std::string& name) {
  if (name == "HKLM") return HKEY_LOCAL_MACHINE;
  if (name == "HKCR") return HKEY_CLASSES_ROOT;
  if (name == "HKCU") return HKEY_CURRENT_USER;
  if (name == "HKU") return HKEY_USERS;
  return nullptr;
}

// The lines of a text file, each with its own line end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

std::string WithoutLineEnd(const std::string& line) {
  // For a line of only "\r\n", find_last_not_of returns npos. npos + 1 wraps to 0, so the result
  // is the empty string.
  return line.substr(0, line.find_last_not_of("\r\n") + 1);
}

// Rewrites `path` through a temporary file beside it and a replace, so a
// failure part way leaves the old file whole.
bool ReplaceFileText(const std::string& path, const std::string& text) {
  // CREATE_ALWAYS overwrites a temporary file left by an earlier failed run, and share mode 0
  // keeps others out while it is written.
  const std::string temp = path + ".rmv";
  HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A short write counts as failure. The flush puts the new text on disk before it replaces the
  // old file.
  const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size() && FlushFileBuffers(file);
  CloseHandle(file);
  // MOVEFILE_WRITE_THROUGH returns only after the replace is done. On any failure the temporary
  // file is deleted, so no ".rmv" file stays beside the original.
  if (!ok || !MoveFileExA(temp.c_str(), path.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileA(temp.c_str());
    return false;
  }
  return true;
}

bool ReadFileText(const std::string& path, std::string* text) {
  // Binary mode keeps "\r\n" intact, so Lines and the rewrite preserve the file's own line ends.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  // Only a read error fails. An empty file gives empty text and true.
  if (in.bad()) return false;
  *text = s.str();
  return true;
}

}  // namespace

void DeleteServices(const ItemList& services, bool* reboot_needed) {
  // Without the service manager nothing is deleted and reboot_needed is left as it was.
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (scm == nullptr) return;
  for (const std::string& name : services.items()) {
    SC_HANDLE service = OpenServiceA(scm, name.c_str(), SERVICE_ALL_ACCESS);
    if (service == nullptr) continue;
    // DeleteService only marks a service for deletion, so a fresh mark or one already pending both
    // ask for a restart. A service that cannot be opened changes nothing.
    if (DeleteService(service) || GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE) {
      *reboot_needed = true;
    }
    CloseServiceHandle(service);
  }
  CloseServiceHandle(scm);
}

// Each entry is "file,export". The copy in driver_dir is preferred, and the program folder is used
// when driver_dir is empty or lacks the file.
void CallHooks(const ItemList& hooks, const std::string& driver_dir,
               const std::string& program_folder, Host* host) {
  using HookProc = void(CALLBACK*)(HWND, HINSTANCE, LPSTR, int);
  for (const std::string& entry : hooks.items()) {
    const std::vector<std::string> fields = EntryFields(entry);
    // Only a plain file name, looked for in the two named directories: a
    // path in the log must not load code from anywhere else.
    if (fields.size() < 2 || !IsPlainName(fields[0]) || fields[1].empty()) continue;
    std::string path = JoinPath(driver_dir, fields[0]);
    if (driver_dir.empty() || !Exists(path)) path = JoinPath(program_folder, fields[0]);
    if (!Exists(path) || IsDirectory(path)) continue;
    // LOAD_WITH_ALTERED_SEARCH_PATH makes the DLL's own directory the start of the search for the
    // DLLs it depends on.
    HMODULE dll = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (dll == nullptr) continue;
    auto hook = reinterpret_cast<HookProc>(
        reinterpret_cast<void*>(GetProcAddress(dll, fields[1].c_str())));
    if (hook != nullptr) {
      // The hook takes an LPSTR, so it gets a writable copy rather than program_folder itself.
      std::string folder = program_folder;
      hook(host->Window(), host->Instance(), folder.data(), 0);
      Sleep(1000);  // what the hook started gets a moment before its code goes
    }
    // Runs whether or not the export was found, so no loaded hook DLL stays loaded.
    FreeLibrary(dll);
  }
}

// Each entry is "group,description[,STARTUP]". An empty description removes the whole group
// folder, but only under the common Programs folder. Otherwise the named shortcut is deleted from
// the group under both Programs folders, and from the startup folders when asked.
void RemoveShortcuts(const ItemList& shortcuts) {
  for (const std::string& entry : shortcuts.items()) {
    const std::vector<std::string> fields = EntryFields(entry);
    // The group and the description are joined to shell folders: each must
    // be one plain name, or an empty group would remove the Programs folder.
    if (fields.size() < 2 || !IsPlainName(fields[0])) continue;
    const std::string& group = fields[0];
    const std::string& description = fields[1];
    if (description.empty()) {
      const std::string folder = SpecialFolder(CSIDL_COMMON_PROGRAMS);
      if (!folder.empty() && IsDirectory(JoinPath(folder, group))) {
        RemoveFolder(JoinPath(folder, group));
      }
      continue;
    }
    // The group was checked above but only now is the description, because an empty description is
    // allowed and means the whole group.
    if (!IsPlainName(description)) continue;
    std::vector<std::string> folders;
    for (int csidl : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS}) {
      const std::string folder = SpecialFolder(csidl);
      if (!folder.empty()) folders.push_back(JoinPath(folder, group));
    }
    // Startup folders get the bare description, without the group.
    if (fields.size() >= 3 && EqualNoCase(fields[2], "STARTUP")) {
      for (int csidl : {CSIDL_STARTUP, CSIDL_ALTSTARTUP, CSIDL_COMMON_STARTUP,
                        CSIDL_COMMON_ALTSTARTUP}) {
        const std::string folder = SpecialFolder(csidl);
        if (!folder.empty()) folders.push_back(folder);
      }
    }
    for (const std::string& folder : folders) {
      // A plain name, a .LNK and a .PIF of the same description are tried; directories with those
      // names are kept.
      for (const std::string& name : {description, description + ".LNK", description + ".PIF"}) {
        const std::string path = JoinPath(folder, name);
        if (Exists(path) && !IsDirectory(path)) DeleteNowOrAtRestart(path);
      }
    }
  }
}

// Each entry is "file,section,key". Only the file name part of the first field is kept, so
// "C:\any\TARVIN.INI" becomes TARVIN.INI in windows_dir.
void DeleteIniEntries(const ItemList& entries, const std::string& windows_dir) {
  for (const std::string& entry : entries.items()) {
    const std::vector<std::string> fields = EntryFields(entry);
    // An empty key would match every line of the section, so such entries are skipped. It also
    // guarantees that a matched line is not empty when line[0] is read below.
    if (fields.size() < 3 || fields[1].empty() || fields[2].empty()) continue;
    std::string file = fields[0];
    const size_t slash = file.find_last_of("\\/:");
    if (slash != std::string::npos) file.erase(0, slash + 1);
    if (!IsPlainName(file)) continue;
    const std::string path = JoinPath(windows_dir, file);
    std::string text;
    if (!ReadFileText(path, &text)) continue;

    std::vector<std::string> lines = Lines(text);
    size_t first_match = std::string::npos;
    bool in_section = false, live_match = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string line = WithoutLineEnd(lines[i]);
      // The section is the text between '[' and the first ']', compared ignoring case, so
      // "[programs]" matches "Programs". A header without ']' ends the current section.
      if (!line.empty() && line[0] == '[') {
        const size_t close = line.find(']');
        in_section = close != std::string::npos && EqualNoCase(line.substr(1, close - 1), fields[1]);
        continue;
      }
      // A later section with the same name counts again, since each header sets in_section afresh.
      if (!in_section || !StartsWithNoCase(line, fields[2])) continue;
      if (first_match == std::string::npos) first_match = i;
      live_match = live_match || line[0] != ';';
    }
    // Without a live match the file is neither rewritten nor touched.
    if (!live_match) continue;
    // Only the first match goes; a second matching line needs a second entry. The line's own
    // ending goes with it, because Lines kept it attached.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first_match));
    std::string rewritten;
    for (const std::string& line : lines) rewritten += line;
    // If the replace fails, the original file stays unchanged.
    ReplaceFileText(path, rewritten);
  }
}

void DeleteLoadRunEntries(const ItemList& entries) {
  HKEY run;
  // Only the machine-wide Run key is opened, with just KEY_SET_VALUE. Values that are not there
  // are ignored.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                    KEY_SET_VALUE, &run) != ERROR_SUCCESS) {
    return;
  }
  for (const std::string& entry : entries.items()) {
    const std::vector<std::string> fields = EntryFields(entry);
    // An empty display name would delete the key's default value.
    if (!fields[0].empty()) RegDeleteValueA(run, fields[0].c_str());
  }
  RegCloseKey(run);
}

void DeleteFiles(const ItemList& files, const Directories& dirs, bool remove_restart_helper,
                 bool* reboot_needed) {
  ItemList names;
  for (const std::string& entry : files.items()) {
    // Text from '=' on is dropped, so "STWTCH03.EXE=1" names STWTCH03.EXE. An entry without '=' is
    // taken whole.
    const std::string name = entry.substr(0, entry.find('='));
    // The plan holds file names; anything else must not reach a path.
    if (IsPlainName(name)) names.Add(name);
  }
  for (const std::string& name : names.items()) DeleteFileEverywhere(name, dirs, reboot_needed);
  // reboot_needed is read after the file deletes, and it may already have been set by earlier
  // steps. The restart helper is kept whenever a restart is still pending.
  if (remove_restart_helper && !*reboot_needed) {
    DeleteFileEverywhere("YRESTART.EXE", dirs, reboot_needed);
  }
}

// Each entry is "base,sub key,value[,flag]". True only means the entry was well formed and
// accepted; a key or value that was not there still gives true.
bool DeleteRegistryEntry(std::string_view entry) {
  const std::vector<std::string> fields = EntryFields(entry);
  if (fields.size() < 3) return false;
  HKEY base = BaseKey(fields[0]);
  const std::string& sub_key = fields[1];
  // An empty sub key (or one of only separators) names the hive root, which
  // a recursive delete would clear.
  if (base == nullptr || sub_key.find_first_not_of("\\ ") == std::string::npos) return false;
  // An empty value name means the key itself. Flag "1" clears everything below it first.
  // RegDeleteKeyA then removes the key, which works only when no subkeys remain, so with flag 0 a
  // parent that still has children stays.
  if (fields[2].empty()) {
    if (fields.size() >= 4 && fields[3] == "1") RegDeleteTreeA(base, sub_key.c_str());
    RegDeleteKeyA(base, sub_key.c_str());
    return true;
  }
  HKEY key;
  // A key that cannot be opened deletes nothing.
  if (RegOpenKeyExA(base, sub_key.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    RegDeleteValueA(key, fields[2].c_str());
    RegCloseKey(key);
  }
  return true;
}

void DeleteRegistryEntries(const ItemList& entries) {
  // The ProgramGroups key is removed on every call, whatever the list holds.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX\\OEM03\\ProgramGroups");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX\\OEM03\\ProgramGroups");
  const std::vector<std::string>& items = entries.items();  // sorted, no duplicates
  // Walking the sorted list backwards puts children before parents. For example, in "…\OEM03\"…"
  // versus "…\OEM03\\ProgramGroups\"…", '"' sorts before '\', so the parent comes first in the
  // list and is handled last.
  for (auto it = items.rbegin(); it != items.rend(); ++it) DeleteRegistryEntry(*it);
}

}  // namespace uninstall
