// Printers, drivers, port monitors and print processors, through the
// spooler's functions.
#include <windows.h>
#include <winspool.h>

#include <memory>
#include <string>
#include <vector>

#include "deleters.h"

namespace uninstall {

#if defined(_WIN64)
// Each entry holds the name passed to the spooler functions (null meaning the running environment)
// and the key name under Print\Environments. The environments are handled in this order.
const Environment kEnvironments[3] = {{nullptr, "Windows x64"},
                                      {"Windows NT x86", "Windows NT x86"},
                                      {"Windows 4.0", "Windows 4.0"}};
#else
// On 32-bit builds the first two entries both name x86, so that environment is handled twice.
const Environment kEnvironments[3] = {{nullptr, "Windows NT x86"},
                                      {"Windows NT x86", "Windows NT x86"},
                                      {"Windows 4.0", "Windows 4.0"}};
#endif

namespace {

// Opens a printer with the given access and closes it when destroyed. get() is null when the open
// failed.
class OpenedPrinter {
 public:
  OpenedPrinter(const std::string& name, ACCESS_MASK access) {
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, access};
    if (!OpenPrinterA(const_cast<char*>(name.c_str()), &h_, &defaults)) h_ = nullptr;
  }
  ~OpenedPrinter() {
    if (h_ != nullptr) ClosePrinter(h_);
  }
  OpenedPrinter(const OpenedPrinter&) = delete;
  OpenedPrinter& operator=(const OpenedPrinter&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

// A spooler enumeration or query into a buffer of the size the first call
// asks for.
template <typename Call>
std::unique_ptr<BYTE[]> Query(Call call, DWORD* count = nullptr) {
  // The first call, with no buffer, learns the size needed. When nothing is needed, any error
  // other than ERROR_INSUFFICIENT_BUFFER gives null. An empty result instead gives count 0 and a
  // one-byte buffer, so callers can tell empty from failed.
  DWORD needed = 0, returned = 0;
  const BOOL empty = call(nullptr, 0, &needed, &returned);
  if (needed == 0) {
    if (!empty && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return nullptr;
    if (count != nullptr) *count = 0;
    return std::make_unique<BYTE[]>(1);
  }
  auto buffer = std::make_unique<BYTE[]>(needed);
  // The second call can still fail, for example if the list grew in between, and then null is
  // returned.
  if (!call(buffer.get(), needed, &needed, &returned)) return nullptr;
  if (count != nullptr) *count = returned;
  return buffer;
}

std::string Text(const char* text) { return text != nullptr ? text : ""; }

// A printer data text of at most kMaxText bytes; empty when absent, not a
// text, or longer than the printer record keeps (cut short, it would name
// something else).
std::string PrinterText(HANDLE printer, const char* value) {
  // size reports the value's full length. A value longer than the buffer is therefore refused by
  // the size check, not cut.
  char data[kMaxText + 1];
  DWORD type = 0, size = 0;
  const DWORD rc = GetPrinterDataA(printer, const_cast<char*>(value), &type,
                                   reinterpret_cast<BYTE*>(data), sizeof data, &size);
  if (rc != ERROR_SUCCESS || size > sizeof data || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return {};
  }
  // strnlen stops at the terminator, or at size when there is none.
  return std::string(data, strnlen(data, size));
}

bool HasPrinterData(HANDLE printer, const char* value) {
  DWORD type = 0, size = 0;
  const DWORD rc = GetPrinterDataA(printer, const_cast<char*>(value), &type, nullptr, 0, &size);
  // ERROR_MORE_DATA for a zero-length buffer still shows that the value exists.
  return rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA;
}

std::string ComputerName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  GetComputerNameA(name, &size);
  return name;
}

std::string ServerOf(const char* server) {
  std::string name = Text(server);
  while (!name.empty() && name.front() == '\\') name.erase(0, 1);
  return name;
}

void CancelJobs(HANDLE printer) {
  DWORD count = 0;
  auto jobs = Query(
      [printer](BYTE* b, DWORD n, DWORD* need, DWORD* got) {
        // Lists up to 100 jobs from the first. Each is cancelled and then deleted, and the results
        // are not checked.
        return EnumJobsA(printer, 0, 100, 1, b, n, need, got);
      },
      &count);
  if (jobs == nullptr) return;
  const auto* info = reinterpret_cast<const JOB_INFO_1A*>(jobs.get());
  for (DWORD i = 0; i < count; ++i) {
    SetJobA(printer, info[i].JobId, 0, nullptr, JOB_CONTROL_CANCEL);
    SetJobA(printer, info[i].JobId, 0, nullptr, JOB_CONTROL_DELETE);
  }
}

// The class key a printer registered under HKEY_CLASSES_ROOT. An empty id
// would name the root itself and a backslash a key of another owner, so
// such ids are left alone.
void DeleteUniqueIdKey(HANDLE printer) {
  char id[32];
  DWORD type = 0, size = 0;
  // An id of more than 32 bytes fails the size check and is left alone.
  if (GetPrinterDataA(printer, const_cast<char*>("UniqueID"), &type, reinterpret_cast<BYTE*>(id),
                      sizeof id, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || size > sizeof id) {
    return;
  }
  const std::string key(id, strnlen(id, size));
  if (key.empty() || key.find('\\') != std::string::npos) return;
  RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
  RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
}

// Deletes per-user values named after the printer in each listed HKCU key, skipping keys that
// cannot be opened.
void DeleteUserValues(const std::string& name) {
  static const char* const kKeys[] = {
      "Printers\\DevModes2",
      "Printers\\Settings",
      "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices",
      "Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts",
  };
  for (const char* path : kKeys) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueA(key, name.c_str());
      RegCloseKey(key);
    }
  }
}

// The path is relative to HKLM, and the whole subtree goes.
void DeletePrinterKey(const std::string& path) { RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str()); }

}  // namespace

