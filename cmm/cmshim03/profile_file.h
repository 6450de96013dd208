// Finding and reading the files behind profile handles.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace cmshim {

// Where OpenColorProfileA looks for a profile, behind a seam for tests.
struct ProfileSearch {
  // Whether a file can be opened for reading.
  std::function<bool(const std::string& path)> readable;
  // The system colour directory from the system colour DLL, or empty.
  std::function<std::string()> colour_directory;
  // The system directory (then "\color" is added), or empty.
  std::function<std::string()> system_directory;
  // This DLL's directory.
  std::string own_directory;
};

// The real places: files, "mscms" loaded from System32, GetSystemDirectoryA.
ProfileSearch SystemProfileSearch(HMODULE self);

// The path a profile of this name is found under: the name itself, then
// the colour directory (or the system directory's "color" folder when the
// colour DLL gives none), then this DLL's directory; empty when none is
// readable. An absolute name is only looked for as it is.
std::string FindProfile(const std::string& name, const ProfileSearch& search);

// A whole profile file in memory.
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

// Profile files larger than this cannot be read: ICC offsets are 32-bit.
inline constexpr uint64_t kMaxProfileBytes = 0xFFFFFFFFull;

// Reads the file at `path` for shared reading and closes it again. Returns
// 0, ERROR_OPEN_FAILED when it cannot be opened or read, or
// ERROR_NOT_ENOUGH_MEMORY when it is larger than `limit` or memory is short.
DWORD ReadProfileFile(const char* path, FileBytes* bytes, uint64_t limit = kMaxProfileBytes);

// The directory of a loaded module, without the trailing backslash.
std::string ModuleDirectory(HMODULE module);

}  // namespace cmshim
