/*
 * Finds and loads a colour management module. RegisteredCmm turns a CMM id into a value name,
 * reads that value from the platform's ICMatchers key and returns the stored file name.
 * CmmModule::Load then loads the DLL by that name, falling back to the caller's directory. It
 * fills CmmEntryPoints from a table of export names and member offsets, and a missing required
 * export unloads the module again.
 */
#include "cmm_module.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace cmshim {

namespace {

// An entry point to take: its name, whether the module is refused without
// it, and the member it fills.
struct EntryPoint {
  const char* name;
  bool required;
  size_t offset;
};

// Load writes each FARPROC at the member's offset with memcpy, so every member must be a function
// pointer of FARPROC's size.
#define ENTRY(member, name, required) {name, required, offsetof(CmmEntryPoints, member)}
const EntryPoint kEntryPoints[] = {
    ENTRY(create, "CMCreateTransformA", true),
    ENTRY(destroy, "CMDeleteTransform", true),
    ENTRY(translate_colors, "CMTranslateColors", true),
    ENTRY(translate_rgbs, "CMTranslateRGBs", true),
    ENTRY(lab, "CMLab2CMYK", false),
    ENTRY(check_colors, "CMCheckColors", false),
};
#undef ENTRY

// A name with no backslash, slash or colon has no directory or drive part.
bool IsBareName(const std::string& name) { return name.find_first_of("\\/:") == std::string::npos; }

// Returns the text after the last separator, so "C:\x\ENG.DLL" gives "ENG.DLL"; a name with no
// separator comes back whole.
std::string FilePart(const std::string& name) {
  const size_t slash = name.find_last_of("\\/:");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::string MatchersKey(DWORD platform_id) {
  const char* system = platform_id == VER_PLATFORM_WIN32_NT       ? "Windows NT"
                       : platform_id == VER_PLATFORM_WIN32_WINDOWS ? "Windows"
                                                                   : nullptr;
  if (system == nullptr) return "";
  return std::string("SOFTWARE\\Microsoft\\") + system + "\\CurrentVersion\\ICM\\ICMatchers";
}

// Bytes go from most significant down, so id 0x41424344 gives "ABCD"; a zero byte leaves `name`
// without a terminator.
bool MatcherValueName(uint32_t id, char name[5]) {
  for (int i = 0; i < 4; ++i) {
    name[i] = char(id >> (24 - 8 * i));
    if (name[i] == 0) return false;
  }
  name[4] = 0;
  return true;
}

std::string RegisteredCmm(uint32_t id) {
  char value_name[5];
  if (!MatcherValueName(id, value_name)) return "";
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) return "";
  const std::string key_name = MatchersKey(version.dwPlatformId);
  if (key_name.empty()) return "";
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  // One byte more than the longest accepted value, for a terminator the
  // stored string may lack.
  char data[MAX_PATH + 1] = {};
  // Passing MAX_PATH, one less than the buffer, keeps data[MAX_PATH] zero, so strnlen always stops
  // inside the buffer.
  DWORD type = 0, size = MAX_PATH;
  const LONG status = RegQueryValueExA(key, value_name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return "";
  const size_t length = strnlen(data, size);
  if (length == 0 || length >= MAX_PATH) return "";
  return std::string(data, length);
}

CmmModule::~CmmModule() {
  if (module_ != nullptr) FreeLibrary(module_);
}

DWORD CmmModule::Load(const std::string& name, const std::string& own_directory) {
  if (name.empty()) return ERROR_DLL_NOT_FOUND;
  module_ = IsBareName(name)
                ? LoadLibraryExA(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)
                : LoadLibraryExA(name.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module_ == nullptr && !own_directory.empty()) {
    const std::string file = FilePart(name);
    // "ENG" gets ".DLL" and "ENG." gets "DLL", both ending as "ENG.DLL"; "ENG.X" is left as it is.
    const char* extension = file.find('.') == std::string::npos ? ".DLL"
                            : file.back() == '.'                ? "DLL"
                                                                : "";
    char path[MAX_PATH];
    const int length = std::snprintf(path, sizeof path, "%s\\%s%s", own_directory.c_str(),
                                     file.c_str(), extension);
    // The fallback is skipped when snprintf fails or the path would be cut short.
    if (length > 0 && length < int(sizeof path)) {
      module_ = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
  }
  if (module_ == nullptr) return ERROR_DLL_NOT_FOUND;
  for (const EntryPoint& entry : kEntryPoints) {
    const FARPROC address = GetProcAddress(module_, entry.name);
    // An optional export that is missing is stored as null; a missing required one also clears
    // entries_, so no partly filled table survives.
    if (address == nullptr && entry.required) {
      FreeLibrary(module_);
      module_ = nullptr;
      entries_ = CmmEntryPoints();
      return ERROR_INVALID_DLL;
    }
    std::memcpy(reinterpret_cast<char*>(&entries_) + entry.offset, &address, sizeof address);
  }
  if (entries_.lab == nullptr) entries_.lab = entries_.translate_colors;
  return 0;
}

}  // namespace cmshim