// Returns false only when enumeration fails, in which case printers is left unchanged. Otherwise
// the list is replaced.
bool EnumeratePrinters(std::vector<Printer>* printers) {
  DWORD count = 0;
  auto list = Query(
      [](BYTE* b, DWORD n, DWORD* need, DWORD* got) {
        return EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, b, n,
                             need, got);
      },
      &count);
  if (list == nullptr) return false;
  char device[512] = {};
  GetProfileStringA("windows", "device", "", device, sizeof device);
  std::string default_name(device);
  // The [windows] device entry is "name,driver,port", and the text before the first comma is the
  // default printer's name.
  default_name = default_name.substr(0, default_name.find(','));
  const std::string computer = ComputerName();

  printers->clear();
  const auto* info = reinterpret_cast<const PRINTER_INFO_4A*>(list.get());
  for (DWORD i = 0; i < count; ++i) {
    Printer p;
    p.name = Text(info[i].pPrinterName);
    // Empty names and names longer than kMaxText are left out of the list.
    if (p.name.empty() || p.name.size() > kMaxText) continue;
    p.server = ServerOf(info[i].pServerName);
    // Opened only to read data. A printer that cannot be opened stays in the list with just its
    // name, server and default flag.
    OpenedPrinter printer(p.name, PRINTER_ACCESS_USE);
    if (printer.get() != nullptr) {
      p.package = HasPrinterData(printer.get(), "MorexDriver03");
      p.alias_target = PrinterText(printer.get(), "VeilPrinter");
      auto level2 = Query([&printer](BYTE* b, DWORD n, DWORD* need, DWORD*) {
        return GetPrinterA(printer.get(), 2, b, n, need);
      });
      if (level2 != nullptr) {
        const auto* pi = reinterpret_cast<const PRINTER_INFO_2A*>(level2.get());
        p.driver = Text(pi->pDriverName);
        p.is_default = (pi->Attributes & PRINTER_ATTRIBUTE_DEFAULT) != 0;
        const std::string server = ServerOf(pi->pServerName);
        // A non-empty server from level 2 replaces the one from level 4.
        if (!server.empty()) p.server = server;
      }
    }
    if (!default_name.empty() && EqualNoCase(default_name, p.name)) p.is_default = true;
    // The local computer's own name is cleared, so the printer is treated as local: it is deleted
    // rather than disconnected.
    if (EqualNoCase(p.server, computer)) p.server.clear();
    printers->push_back(p);
  }
  return true;
}

