// One deleter per kind of item of the removal plan, each acting through the
// Windows functions on this machine. Errors of single delete calls are
// ignored: the next item is tried.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "entry_fields.h"
#include "host.h"
#include "places.h"
#include "removal_plan.h"

namespace uninstall {

// --- the spooler service and the package's other programs ---

// Asks the "Spooler" service to stop and waits up to `wait_ms` until it has.
bool StopSpooler(DWORD wait_ms);
// Starts the "Spooler" service; success also when it already runs.
bool StartSpooler();
// The "RestartSpooler" command line: restart the spooler, delete the RunOnce
// value "tintora7190MF". Returns the exit code.
int RestartSpoolerCommand(Host* host);

bool IsAdministrator();
// Closes the windows of the package's programs and broadcasts "RMVDRVClose03".
void CloseOtherPrograms(HWND self);

// --- printers ---

// Local printers and connections, with their package data (not yet filtered
// by the options). False when the spooler cannot enumerate them.
bool EnumeratePrinters(std::vector<Printer>* printers);

// Removes every selected printer that is not excluded and not removed yet,
// with its jobs, its "UniqueID" class key, its per-user values and, when the
// log names one, the USB device; moves the default to the last printer that
// stays and tells the user.
void RemovePrinters(std::vector<Printer>* printers, const UsbStrings& usb, Host* host);

bool MakeDefaultPrinter(const std::string& name);

// Removes the USB printer device of the log's [Strings]. True when a device
// matched.
bool RemoveUsbDevice(const UsbStrings& usb);

// --- spooler components ---

struct Environment {
  const char* name;           // for the spooler; null: this process's own
  const char* registry_name;  // the key under ...\Print\Environments
};
// This process's environment, "Windows NT x86" and "Windows 4.0".
extern const Environment kEnvironments[3];

// Deletes the plan's drivers and the drivers of removed printers that no
// remaining printer uses, and adds their registry keys to the plan.
void RemoveDrivers(const Environment& env, const std::vector<Printer>& printers,
                   RemovalPlan* plan);
void RemoveMonitors(const Environment& env, const ItemList& monitors);
void RemovePrintProcessors(const Environment& env, const ItemList& processors);

// --- the rest of the system ---

void DeleteServices(const ItemList& services, bool* reboot_needed);
// Calls each hook export before files are deleted. The DLL is loaded by full
// path from the driver directory, else from the uninstaller's folder.
void CallHooks(const ItemList& hooks, const std::string& driver_dir,
               const std::string& program_folder, Host* host);
void RemoveShortcuts(const ItemList& shortcuts);
void DeleteIniEntries(const ItemList& entries, const std::string& windows_dir);
void DeleteLoadRunEntries(const ItemList& entries);
// Deletes the named files from the direct, deep and package directories;
// files in use are deleted at the next restart, which sets `reboot_needed`.
// With `remove_restart_helper`, "YRESTART.EXE" goes too.
void DeleteFiles(const ItemList& files, const Directories& dirs, bool remove_restart_helper,
                 bool* reboot_needed);
// Deletes HKLM "SOFTWARE\TARVIN MOREX\OEM03\ProgramGroups", then every
// entry, children before their parents.
void DeleteRegistryEntries(const ItemList& entries);

// Applies one RegistryKeys entry; false when it is skipped as malformed.
bool DeleteRegistryEntry(std::string_view entry);

}  // namespace uninstall
