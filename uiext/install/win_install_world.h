// The install world on Windows: the queue through the spooler functions of
// SPLHLP03, the core's key lookup of DDMCORE03, the model file through the
// profile functions, files, and the registry (PendingFileRenameOperations
// through the W functions so other packages' paths survive unchanged).
#pragma once

#include <windows.h>

#include "ddm_core.h"
#include "device_install.h"

namespace install {

class WinInstallWorld : public InstallWorld {
 public:
  // `block` is the caller's, checked for its signature; `key_lookup` may be
  // null (every key then counts as missing).
  WinInstallWorld(const CDDM_DEVICE_INFO& block, PFN_CDDMGetPrinterKeyValue key_lookup);

  bool HasPrinterHandle() override;
  std::optional<RegistryValue> ReadPrinterData(const char* name) override;
  bool SetPrinterDword(const char* name, uint32_t value) override;
  bool SetPrinterText(const char* name, const std::string& value) override;
  std::optional<QueueFields> GetQueue() override;
  bool SetQueue(const QueueFields& fields) override;
  std::optional<std::vector<std::string>> PrintProcessors() override;
  bool RegisterPrintProcessor(const std::string& file, const std::string& name) override;
  std::optional<uint32_t> KeyNumber(const char* key, uint32_t kind, uint32_t preset) override;
  std::optional<std::string> KeyText(const std::string& key) override;
  std::string ModelEntry(const char* entry) override;
  std::string DataFilePath() override;
  std::string DriverName() override;
  std::optional<std::string> DriverVersionDirectory() override;
  std::string WindowsDirectory() override;
  std::string SystemDirectory() override;
  bool FileExists(const std::string& path) override;
  void EnsureDirectory(const std::string& path) override;
  bool CopyNoOverwrite(const std::string& from, const std::string& to) override;
  std::optional<UninstallLogSections> ReadUninstallLog(const std::string& path) override;
  std::optional<RegistryValue> ReadPendingRenames() override;
  bool WritePendingRenames(const RegistryValue& value) override;
  std::u16string Widen(const std::string& text) override;
  bool WriteUninstallEntry(const std::string& key, const std::string& display_name,
                           const std::string& command) override;

 private:
  CDDM_DEVICE_INFO block_;
  PFN_CDDMGetPrinterKeyValue key_lookup_;
};

// VendorSetup's step: every local queue named `printer_name` (any case)
// whose driver's data file says "StartPrintingAfterLastPageSpooled" is
// non-zero gets the queued bit; the direct bit stays as it is.
void ApplySpoolWholeJobs(const char* printer_name);

}  // namespace install
