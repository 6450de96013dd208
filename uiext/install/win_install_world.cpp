/*
 * Carries out the install steps' reads and writes against Windows. The queue-side methods make
 * spooler calls on the printer handle in the device block and look up keys through the core
 * function pointer given at construction. Model entries come from profile reads of the block's
 * data file, and the rest is file, directory and registry work on the machine. Methods that act on
 * the queue use block_.hPrinter as given, and HasPrinterHandle lets a caller tell whether there is
 * one. Failures come back as an empty optional, false or an empty string. ApplySpoolWholeJobs
 * stands apart: it finds a local queue by name and adds its queued bit when the driver's data file
 * asks for it.
 */
#include "win_install_world.h"

#include <winspool.h>

#include <memory>

#include "queue_rules.h"

namespace install {
namespace {


// Null becomes "", so string fields of spooler structures that may be null read as empty.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

// PRINTER_INFO_2 of the handle, first call for the size, second for the data.
std::unique_ptr<BYTE[]> FetchPrinterInfo2(HANDLE printer) {
  // A needed size smaller than the structure means the sizing call failed. The returned buffer
  // owns the strings that the structure points into, so callers must keep it alive while they use
  // those fields.
  DWORD needed = 0;
  GetPrinterA(printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2A)) return nullptr;
  auto buffer = std::make_unique<BYTE[]>(needed);
  if (!GetPrinterA(printer, 2, buffer.get(), needed, &needed)) return nullptr;
  return buffer;
}

// Closes the key when it goes out of scope; because it cannot be copied, each key is closed once.
// out() hands the slot to RegOpenKeyEx or RegCreateKeyEx.
class RegKey {
 public:
  RegKey() = default;
  ~RegKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

WinInstallWorld::WinInstallWorld(const CDDM_DEVICE_INFO& block, PFN_CDDMGetPrinterKeyValue key_lookup)
    : block_(block), key_lookup_(key_lookup) {}

bool WinInstallWorld::HasPrinterHandle() { return block_.hPrinter != nullptr; }

// Tries a 16-byte probe first and retries with the reported size on ERROR_MORE_DATA. On a direct
// success it keeps the reported bytes up to 16, so a DWORD reported as 4 keeps 4 bytes.
std::optional<RegistryValue> WinInstallWorld::ReadPrinterData(const char* name) {
  RegistryValue value;
  DWORD type = 0, needed = 0;
  BYTE probe[16];
  DWORD result = GetPrinterDataA(block_.hPrinter, const_cast<char*>(name), &type, probe, sizeof probe, &needed);
  if (result == ERROR_MORE_DATA) {
    value.bytes.resize(needed);
    result = GetPrinterDataA(block_.hPrinter, const_cast<char*>(name), &type, value.bytes.data(), needed,
                             &needed);
  } else if (result == ERROR_SUCCESS) {
    value.bytes.assign(probe, probe + (needed < sizeof probe ? needed : sizeof probe));
  }
  if (result != ERROR_SUCCESS) return std::nullopt;
  // The second call may report fewer bytes than the first, and the result is cut to that.
  if (needed < value.bytes.size()) value.bytes.resize(needed);
  value.type = type;
  return value;
}

// Always stored as REG_DWORD with four bytes.
bool WinInstallWorld::SetPrinterDword(const char* name, uint32_t value) {
  DWORD data = value;
  return SetPrinterDataA(block_.hPrinter, const_cast<char*>(name), REG_DWORD, reinterpret_cast<BYTE*>(&data),
                         sizeof data) == ERROR_SUCCESS;
}

// The size counts the terminating NUL, as REG_SZ data holds it.
bool WinInstallWorld::SetPrinterText(const char* name, const std::string& value) {
  return SetPrinterDataA(block_.hPrinter, const_cast<char*>(name), REG_SZ,
                         reinterpret_cast<BYTE*>(const_cast<char*>(value.c_str())),
                         static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

// The three fields are copied out as strings before the buffer is freed.
std::optional<QueueFields> WinInstallWorld::GetQueue() {
  const auto buffer = FetchPrinterInfo2(block_.hPrinter);
  if (!buffer) return std::nullopt;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.get());
  return QueueFields{Text(info->pPrintProcessor), Text(info->pDatatype), info->Attributes};
}

bool WinInstallWorld::SetQueue(const QueueFields& fields) {
  // The queue is fetched again so every other field goes back as it is.
  const auto buffer = FetchPrinterInfo2(block_.hPrinter);
  // The new strings live in locals until SetPrinterA returns, because the structure only points at
  // them.
  if (!buffer) return false;
  auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buffer.get());
  std::string processor = fields.print_processor, datatype = fields.datatype;
  info->pPrintProcessor = processor.data();
  info->pDatatype = datatype.data();
  info->Attributes = fields.attributes;
  // A command of 0 makes SetPrinterA apply the level-2 structure.
  return SetPrinterA(block_.hPrinter, 2, buffer.get(), 0) != FALSE;
}

std::optional<std::vector<std::string>> WinInstallWorld::PrintProcessors() {
  DWORD needed = 0, count = 0;
  // The sizing call on the local machine's processors; a needed size of 0 gives an empty list.
  EnumPrintProcessorsA(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<std::string> names;
  if (needed == 0) return names;
  auto buffer = std::make_unique<BYTE[]>(needed);
  if (!EnumPrintProcessorsA(nullptr, nullptr, 1, buffer.get(), needed, &needed, &count)) return std::nullopt;
  // A count larger than the buffer can hold is refused, so the loop never reads past it.
  if (count > needed / sizeof(PRINTPROCESSOR_INFO_1A)) return std::nullopt;
  const auto* info = reinterpret_cast<const PRINTPROCESSOR_INFO_1A*>(buffer.get());
  for (DWORD i = 0; i < count; ++i) names.push_back(Text(info[i].pName));
  return names;
}

bool WinInstallWorld::RegisterPrintProcessor(const std::string& file, const std::string& name) {
  // Null server and environment mean the local machine and its current environment.
  return AddPrintProcessorA(nullptr, nullptr, const_cast<char*>(file.c_str()),
                            const_cast<char*>(name.c_str())) != FALSE;
}

std::optional<uint32_t> WinInstallWorld::KeyNumber(const char* key, uint32_t kind, uint32_t preset) {
  if (key_lookup_ == nullptr) return std::nullopt;
  // The value starts as preset and comes back as the lookup leaves it; no lookup function, or a
  // zero return from it, gives no value.
  DWORD value = preset;
  if (key_lookup_(&block_, CDDM_KEYS_PRINTER, key, kind, &value, sizeof value) == 0) return std::nullopt;
  return value;
}

std::optional<std::string> WinInstallWorld::KeyText(const std::string& key) {
  if (key_lookup_ == nullptr) return std::nullopt;
  // The name goes in the buffer that receives the text, as the core allows.
  char buffer[261] = {};
  // lstrcpynA cuts the name to fit and always ends it with a NUL.
  lstrcpynA(buffer, key.c_str(), sizeof buffer);
  if (key_lookup_(&block_, CDDM_KEYS_PRINTER, buffer, CDDM_KEY_TEXT, buffer, sizeof buffer) == 0) {
    return std::nullopt;
  }
  // The last byte is forced to NUL in case the lookup filled the whole buffer.
  buffer[sizeof buffer - 1] = '\0';
  return std::string(buffer);
}

std::string WinInstallWorld::ModelEntry(const char* entry) {
  // Reads the entry from the section named after the driver in the data file; a missing entry
  // gives "", and longer values are cut to fit the 128-byte buffer.
  if (block_.pDriverName == nullptr || block_.pDataFile == nullptr) return {};
  char buffer[128] = {};
  GetPrivateProfileStringA(block_.pDriverName, entry, "", buffer, sizeof buffer, block_.pDataFile);
  return buffer;
}

std::string WinInstallWorld::DataFilePath() { return Text(block_.pDataFile); }
std::string WinInstallWorld::DriverName() { return Text(block_.pDriverName); }

std::optional<std::string> WinInstallWorld::DriverVersionDirectory() {
  char directory[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(directory), sizeof directory,
                                  &needed)) {
    return std::nullopt;
  }
  directory[sizeof directory - 1] = '\0';
  // The version folder: major - 2 before Windows Vista, 3 from then on.
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  // Worked: major version 5 gives folder 3, major 4 gives 2, and 6 and above give 3.
  const DWORD folder = version.dwMajorVersion < 6 ? version.dwMajorVersion - 2 : 3;
  return std::string(directory) + "\\" + std::to_string(folder);
}

std::string WinInstallWorld::WindowsDirectory() {
  char directory[MAX_PATH] = {};
  // A length of 0 means failure, and a length of at least the buffer size means the path did not
  // fit; both give "".
  const UINT length = GetWindowsDirectoryA(directory, sizeof directory);
  return length > 0 && length < sizeof directory ? directory : "";
}

std::string WinInstallWorld::SystemDirectory() {
  char directory[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryA(directory, sizeof directory);
  return length > 0 && length < sizeof directory ? directory : "";
}

bool WinInstallWorld::FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WinInstallWorld::EnsureDirectory(const std::string& path) {
  // CreateDirectoryA fails on a path that already exists and changes nothing there, so its result
  // is ignored.
  if (GetFileAttributesA(path.c_str()) != FILE_ATTRIBUTE_DIRECTORY) CreateDirectoryA(path.c_str(), nullptr);
}

bool WinInstallWorld::CopyNoOverwrite(const std::string& from, const std::string& to) {
  // With bFailIfExists set, an existing target is kept and the call returns false.
  return CopyFileA(from.c_str(), to.c_str(), TRUE) != FALSE;
}

// The file is opened only to learn its size, and is closed before the sections are read by path.
std::optional<UninstallLogSections> WinInstallWorld::ReadUninstallLog(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  LARGE_INTEGER size = {};
  const BOOL sized = GetFileSizeEx(file, &size);
  CloseHandle(file);
  // The section cannot be larger than the file; a log beyond 16 MiB is not
  // one the installer wrote.
  if (!sized || size.QuadPart <= 0 || size.QuadPart > (16 << 20)) return std::nullopt;
  UninstallLogSections log;
  // Two bytes more than the file, so the whole section and its closing NULs fit.
  std::string files(static_cast<size_t>(size.QuadPart) + 2, '\0');
  const DWORD length =
      GetPrivateProfileSectionA("011.Files", files.data(), static_cast<DWORD>(files.size()), path.c_str());
  // The string is cut to the length the call reports, keeping the lines with their separating
  // NULs.
  files.resize(length);
  log.files = std::move(files);
  // For the monitor and print processor sections, assigning the buffer stops at its first NUL, so
  // only the first line is kept; "JPPROC03\0\0" gives "JPPROC03".
  for (auto [section, first] : {std::pair{"011.Monitors", &log.first_monitor},
                                std::pair{"011.PrintProcessors", &log.first_processor}}) {
    char buffer[512] = {};
    GetPrivateProfileSectionA(section, buffer, sizeof buffer, path.c_str());
    buffer[sizeof buffer - 1] = '\0';
    *first = buffer;
  }
  return log;
}

std::optional<RegistryValue> WinInstallWorld::ReadPendingRenames() {
  RegKey key;
  // Write access is asked for as well; if it is missing, the open fails and nothing is read.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_QUERY_VALUE | KEY_SET_VALUE, key.out()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  DWORD type = 0, size = 0;
  // A missing value or one of size 0 gives no value.
  if (RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      size == 0) {
    return std::nullopt;
  }
  RegistryValue value;
  value.bytes.resize(size);
  if (RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, &type, value.bytes.data(), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The value may shrink between the two queries, so the bytes are cut to the size of the second.
  value.bytes.resize(size < value.bytes.size() ? size : value.bytes.size());
  value.type = type;
  return value;
}

bool WinInstallWorld::WritePendingRenames(const RegistryValue& value) {
  RegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_SET_VALUE, key.out()) != ERROR_SUCCESS) {
    return false;
  }
  // The type is written as the value carries it, so a REG_MULTI_SZ that was read stays one.
  return RegSetValueExW(key.get(), L"PendingFileRenameOperations", 0, value.type, value.bytes.data(),
                        static_cast<DWORD>(value.bytes.size())) == ERROR_SUCCESS;
}

std::u16string WinInstallWorld::Widen(const std::string& text) {
  // Converts from the ANSI code page. The length is given explicitly, so no NUL is added, and a
  // failure gives an empty string. On Windows, wchar_t and char16_t are both 16 bits, which is why
  // the cast works.
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string wide(length > 0 ? length : 0, u'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                        reinterpret_cast<wchar_t*>(wide.data()), length);
  }
  return wide;
}

// An existing entry is deleted and created again, so only DisplayName and UninstallString remain;
// both values are written even if the first one fails, and the result is true only when both
// succeed.
bool WinInstallWorld::WriteUninstallEntry(const std::string& name, const std::string& display_name,
                                          const std::string& command) {
  RegKey version;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                    KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, version.out()) != ERROR_SUCCESS) {
    return false;
  }
  const std::string subkey = "Uninstall\\" + name;
  DWORD disposition = 0;
  {
    RegKey entry;
    // This handle closes at the end of the block, before any delete of the key it opened.
    if (RegCreateKeyExA(version.get(), subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, entry.out(), &disposition) != ERROR_SUCCESS) {
      return false;
    }
  }
  if (disposition == REG_OPENED_EXISTING_KEY) {
    // Made again so that no older value survives.
    RegDeleteKeyA(version.get(), subkey.c_str());
  }
  RegKey entry;
  // The second create must make a new key. If the delete failed, as RegDeleteKeyA does on a key
  // that has subkeys, the key is still there and false is returned.
  if (disposition == REG_OPENED_EXISTING_KEY &&
      (RegCreateKeyExA(version.get(), subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                       nullptr, entry.out(), &disposition) != ERROR_SUCCESS ||
       disposition != REG_CREATED_NEW_KEY)) {
    return false;
  }
  // A key that was new on the first create was closed with its block, so it is opened again here
  // to set values.
  if (entry.get() == nullptr &&
      RegOpenKeyExA(version.get(), subkey.c_str(), 0, KEY_SET_VALUE, entry.out()) != ERROR_SUCCESS) {
    return false;
  }
  const bool display = RegSetValueExA(entry.get(), "DisplayName", 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(display_name.c_str()),
                                      static_cast<DWORD>(display_name.size() + 1)) == ERROR_SUCCESS;
  const bool uninstall = RegSetValueExA(entry.get(), "UninstallString", 0, REG_SZ,
                                        reinterpret_cast<const BYTE*>(command.c_str()),
                                        static_cast<DWORD>(command.size() + 1)) == ERROR_SUCCESS;
  return display && uninstall;
}