// Sets the default attribute through level 2 and writes "name,winspool,port" to the [windows]
// device entry. It then broadcasts WM_WININICHANGE with a 1 s timeout. Only the result of the
// profile write is returned.
bool MakeDefaultPrinter(const std::string& name) {
  OpenedPrinter printer(name, PRINTER_ALL_ACCESS);
  if (printer.get() == nullptr) return false;
  auto level2 = Query([&printer](BYTE* b, DWORD n, DWORD* need, DWORD*) {
    return GetPrinterA(printer.get(), 2, b, n, need);
  });
  if (level2 == nullptr) return false;
  auto* info = reinterpret_cast<PRINTER_INFO_2A*>(level2.get());
  info->Attributes |= PRINTER_ATTRIBUTE_DEFAULT;
  SetPrinterA(printer.get(), 2, level2.get(), 0);
  const std::string device = name + ",winspool," + Text(info->pPortName);
  const bool written = WriteProfileStringA("windows", "device", device.c_str()) != FALSE;
  SendMessageTimeoutA(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("windows"),
                      SMTO_NORMAL, 1000, nullptr);
  return written;
}

void RemovePrinters(std::vector<Printer>* printers, const UsbStrings& usb, Host* host) {
  bool default_removed = false;
  for (Printer& p : *printers) {
    if (!p.selected || p.excluded || p.removed) continue;
    if (p.server.empty()) {
      OpenedPrinter printer(p.name, PRINTER_ALL_ACCESS);
      if (printer.get() == nullptr) {
        p.removed = true;  // gone already, or not ours to open
        continue;
      }
      // Done while the handle is open, before the printer is deleted.
      CancelJobs(printer.get());
      DeleteUniqueIdKey(printer.get());
      if (DeletePrinter(printer.get())) {
        p.removed = true;
        default_removed = default_removed || p.is_default;
        // The log's device is the package's USB printer: it goes with a
        // package printer that went, not with another product's printer or
        // with one that failed to go and so still uses it.
        if (usb.present && p.package) RemoveUsbDevice(usb);
      }
      // Runs whether or not DeletePrinter succeeded.
      DeleteUserValues(p.name);
    } else if (DeletePrinterConnectionA(const_cast<char*>(p.name.c_str()))) {
      p.removed = true;
      default_removed = default_removed || p.is_default;
    }
  }
  if (!default_removed) return;
  // The chosen printer is made default, and each entry's is_default is updated by exact name
  // match. An empty choice only shows a warning.
  const std::string last = NextDefaultPrinter(*printers);
  if (last.empty()) {
    host->Show(kMsgDefaultGoneNoPrinter, MB_OK | MB_ICONWARNING);
  } else {
    MakeDefaultPrinter(last);
    for (Printer& p : *printers) p.is_default = p.name == last;
    host->Show(kMsgNewDefaultPrinter, MB_OK | MB_ICONINFORMATION, last);
  }
}

