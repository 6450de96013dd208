/*
 * Installs and removes a printer driver and its queue through the spooler API, and reads back the
 * configuration file an installed driver names. Install first checks that the needed files are in
 * the source folder and clears any earlier queue and driver through Remove. It then adds the
 * driver, with its files copied from that folder, and adds a local queue for it. Remove deletes
 * the queue through a scoped Printer handle, and deletes the driver only when it is installed and
 * no other queue uses it. Each enumeration asks the spooler twice: once for the buffer size, once
 * for the data.
 */
#include "package_printer.h"

#include <winspool.h>

#include <memory>

namespace installer {

namespace {

// Each character outside ASCII becomes '?', so the error text keeps one byte per character: L"Bü"
// gives "B?".
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Reads GetLastError when it runs, so it must be called straight after the failing spooler call,
// before any other API call can replace the error.
std::string Failure(const char* step, const std::wstring& name) {
  return std::string(step) + " " + Narrow(name) + " failed (error " + std::to_string(GetLastError()) + ")";
}

// A queue handle closed on every path.
class Printer {
 public:
  // A failed open leaves handle_ null; callers test get() rather than catching anything.
  explicit Printer(const std::wstring& name, ACCESS_MASK access = PRINTER_ACCESS_USE) {
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, access};
    if (!OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &handle_, &defaults)) handle_ = nullptr;
  }
  ~Printer() {
    if (handle_ != nullptr) ClosePrinter(handle_);
  }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// Whether a queue other than `printer` uses `driver`. Wine deletes a driver
// that queues still use, which Windows refuses: the installer asks first.
bool DriverInUse(const std::wstring& driver, const std::wstring& printer) {
  DWORD needed = 0, count = 0;
  // This first call only learns the size into needed; zero means there are no local queues, so
  // nothing else can be using the driver.
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  if (needed == 0) return false;
  auto buffer = std::make_unique<BYTE[]>(needed);
  // A failed second enumeration answers true, so Remove keeps the driver rather than deleting one
  // that might still be in use.
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.get(), needed, &needed, &count)) return true;
  const auto* queues = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.get());
  for (DWORD i = 0; i < count; ++i) {
    // The queue being removed is skipped by name, so its own use of the driver does not keep the
    // driver.
    if (queues[i].pDriverName != nullptr && lstrcmpiW(queues[i].pDriverName, driver.c_str()) == 0 &&
        lstrcmpiW(queues[i].pPrinterName, printer.c_str()) != 0) {
      return true;
    }
  }
  return false;
}

bool DriverInstalled(const std::wstring& driver) {
  DWORD needed = 0, count = 0;
  // Same two-call sizing as DriverInUse, but here a failure answers false, which makes Remove skip
  // the driver deletion.
  EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
  if (needed == 0) return false;
  auto buffer = std::make_unique<BYTE[]>(needed);
  if (!EnumPrinterDriversW(nullptr, nullptr, 1, buffer.get(), needed, &needed, &count)) return false;
  const auto* drivers = reinterpret_cast<const DRIVER_INFO_1W*>(buffer.get());
  for (DWORD i = 0; i < count; ++i) {
    if (drivers[i].pName != nullptr && lstrcmpiW(drivers[i].pName, driver.c_str()) == 0) return true;
  }
  return false;
}

}  // namespace

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // Cutting after the last separator keeps it: "C:\bin\app.exe" gives "C:\bin\". With no
  // separator, npos + 1 wraps to zero and the result is empty.
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

bool Install(const PackagePrinter& p, std::string* error) {
  std::wstring folder = p.source_folder.empty() ? ProgramFolder() : p.source_folder;
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  std::wstring driver = folder + p.driver_file, data = folder + p.data_file,
               config = folder + p.config_file;
  // Wine adds a driver whose files are missing and leaves a queue that
  // cannot load them: every file but the graphics driver must be there.
  std::vector<std::wstring> needed = {p.config_file, p.data_file};
  needed.insert(needed.end(), p.dependent_files.begin(), p.dependent_files.end());
  for (const std::wstring& file : needed) {
    if (GetFileAttributesW((folder + file).c_str()) == INVALID_FILE_ATTRIBUTES) {
      *error = Narrow(folder + file) + " is missing";
      return false;
    }
  }
  std::string ignored;
  // Clearing first lets a reinstall replace an existing queue and driver; its error is dropped
  // because there may be nothing to remove.
  Remove(p, &ignored);
  // The dependent files as a list of zero-ended names ending with an empty one.
  std::wstring dependent;
  // Full path and a NUL for each file, then one more NUL to end the list: files a and b give
  // "a\0b\0\0".
  for (const std::wstring& file : p.dependent_files) dependent += folder + file + L'\0';
  dependent += L'\0';

  DRIVER_INFO_3W info = {};
  info.cVersion = 3;
  info.pName = const_cast<wchar_t*>(p.driver_name.c_str());
  info.pDriverPath = driver.data();
  info.pDataFile = data.data();
  info.pConfigFile = config.data();
  info.pDependentFiles = dependent.data();
  info.pDefaultDataType = const_cast<wchar_t*>(p.datatype.c_str());
  if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&info),
                           APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY)) {
    *error = Failure("AddPrinterDriverExW", p.driver_name);
    return false;
  }

  PRINTER_INFO_2W queue = {};
  queue.pPrinterName = const_cast<wchar_t*>(p.printer_name.c_str());
  queue.pPortName = const_cast<wchar_t*>(p.port.c_str());
  queue.pDriverName = const_cast<wchar_t*>(p.driver_name.c_str());
  queue.pPrintProcessor = const_cast<wchar_t*>(p.print_processor.c_str());
  queue.pDatatype = const_cast<wchar_t*>(p.datatype.c_str());
  queue.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&queue));
  if (added == nullptr) {
    *error = Failure("AddPrinterW", p.printer_name);
    return false;
  }
  // The returned handle is not needed, only the queue's creation, so it is closed at once.
  ClosePrinter(added);
  return true;
}

bool Remove(const PackagePrinter& p, std::string* error) {
  bool ok = true;
  {
    Printer queue(p.printer_name, PRINTER_ALL_ACCESS);
    // A queue that cannot be opened is treated as absent, not as a failure.
    if (queue.get() != nullptr && !DeletePrinter(queue.get())) {
      *error = Failure("DeletePrinter", p.printer_name);
      ok = false;
    }
  }
  // Wine refuses DeletePrinterDriverExW's file flags: the files stay.
  if (!DriverInstalled(p.driver_name) || DriverInUse(p.driver_name, p.printer_name)) return ok;
  // The driver deletion is still tried after a queue failure, but "&& ok" keeps the first
  // failure's message in error.
  if (!DeletePrinterDriverW(nullptr, nullptr, const_cast<wchar_t*>(p.driver_name.c_str())) && ok) {
    *error = Failure("DeletePrinterDriverW", p.driver_name);
    ok = false;
  }
  return ok;
}

std::wstring ConfigFilePath(const std::wstring& printer_name) {
  Printer queue(printer_name);
  if (queue.get() == nullptr) return {};
  DWORD needed = 0;
  // Sizing call: needed receives the buffer size, and zero means there is nothing to read.
  GetPrinterDriverW(queue.get(), nullptr, 2, nullptr, 0, &needed);
  if (needed == 0) return {};
  auto buffer = std::make_unique<BYTE[]>(needed);
  if (!GetPrinterDriverW(queue.get(), nullptr, 2, buffer.get(), needed, &needed)) return {};
  const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.get());
  // Empty when the driver names no configuration file.
  return info->pConfigFile != nullptr ? info->pConfigFile : L"";
}

}  // namespace installer
