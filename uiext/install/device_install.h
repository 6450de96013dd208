// The queue set-up of DDMDevInstall and VendorSetup, written once over the
// world it touches so the order of the steps and their failures can be
// tested anywhere. Every step is best effort: a failing call ends that step
// and the next one runs; nothing is reported to the caller. Portable, no
// windows.h; win_install_world.cpp is the Windows side (spooler functions
// from SPLHLP03, the registry, files, the core's key lookup).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace install {

// The PRINTER_INFO_2 fields the set-up reads and changes.
struct QueueFields {
  std::string print_processor;
  std::string datatype;
  uint32_t attributes = 0;
};

// What the uninstall log lists for the package; nullopt from the world when
// the log is missing, unreadable or empty.
struct UninstallLogSections {
  std::string files;            // "011.Files" as GetPrivateProfileSection returns it
  std::string first_monitor;    // first line of "011.Monitors"
  std::string first_processor;  // first line of "011.PrintProcessors"
};

// The registry value as stored: its type and bytes.
struct RegistryValue {
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
};

class InstallWorld {
 public:
  virtual ~InstallWorld() = default;

  // The queue through the device info block's printer handle.
  virtual bool HasPrinterHandle() = 0;
  virtual std::optional<RegistryValue> ReadPrinterData(const char* name) = 0;
  virtual bool SetPrinterDword(const char* name, uint32_t value) = 0;
  virtual bool SetPrinterText(const char* name, const std::string& value) = 0;
  virtual std::optional<QueueFields> GetQueue() = 0;
  virtual bool SetQueue(const QueueFields& fields) = 0;
  virtual std::optional<std::vector<std::string>> PrintProcessors() = 0;
  virtual bool RegisterPrintProcessor(const std::string& file, const std::string& name) = 0;

  // The core's key lookup: kind 0 or 1 into a number pre-set to `preset`, or
  // kind 2 text; nullopt when the key is missing.
  virtual std::optional<uint32_t> KeyNumber(const char* key, uint32_t kind, uint32_t preset) = 0;
  virtual std::optional<std::string> KeyText(const std::string& key) = 0;
  // An entry of the driver's section of the model file (empty when absent).
  virtual std::string ModelEntry(const char* entry) = 0;
  virtual std::string DataFilePath() = 0;
  virtual std::string DriverName() = 0;

  // <printer driver directory>\3, the Windows and system directories.
  virtual std::optional<std::string> DriverVersionDirectory() = 0;
  virtual std::string WindowsDirectory() = 0;
  virtual std::string SystemDirectory() = 0;
  virtual bool FileExists(const std::string& path) = 0;
  virtual void EnsureDirectory(const std::string& path) = 0;
  virtual bool CopyNoOverwrite(const std::string& from, const std::string& to) = 0;

  virtual std::optional<UninstallLogSections> ReadUninstallLog(const std::string& path) = 0;
  virtual std::optional<RegistryValue> ReadPendingRenames() = 0;
  virtual bool WritePendingRenames(const RegistryValue& value) = 0;
  // An ANSI name as UTF-16, as the registry's W functions see it.
  virtual std::u16string Widen(const std::string& text) = 0;

  // Deletes and recreates Uninstall\<key> with exactly these two values.
  virtual bool WriteUninstallEntry(const std::string& key, const std::string& display_name,
                                   const std::string& command) = 0;
};

// The ICM profile loop stops after this many keys, whatever the core says.
constexpr int kMaxIcmFiles = 256;

// DDMDevInstall's steps in their order.
void RunDeviceInstall(InstallWorld& world);

// The one-time print processor and datatype step (public for the tests).
void SetPrintProcessorAndDatatype(InstallWorld& world);

// The pending-delete step: defuses the package's reboot-time deletes.
void DefusePackageDeletes(InstallWorld& world);

}  // namespace install
