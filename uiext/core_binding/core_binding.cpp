/*
 * Loads the two core modules by name and fills the two operation structures from their exports,
 * using tables of export name, required flag and member offset. Bind first releases whatever was
 * bound, then for the core and then the UI module calls LoadFrom and TakeExports, stopping at the
 * first module that cannot be loaded or lacks a required export. Any failure releases both modules
 * and clears both structures, so the caller gets either a full binding or none. The Result records
 * which module, export and loader error caused the failure.
 */
#include "core_binding.h"

#include <cstddef>
#include <cstring>
#include <iterator>

namespace core_binding {

namespace {

// One export to take: its name, whether binding fails without it, and the
// member of the operations structure it fills.
struct ExportEntry {
  const char* name;
  bool required;
  size_t offset;
};

// Each entry records where its pointer lands inside CoreOperations, so TakeExports can fill the
// structure without naming members; the export name need not match the member, as GetPaperSize has
// no CDDM prefix.
#define CORE(member, name, required) {name, required, offsetof(CoreOperations, member)}
const ExportEntry kCoreExports[] = {
    CORE(LoadDriver, "CDDMLoadDriver", true),
    CORE(GetDDMInfo, "CDDMGetDDMInfo", true),
    CORE(GetPrinterKeyValue, "CDDMGetPrinterKeyValue", false),
    CORE(LoadString, "CDDMLoadString", false),
    CORE(GetStdDefaults, "CDDMGetStdDefaults", false),
    CORE(GetResolutionList, "CDDMGetResolutionList", false),
    CORE(GetPaperSize, "GetPaperSize", false),
    CORE(GetPaperArea, "CDDMGetPaperArea", false),
    CORE(GetPrinterModelIndex, "CDDMGetPrinterModelIndex", false),
    CORE(EnumerateKeys, "CDDMEnumerateKeys", false),
    CORE(GetProfile, "CDDMGetProfile", false),
    CORE(FindProfileSection, "CDDMFindProfileSection", false),
    CORE(CreateProfileKey, "CDDMCreateProfileKey", false),
    CORE(ProfileSearch, "CDDMProfileSearch", false),
};
#undef CORE

#define UI(member, name, required) {name, required, offsetof(UiOperations, member)}
const ExportEntry kUiExports[] = {
    UI(ExtDeviceMode, "CDDMExtDeviceMode", true),
    UI(CreatePropertySheet, "CDDMCreatePropertySheet", false),
    UI(DestroyPropertySheet, "CDDMDestroyPropertySheet", false),
    UI(AdvancedSetupDialog, "CDDMAdvancedSetupDialog", false),
    UI(GetUIInfo, "GetCDDMUIInfo", false),
    UI(DeviceCapabilities, "CDDMDeviceCapabilities", false),
    UI(DevInstall, "CDDMDevInstall", false),
    UI(CrackInfo, "CDDMCrackInfo", false),
    UI(DialogAlloc, "CDDMDialogAlloc", false),
    UI(GetMode, "CDDMGetMode", false),
    UI(EndDialog, "CDDMEndDialog", false),
};
#undef UI

std::wstring InDirectory(std::wstring directory, const wchar_t* name) {
  if (directory.empty()) return L"";
  if (directory.back() != L'\\' && directory.back() != L'/') directory += L'\\';
  return directory + name;
}

bool Exists(const std::wstring& path) {
  return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The caller's directory when it holds the module, then the application's
// directory and System32. LoadLibraryExW with search flags never looks in
// the current directory. Without the flags each place is tried by full
// path, which keeps the current directory out as well.
HMODULE LoadFrom(const std::wstring& directory, const wchar_t* name, SearchMode mode,
                 DWORD* error) {
  // Given a full path, these flags make the loader look for the module's own dependencies in its
  // directory and System32. The altered search path likewise starts that search at the module's
  // directory.
  const DWORD by_path = mode == SearchMode::kSearchFlags
                            ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                            : LOAD_WITH_ALTERED_SEARCH_PATH;
  const std::wstring beside_caller = InDirectory(directory, name);
  // A module beside the caller that exists but fails to load does not end the search; the places
  // below are still tried.
  if (Exists(beside_caller)) {
    HMODULE module = LoadLibraryExW(beside_caller.c_str(), nullptr, by_path);
    if (module != nullptr) return module;
  }
  // Here the loader gets the bare name and is confined to the application directory and System32,
  // and its error is the one reported.
  if (mode == SearchMode::kSearchFlags) {
    HMODULE module = LoadLibraryExW(
        name, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) *error = GetLastError();
    return module;
  }
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  // The executable's directory, then System32; a system path that failed or did not fit becomes
  // empty and is skipped.
  const std::wstring places[] = {
      InDirectory(ModuleDirectory(nullptr), name),
      length != 0 && length < MAX_PATH ? InDirectory(std::wstring(system, length), name) : L""};
  *error = ERROR_MOD_NOT_FOUND;
  for (const std::wstring& path : places) {
    if (!Exists(path)) continue;
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module != nullptr) return module;
    *error = GetLastError();
  }
  return nullptr;
}

// Fills `operations` from the module's exports; the first missing required
// one, or null.
const char* TakeExports(HMODULE module, const ExportEntry* table, size_t count,
                        void* operations) {
  // Optional exports that are not found are still copied, as null, so each pass writes every
  // member it reaches.
  for (size_t i = 0; i < count; ++i) {
    const ExportEntry& entry = table[i];
    FARPROC address = GetProcAddress(module, entry.name);
    // Returning here leaves the later members unwritten; Bind then releases, which resets the
    // whole structure.
    if (address == nullptr && entry.required) return entry.name;
    // Writes the FARPROC bytes into whichever function-pointer member sits at the entry's offset.
    std::memcpy(static_cast<char*>(operations) + entry.offset, &address, sizeof address);
  }
  return nullptr;
}

}  // namespace

std::wstring Result::Describe() const {
  switch (status) {
    case Status::kBound:
      return L"bound";
    case Status::kMissingModule:
      return module + L" cannot be loaded (error " + std::to_wstring(error) + L")";
    case Status::kMissingExport:
      // Widens the export name one char at a time, which keeps ASCII names unchanged.
      return module + L" lacks " + std::wstring(export_name.begin(), export_name.end());
  }
  return L"";
}

CoreBinding::~CoreBinding() { Release(); }

void CoreBinding::Release() {
  // The UI module is freed before the core, the reverse of the order Bind loads them in.
  if (ui_module_ != nullptr) FreeLibrary(ui_module_);
  if (core_module_ != nullptr) FreeLibrary(core_module_);
  ui_module_ = core_module_ = nullptr;
  // Resetting the structures leaves no pointer into a freed module.
  core_ = CoreOperations();
  ui_ = UiOperations();
}

SearchMode DefaultSearchMode() {
  // The search flags came with AddDllDirectory (Windows 8, and Windows 7
  // with its loader update); systems without it refuse them.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  // The presence of the AddDllDirectory export is taken as support for the search flags.
  return kernel != nullptr && GetProcAddress(kernel, "AddDllDirectory") != nullptr
             ? SearchMode::kSearchFlags
             : SearchMode::kFullPaths;
}

Result CoreBinding::Bind(const std::wstring& directory, const ModuleNames& names,
                         SearchMode mode) {
  // Freeing any earlier binding first means a failed Bind leaves nothing loaded, even if something
  // had been bound before.
  Release();
  Result result;
  const struct {
    const wchar_t* name;
    HMODULE* module;
    const ExportEntry* table;
    size_t count;
    void* operations;
  } modules[] = {
      {names.core, &core_module_, kCoreExports, std::size(kCoreExports), &core_},
      {names.ui, &ui_module_, kUiExports, std::size(kUiExports), &ui_},
  };
  // Core first: when the UI module then fails, the core already loaded is freed by the release
  // after the loop.
  for (const auto& m : modules) {
    *m.module = LoadFrom(directory, m.name, mode, &result.error);
    if (*m.module == nullptr) {
      result.status = Status::kMissingModule;
      result.module = m.name;
      break;
    }
    const char* missing = TakeExports(*m.module, m.table, m.count, m.operations);
    if (missing != nullptr) {
      result.status = Status::kMissingExport;
      result.module = m.name;
      result.export_name = missing;
      break;
    }
  }
  if (!result) Release();
  return result;
}

std::wstring ModuleDirectory(HMODULE module) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  // A length of MAX_PATH means the name was cut, so an empty directory is returned rather than a
  // wrong one.
  if (length == 0 || length >= MAX_PATH) return L"";
  std::wstring directory(path, length);
  // Both separators are accepted; a name with neither yields an empty directory.
  const size_t slash = directory.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"" : directory.substr(0, slash);
}

}  // namespace core_binding
