/*
 * Finds profile files by name across a fixed order of places, reads a whole file into memory and
 * gives the directory of a loaded module. SystemProfileSearch fills the ProfileSearch seam with
 * real file probes, which FindProfile then asks in turn. Each file is opened through FileHandle,
 * so every handle is closed when its scope ends.
 */
#include "profile_file.h"

#include <new>

namespace cmshim {

namespace {

// Copying is deleted, which also removes the implicit move, so OpenForReading compiles only
// because its returned temporary is elided; returning a named local would not.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

FileHandle OpenForReading(const char* path) {
  // FILE_SHARE_WRITE lets a file that another process holds open for writing still be read.
  return FileHandle(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A drive prefix ("C:", even "C:x") or a leading slash or backslash (UNC paths too) counts as
// absolute.
bool IsAbsolute(const std::string& name) {
  return (name.size() >= 2 && name[1] == ':') ||
         (!name.empty() && (name[0] == '\\' || name[0] == '/'));
}

std::string Join(const std::string& directory, const std::string& name) {
  // An empty directory gives an empty path, so callers skip it instead of probing "\name" at the
  // drive root.
  if (directory.empty()) return "";
  const char last = directory.back();
  return directory + (last == '\\' || last == '/' ? "" : "\\") + name;
}

std::string ColourDirectoryFromMscms() {
  HMODULE mscms = LoadLibraryExA("mscms.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (mscms == nullptr) return "";
  using GetColorDirectory = BOOL(WINAPI*)(PCSTR, PSTR, PDWORD);
  const auto get = reinterpret_cast<GetColorDirectory>(
      reinterpret_cast<void (*)()>(GetProcAddress(mscms, "GetColorDirectoryA")));
  std::string directory;
  char buffer[MAX_PATH];
  DWORD size = sizeof buffer;
  // strnlen keeps the copy within the buffer even when it holds no terminator.
  if (get != nullptr && get(nullptr, buffer, &size)) directory.assign(buffer, strnlen(buffer, sizeof buffer));
  FreeLibrary(mscms);
  return directory;
}

std::string SystemDirectory() {
  char buffer[MAX_PATH];
  const UINT length = GetSystemDirectoryA(buffer, MAX_PATH);
  // A length of MAX_PATH or more is the size the call needed, so the buffer holds no path.
  return length > 0 && length < MAX_PATH ? std::string(buffer, length) : "";
}

}  // namespace

ProfileSearch SystemProfileSearch(HMODULE self) {
  ProfileSearch search;
  search.readable = [](const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // Directories are refused, and opening the file checks that it can be read, not just that it
    // exists.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    return OpenForReading(path.c_str()).valid();
  };
  search.colour_directory = &ColourDirectoryFromMscms;
  search.system_directory = &SystemDirectory;
  search.own_directory = ModuleDirectory(self);
  return search;
}

std::string FindProfile(const std::string& name, const ProfileSearch& search) {
  if (name.empty()) return "";
  if (search.readable(name)) return name;
  if (IsAbsolute(name)) return "";
  std::string colour = search.colour_directory();
  // For example, "C:\Windows\System32" becomes "C:\Windows\System32\color".
  if (colour.empty()) colour = Join(search.system_directory(), "color");
  for (const std::string& directory : {colour, search.own_directory}) {
    const std::string path = Join(directory, name);
    if (!path.empty() && search.readable(path)) return path;
  }
  return "";
}

DWORD ReadProfileFile(const char* path, FileBytes* bytes, uint64_t limit) {
  const FileHandle file = OpenForReading(path);
  if (!file.valid()) return ERROR_OPEN_FAILED;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) return ERROR_OPEN_FAILED;
  if (uint64_t(size.QuadPart) > limit || uint64_t(size.QuadPart) > SIZE_MAX) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  const size_t total = size_t(size.QuadPart);
  // At least one byte is allocated, so an empty file still gets non-null data with size 0.
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[total > 0 ? total : 1]);
  if (data == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  size_t done = 0;
  while (done < total) {
    // ReadFile takes a DWORD count, so reads are capped at 1 GiB each; a 2.5 GiB file takes three.
    const DWORD chunk = DWORD(total - done < 0x40000000 ? total - done : 0x40000000);
    DWORD read = 0;
    if (!ReadFile(file.get(), data.get() + done, chunk, &read, nullptr)) return ERROR_OPEN_FAILED;
    if (read == 0) break;  // the file shrank: read what is there
    done += read;
  }
  // `bytes` is changed only on success; every failure leaves it as it was.
  bytes->data = std::move(data);
  bytes->size = done;
  return 0;
}

std::string ModuleDirectory(HMODULE module) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "";
  const std::string full(path, length);
  const size_t slash = full.find_last_of("\\/");
  // "C:\dir\x.dll" gives "C:\dir"; a path without a slash gives empty.
  return slash == std::string::npos ? "" : full.substr(0, slash);
}

}  // namespace cmshim
