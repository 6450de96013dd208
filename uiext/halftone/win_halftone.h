// The halftone code's modules and registry key on Windows: string tables
// of the extension and the UI core, the printer driver directory, the
// core's CDDM.INI, the resources of the model module, and the threshold
// tables' key under HKEY_LOCAL_MACHINE.
#pragma once

#include <windows.h>

#include <string>

#include "halftone_tables.h"

namespace halftone {

class WinModuleResources final : public ModuleResources {
 public:
  // `core_ini` is handed to the profile functions as it is (a bare name is
  // looked for in the Windows directory).
  WinModuleResources(HMODULE extension, HMODULE ui_core, HMODULE model,
                     std::string driver_directory, std::string core_ini = "CDDM.INI")
      : extension_(extension), ui_core_(ui_core), model_(model),
        driver_directory_(std::move(driver_directory)), core_ini_(std::move(core_ini)) {}

  bool ExtensionString(uint32_t id, std::string* text) override;
  bool UiCoreString(uint32_t id, std::string* text) override;
  bool DriverFileExists(const std::string& name) override;
  std::vector<std::string> CoreIniSection(const std::string& section) override;
  bool ModelResource(const std::string& type, const std::string& name,
                     std::vector<uint8_t>* bytes) override;

 private:
  HMODULE extension_;
  HMODULE ui_core_;
  HMODULE model_;
  std::string driver_directory_;
  std::string core_ini_;
};

// HKLM "Software\TARVIN MOREX\RIPENG03\ThresholdLUTs", created or opened
// with full access on Open and closed with the object.
class WinThresholdTables final : public TableStore {
 public:
  static constexpr const char* kKeyPath = "Software\\TARVIN MOREX\\RIPENG03\\ThresholdLUTs";

  WinThresholdTables() = default;
  ~WinThresholdTables() override;
  WinThresholdTables(const WinThresholdTables&) = delete;
  WinThresholdTables& operator=(const WinThresholdTables&) = delete;

  bool Open() override;
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) override;

 private:
  HKEY key_ = nullptr;
};

}  // namespace halftone
