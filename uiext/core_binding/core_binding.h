// Binds the device-module cores DDMCORE03 and DDMUIX03 (i386: DDMCORE_U and
// DDMUIX_U) by name at run time and takes their operations (ddm_core.h).
//
// The modules are looked for in the caller's own directory first, then on
// the safe search path: the application's directory and System32, never
// the current directory. A missing module, or a missing export that the
// caller cannot do without, fails the binding and says which one.
#pragma once

#include <windows.h>

#include <string>

#include "ddm_core.h"

namespace core_binding {

struct CoreOperations {
  PFN_CDDMLoadDriver LoadDriver = nullptr;
  PFN_CDDMGetDDMInfo GetDDMInfo = nullptr;
  PFN_CDDMGetPrinterKeyValue GetPrinterKeyValue = nullptr;
  PFN_CDDMLoadString LoadString = nullptr;
  PFN_CDDMGetStdDefaults GetStdDefaults = nullptr;
  PFN_CDDMGetResolutionList GetResolutionList = nullptr;
  PFN_GetPaperSize GetPaperSize = nullptr;
  PFN_CDDMGetPaperArea GetPaperArea = nullptr;
  PFN_CDDMGetPrinterModelIndex GetPrinterModelIndex = nullptr;
  PFN_CDDMEnumerateKeys EnumerateKeys = nullptr;
  PFN_CDDMGetProfile GetProfile = nullptr;
  PFN_CDDMFindProfileSection FindProfileSection = nullptr;
  PFN_CDDMCreateProfileKey CreateProfileKey = nullptr;
  PFN_CDDMProfileSearch ProfileSearch = nullptr;
};

struct UiOperations {
  PFN_CDDMExtDeviceMode ExtDeviceMode = nullptr;
  PFN_CDDMCreatePropertySheet CreatePropertySheet = nullptr;
  PFN_CDDMDestroyPropertySheet DestroyPropertySheet = nullptr;
  PFN_CDDMAdvancedSetupDialog AdvancedSetupDialog = nullptr;
  PFN_GetCDDMUIInfo GetUIInfo = nullptr;
  PFN_CDDMDeviceCapabilities DeviceCapabilities = nullptr;
  PFN_CDDMDevInstall DevInstall = nullptr;
  PFN_CDDMCrackInfo CrackInfo = nullptr;
  PFN_CDDMDialogAlloc DialogAlloc = nullptr;
  PFN_CDDMGetMode GetMode = nullptr;
  PFN_CDDMEndDialog EndDialog = nullptr;
};

// The module names of this build's architecture.
struct ModuleNames {
#ifdef _WIN64
  const wchar_t* core = L"DDMCORE03.DLL";
  const wchar_t* ui = L"DDMUIX03.DLL";
#else
  const wchar_t* core = L"DDMCORE_U.DLL";
  const wchar_t* ui = L"DDMUIX_U.DLL";
#endif
};

enum class Status { kBound, kMissingModule, kMissingExport };

// How the modules are looked for: with LoadLibraryExW's search flags where
// the system has them, else by full path in the same places (older
// systems, NT 4.0 among them, refuse the flags).
enum class SearchMode { kSearchFlags, kFullPaths };
SearchMode DefaultSearchMode();

struct Result {
  Status status = Status::kBound;
  std::wstring module;   // the module that is missing or lacks the export
  std::string export_name;  // the missing export
  DWORD error = 0;       // GetLastError of the failed load
  explicit operator bool() const { return status == Status::kBound; }
  // "DDMUIX03.DLL lacks CDDMExtDeviceMode", for a trace or a message.
  std::wstring Describe() const;
};

// The bound modules; frees them when destroyed.
class CoreBinding {
 public:
  CoreBinding() = default;
  ~CoreBinding();
  CoreBinding(const CoreBinding&) = delete;
  CoreBinding& operator=(const CoreBinding&) = delete;

  // Binds both modules, looking in `directory` first when it is not empty.
  // Required: CDDMLoadDriver and CDDMGetDDMInfo of the core and
  // CDDMExtDeviceMode of the UI core; every other operation is taken when
  // the module has it and stays null otherwise. On failure nothing stays
  // loaded.
  Result Bind(const std::wstring& directory, const ModuleNames& names = ModuleNames(),
              SearchMode mode = DefaultSearchMode());
  void Release();

  const CoreOperations& core() const { return core_; }
  const UiOperations& ui() const { return ui_; }
  HMODULE core_module() const { return core_module_; }
  HMODULE ui_module() const { return ui_module_; }

 private:
  HMODULE core_module_ = nullptr;
  HMODULE ui_module_ = nullptr;
  CoreOperations core_;
  UiOperations ui_;
};

// The directory of a loaded module (its file name cut at the last
// backslash), or empty.
std::wstring ModuleDirectory(HMODULE module);

}  // namespace core_binding