void ApplySpoolWholeJobs(const char* printer_name) {
  // A null or empty name changes nothing.
  if (printer_name == nullptr || printer_name[0] == '\0') return;
  DWORD needed = 0, count = 0;
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  if (needed < sizeof(PRINTER_INFO_2A)) return;
  auto buffer = std::make_unique<BYTE[]>(needed);
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.get(), needed, &needed, &count)) return;
  // A count larger than the buffer can hold is refused, so the loop never reads past it.
  if (count > needed / sizeof(PRINTER_INFO_2A)) return;
  auto* printers = reinterpret_cast<PRINTER_INFO_2A*>(buffer.get());
  for (DWORD i = 0; i < count; ++i) {
    PRINTER_INFO_2A& entry = printers[i];
    // Names compare case-insensitively; each local queue that matches is opened and handled in
    // turn.
    if (entry.pPrinterName == nullptr || lstrcmpiA(entry.pPrinterName, printer_name) != 0) continue;
    HANDLE printer = nullptr;
    if (!OpenPrinterA(entry.pPrinterName, &printer, nullptr)) continue;
    DWORD driver_needed = 0;
    // The driver's level-2 information gives its name and data file, which locate the setting in
    // the section named after the driver.
    GetPrinterDriverA(printer, nullptr, 2, nullptr, 0, &driver_needed);
    if (driver_needed >= sizeof(DRIVER_INFO_2A)) {
      auto driver_buffer = std::make_unique<BYTE[]>(driver_needed);
      if (GetPrinterDriverA(printer, nullptr, 2, driver_buffer.get(), driver_needed, &driver_needed)) {
        const auto* driver = reinterpret_cast<const DRIVER_INFO_2A*>(driver_buffer.get());
        char text[32] = {};
        if (driver->pName != nullptr && driver->pDataFile != nullptr) {
          GetPrivateProfileStringA(driver->pName, "StartPrintingAfterLastPageSpooled", "", text, sizeof text,
                                   driver->pDataFile);
        }
        // An empty or unreadable setting gives no number, and 0 asks for nothing; "0x10" reads as
        // 16 and sets the bit. The direct bit is never cleared here.
        const std::optional<uint32_t> number = ParseAutoBase(text);
        if (number && *number != 0) {
          entry.Attributes |= kAttributeQueued;
          // The enumerated entry goes back whole, so every other field is set to what
          // EnumPrintersA just returned.
          SetPrinterA(printer, 2, reinterpret_cast<BYTE*>(&entry), 0);
        }
      }
    }
    ClosePrinter(printer);
  }
}

}  // namespace install
