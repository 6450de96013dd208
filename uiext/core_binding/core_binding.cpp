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

// The caller's directory when it holds the module, then the application's
// directory and System32. LoadLibraryExW with search flags never looks in
// the current directory.
HMODULE LoadFrom(const std::wstring& directory, const wchar_t* name, DWORD* error) {
  if (!directory.empty()) {
    std::wstring path = directory;
    if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
    path += name;
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      HMODULE module = LoadLibraryExW(
          path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
      if (module != nullptr) return module;
    }
  }
  HMODULE module = LoadLibraryExW(
      name, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) *error = GetLastError();
  return module;
}

// Fills `operations` from the module's exports; the first missing required
// one, or null.
const char* TakeExports(HMODULE module, const ExportEntry* table, size_t count,
                        void* operations) {
  for (size_t i = 0; i < count; ++i) {
    const ExportEntry& entry = table[i];
    FARPROC address = GetProcAddress(module, entry.name);
    if (address == nullptr && entry.required) return entry.name;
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
      return module + L" lacks " + std::wstring(export_name.begin(), export_name.end());
  }
  return L"";
}

CoreBinding::~CoreBinding() { Release(); }

void CoreBinding::Release() {
  if (ui_module_ != nullptr) FreeLibrary(ui_module_);
  if (core_module_ != nullptr) FreeLibrary(core_module_);
  ui_module_ = core_module_ = nullptr;
  core_ = CoreOperations();
  ui_ = UiOperations();
}

Result CoreBinding::Bind(const std::wstring& directory, const ModuleNames& names) {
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
  for (const auto& m : modules) {
    *m.module = LoadFrom(directory, m.name, &result.error);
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
  if (length == 0 || length >= MAX_PATH) return L"";
  std::wstring directory(path, length);
  const size_t slash = directory.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"" : directory.substr(0, slash);
}

}  // namespace core_binding
