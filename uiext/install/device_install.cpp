/*
 * Runs the queue set-up over an InstallWorld. RunDeviceInstall first looks at the printer-data
 * marker DDMDevInstall when a printer handle exists. While the marker is unset, it runs the
 * one-time steps: print processor and datatype, AppHacks, whole-job spooling, EAIDCDisable and the
 * pending-delete step. With a handle it always copies the INI file and then sets the marker.
 * Without regard to the handle it then copies the print-path values, the colour profiles and the
 * uninstall entry. Each step returns early on a failed lookup and leaves the later steps to run.
 */
#include "device_install.h"

#include <cctype>
#include <cstdio>

#include "pending_renames.h"
#include "queue_rules.h"

namespace install {
namespace {

// The kind passed to KeyNumber: 0 reads a flag and 1 reads a number, both into a 32-bit value.
constexpr uint32_t kKindFlag = 0;
constexpr uint32_t kKindNumber = 1;

// Compares byte by byte through tolower; the casts to unsigned char keep high-bit characters
// defined.
bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool FlagOn(InstallWorld& world, const char* key, uint32_t kind) {
  // A missing key and a key set to 0 are both off.
  const std::optional<uint32_t> value = world.KeyNumber(key, kind, 0);
  return value && *value != 0;
}

void SpoolWholeJobsStep(InstallWorld& world) {
  if (!FlagOn(world, "StartPrintingAfterLastPageSpooled", kKindNumber)) return;
  std::optional<QueueFields> queue = world.GetQueue();
  if (!queue) return;
  // The full fields are read, only the attributes are changed, and the rest is written back as it
  // was read.
  queue->attributes = SpoolWholeJobs(queue->attributes);
  world.SetQueue(*queue);
}

void CopyIniFile(InstallWorld& world, const std::optional<std::string>& driver_directory) {
  if (!driver_directory || !FlagOn(world, "CopySUINI", kKindFlag)) return;
  const std::string source = *driver_directory + "\\UIEXTN03.ini";
  if (!world.FileExists(source)) return;
  // An INI file already in the Windows directory is kept.
  world.CopyNoOverwrite(source, world.WindowsDirectory() + "\\UIEXTN03.ini");
}

void CopyColourProfiles(InstallWorld& world, const std::optional<std::string>& driver_directory) {
  if (!FlagOn(world, "CopyICMFiles", kKindFlag)) return;
  const std::string color = world.SystemDirectory() + "\\spool\\drivers\\color";
  // Keys are read in turn from ICMFILE0, and the loop stops at the first missing one or after 256
  // keys.
  for (int n = 0; n < kMaxIcmFiles; ++n) {
    char key[32];
    std::snprintf(key, sizeof key, "ICMFILE%d", n);
    const std::optional<std::string> name = world.KeyText(key);
    if (!name) return;
    // A name that could leave the two directories is skipped, not followed.
    if (!driver_directory || !IsPlainFileName(*name)) continue;
    const std::string source = *driver_directory + "\\" + *name;
    if (!world.FileExists(source)) continue;
    // The colour directory is created only once a file is actually about to be copied into it.
    world.EnsureDirectory(color);
    world.CopyNoOverwrite(source, color + "\\" + *name);
  }
}

void UninstallEntryStep(InstallWorld& world) {
  // The entry is written only when the removal program is present in the system directory.
  if (!world.FileExists(world.SystemDirectory() + "\\RMVDRV03.EXE")) return;
  const std::string driver = world.DriverName();
  if (!AllowsUninstallEntry(driver)) return;
  world.WriteUninstallEntry(driver, driver, UninstallCommand(driver));
}

}  // namespace

void SetPrintProcessorAndDatatype(InstallWorld& world) {
  const std::string processor = world.ModelEntry("PrintProcessor");
  if (NamesOwnPrintProcessor(processor)) {
    world.SetPrinterText("OrgPrintProcessor", processor);
    bool registered = false;
    if (const auto installed = world.PrintProcessors()) {
      // Installed processors are matched without regard to case.
      for (const std::string& name : *installed) registered = registered || EqualsIgnoringCase(name, processor);
    }
    // The processor's DLL is named after it in the driver directory, so the
    // name must not climb out of it.
    const bool usable =
        registered || (IsPlainFileName(processor) && world.RegisterPrintProcessor(processor + ".dll", processor));
    // Because of the `||`, registration is attempted only for a name that is not already
    // installed. Even a usable processor replaces the queue's processor only when
    // ShouldSwitchPrintProcessor agrees.
    if (usable) {
      std::optional<QueueFields> queue = world.GetQueue();
      if (queue && ShouldSwitchPrintProcessor(processor, queue->print_processor)) {
        queue->print_processor = processor;
        world.SetQueue(*queue);
      }
    }
  }
  // This runs whether or not the processor step did. It reads the queue again, so it sees a
  // processor written just before.
  const std::string datatype = world.ModelEntry("DataType");
  if (!datatype.empty()) {
    std::optional<QueueFields> queue = world.GetQueue();
    if (queue && ShouldSetDatatype(datatype, queue->print_processor)) {
      queue->datatype = datatype;
      world.SetQueue(*queue);
    }
  }
}

void DefusePackageDeletes(InstallWorld& world) {
  const std::optional<UninstallLogSections> log =
      world.ReadUninstallLog(world.SystemDirectory() + "\\Rmlog_03.unm");
  if (!log) return;
  std::optional<RegistryValue> value = world.ReadPendingRenames();
  // With no pending renames value, or an empty one, there is nothing to defuse.
  if (!value || value->bytes.empty()) return;
  std::vector<std::u16string> names;
  // Names are widened so they compare with the UTF-16 entries of the registry value.
  for (const std::string& name : PackageFileNames(log->files, log->first_monitor, log->first_processor)) {
    names.push_back(world.Widen(name));
  }
  // The value is written back only when DefusePendingDeletes reports true.
  if (DefusePendingDeletes(value->bytes.data(), value->bytes.size(), names)) {
    world.WritePendingRenames(*value);
  }
}

void RunDeviceInstall(InstallWorld& world) {
  const std::optional<std::string> driver_directory = world.DriverVersionDirectory();
  if (world.HasPrinterHandle()) {
    const std::optional<RegistryValue> marker = world.ReadPrinterData("DDMDevInstall");
    // The marker is judged from its stored type, byte count and bytes.
    const bool installed = marker && InstallMarkerSet(marker->type, uint32_t(marker->bytes.size()),
                                                      marker->bytes.data());
    if (!installed) {
      SetPrintProcessorAndDatatype(world);
      if (FlagOn(world, "AppHacksInCDD", kKindFlag)) world.SetPrinterText("AppHacks", world.DataFilePath());
      SpoolWholeJobsStep(world);
      if (const auto value = world.KeyNumber("EAIDCDisable", kKindNumber, 0)) {
        world.SetPrinterDword("EAIDCDisable", *value);
      }
      DefusePackageDeletes(world);
    }
    CopyIniFile(world, driver_directory);
    // Set on every run that has a handle, so later runs skip the one-time steps.
    world.SetPrinterDword("DDMDevInstall", 1);
  }
  const struct {
    const char* key;
    uint32_t preset;
  } kPrintPathValues[] = {{"YlmPJL", 1}, {"YlmCancelAtRecordBreak", 1}, {"YJSWriteMode", 0}};
  for (const auto& v : kPrintPathValues) {
    if (const auto value = world.KeyNumber(v.key, kKindNumber, v.preset)) world.SetPrinterDword(v.key, *value);
  }
  // This and the uninstall entry run even when there is no printer handle.
  CopyColourProfiles(world, driver_directory);
  UninstallEntryStep(world);
}

}  // namespace install