void RemoveDrivers(const Environment& env, const std::vector<Printer>& printers,
                   RemovalPlan* plan) {
  DWORD count = 0;
  auto list = Query(
      [&env](BYTE* b, DWORD n, DWORD* need, DWORD* got) {
        return EnumPrinterDriversA(nullptr, const_cast<char*>(env.name), 2, b, n, need, got);
      },
      &count);
  if (list == nullptr) return;

  // Copied, so adding and subtracting here leave the plan's own driver list unchanged.
  ItemList candidates = plan->items.list(kDrivers);
  ItemList in_use;  // drivers of printers that are still installed
  for (const Printer& p : printers) {
    if (!p.removed) in_use.Add(p.driver);
  }
  for (const Printer& p : printers) {
    // Drivers of printers removed in this run join the candidates.
    if (p.removed && p.selected && !p.excluded) candidates.Add(p.driver);
  }
  const auto* info = reinterpret_cast<const DRIVER_INFO_2A*>(list.get());
  if (plan->run_alias_tool) {
    for (DWORD i = 0; i < count; ++i) {
      const std::string name = Text(info[i].pName);
      // When the alias tool ran, a "(PSCRIPT)" driver becomes a candidate if no printer of the
      // same name can be opened.
      if (name.find("(PSCRIPT)") == std::string::npos) continue;
      OpenedPrinter printer(name, PRINTER_ACCESS_USE);
      if (printer.get() == nullptr) candidates.Add(name);
    }
  }
  // A driver that an installed printer still uses stays, wherever the
  // candidate came from: deleting it would leave that printer broken.
  candidates.Subtract(in_use);

  for (DWORD i = 0; i < count; ++i) {
    const std::string name = Text(info[i].pName);
    if (name.empty() || !candidates.Contains(name)) continue;
    DeletePrinterDriverA(nullptr, const_cast<char*>(env.name), const_cast<char*>(name.c_str()));
    // Each driver passed to deletion queues keys for Version-0 to Version-3, whatever the deletion
    // result, for example "...\Environments\Windows x64\Drivers\Version-3\<name>". They go into
    // the plan's registry list, which removal step 15 deletes.
    for (int version = 0; version <= 3; ++version) {
      plan->items.list(kRegistryKeys)
          .Add(RegistryItem("HKLM",
                            std::string("SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\") +
                                env.registry_name + "\\Drivers\\Version-" +
                                std::to_string(version) + "\\" + name,
                            "", false));
    }
  }
}

void RemoveMonitors(const Environment& env, const ItemList& monitors) {
  for (const std::string& name : monitors.items()) {
    // An empty name or one with a backslash would name the Monitors key
    // itself or a key below another monitor.
    if (name.empty() || name.find('\\') != std::string::npos) continue;
    // The key is removed whatever DeleteMonitorA returns.
    DeleteMonitorA(nullptr, const_cast<char*>(env.name), const_cast<char*>(name.c_str()));
    DeletePrinterKey("System\\CurrentControlSet\\control\\Print\\Monitors\\" + name);
  }
}

void RemovePrintProcessors(const Environment& env, const ItemList& processors) {
  DWORD count = 0;
  auto list = Query(
      [&env](BYTE* b, DWORD n, DWORD* need, DWORD* got) {
        return EnumPrintProcessorsA(nullptr, const_cast<char*>(env.name), 1, b, n, need, got);
      },
      &count);
  if (list == nullptr) return;
  const auto* info = reinterpret_cast<const PRINTPROCESSOR_INFO_1A*>(list.get());
  // Only processors that are both installed and listed in the plan are handled, matching the
  // plan's list as ItemList::Contains does.
  for (DWORD i = 0; i < count; ++i) {
    const std::string name = Text(info[i].pName);
    if (name.empty() || name.find('\\') != std::string::npos || !processors.Contains(name)) {
      continue;
    }
    // Printers that use it are switched to the system's processor first; a
    // printer that cannot be switched keeps it installed.
    bool in_use = false;
    DWORD printer_count = 0;
    auto local = Query(
        [](BYTE* b, DWORD n, DWORD* need, DWORD* got) {
          return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, b, n, need, got);
        },
        &printer_count);
    if (local == nullptr) continue;  // the users are unknown: keep it
    const auto* pi = reinterpret_cast<const PRINTER_INFO_2A*>(local.get());
    for (DWORD k = 0; k < printer_count; ++k) {
      // Each local printer whose processor name matches, ignoring case, is switched to WinPrint
      // with RAW data.
      if (!EqualNoCase(Text(pi[k].pPrintProcessor), name)) continue;
      OpenedPrinter printer(Text(pi[k].pPrinterName), PRINTER_ALL_ACCESS);
      auto level2 = printer.get() == nullptr
                        ? nullptr
                        : Query([&printer](BYTE* b, DWORD n, DWORD* need, DWORD*) {
                            return GetPrinterA(printer.get(), 2, b, n, need);
                          });
      bool switched = false;
      if (level2 != nullptr) {
        auto* info2 = reinterpret_cast<PRINTER_INFO_2A*>(level2.get());
        info2->pPrintProcessor = const_cast<char*>("WinPrint");
        info2->pDatatype = const_cast<char*>("RAW");
        switched = SetPrinterA(printer.get(), 2, level2.get(), 0) != FALSE;
      }
      // A single printer that could not be switched keeps the processor.
      in_use = in_use || !switched;
    }
    if (in_use) continue;
    DeletePrintProcessorA(nullptr, const_cast<char*>(env.name), const_cast<char*>(name.c_str()));
    // The key is removed only after DeletePrintProcessorA has been called for the processor.
    DeletePrinterKey(std::string("System\\CurrentControlSet\\control\\Print\\Environments\\") +
                     env.registry_name + "\\Print Processors\\" + name);
  }
}

}  // namespace uninstall
