// What the printer interface DLL's tests share: the DLL loaded by its
// exports, printers of the test prefix whose driver has the shim as its
// configuration file, the core stand-ins' traces, wide devmodes, and the
// ledgers that show nothing is left behind.
#pragma once

#include <windows.h>

#include <compstui.h>
#include <gtest/gtest.h>
#include <winspool.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ui_interface.h"

namespace shimtest {

// The folder of the test program (bin/: the shim, the cores, the model
// file), with a trailing backslash.
inline std::string ExeDir() {
  char exe[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string path(exe, length);
  return path.substr(0, path.find_last_of("\\/") + 1);
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string ComputerName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = sizeof name;
  GetComputerNameA(name, &size);
  return name;
}

// Runs a program and waits for it; its exit code, or 0xFFFF when it could
// not be started or did not end within a minute.
inline DWORD RunProgram(std::string command, const char* current_directory = nullptr) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  DWORD code = 0xFFFF;
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, current_directory, &startup,
                     &process)) {
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.hProcess, &code)) {
      code = 0xFFFF;
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  return code;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    SetEnvironmentVariableA(name, value.c_str());
  }
  ~ScopedEnv() { SetEnvironmentVariableA(name_, nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;

 private:
  const char* name_;
};

// The trace files of both core stand-ins for the life of the object.
class CoreTrace {
 public:
  explicit CoreTrace(const std::string& name)
      : path_(ExeDir() + "shim-trace-" + name + ".txt"), core_("DDMCORE03_TRACE", path_),
        ui_("DDMUIX03_TRACE", path_) {
    DeleteFileA(path_.c_str());
  }
  ~CoreTrace() { DeleteFileA(path_.c_str()); }
  std::string Text() const { return ReadText(path_); }
  size_t Count(const std::string& line_start) const {
    std::istringstream lines(Text());
    size_t count = 0;
    for (std::string line; std::getline(lines, line);) count += line.rfind(line_start, 0) == 0;
    return count;
  }
  void Clear() const { DeleteFileA(path_.c_str()); }

 private:
  std::string path_;
  ScopedEnv core_, ui_;
};

// The shim loaded from the test program's folder, its exports by type.
// On unload the cores it bound go with it.
class Shim {
  HMODULE module_;  // first: the exports below are taken from it

 public:
  Shim() : module_(LoadLibraryA((ExeDir() + "UISHIM03.DLL").c_str())) {}
  ~Shim() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  Shim(const Shim&) = delete;
  HMODULE module() const { return module_; }

  template <typename F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
  }

  decltype(&DrvDocumentProperties) DocumentProperties = Get<decltype(&DrvDocumentProperties)>("DrvDocumentProperties");
  decltype(&DrvAdvancedDocumentProperties) AdvancedDocumentProperties =
      Get<decltype(&DrvAdvancedDocumentProperties)>("DrvAdvancedDocumentProperties");
  decltype(&DrvDeviceCapabilities) DeviceCapabilities = Get<decltype(&DrvDeviceCapabilities)>("DrvDeviceCapabilities");
  decltype(&DrvConvertDevMode) ConvertDevMode = Get<decltype(&DrvConvertDevMode)>("DrvConvertDevMode");
  decltype(&DrvPrinterEvent) PrinterEvent = Get<decltype(&DrvPrinterEvent)>("DrvPrinterEvent");
  decltype(&DrvDocumentEvent) DocumentEvent = Get<decltype(&DrvDocumentEvent)>("DrvDocumentEvent");
  decltype(&DrvDocumentPropertySheets) DocumentPropertySheets =
      Get<decltype(&DrvDocumentPropertySheets)>("DrvDocumentPropertySheets");
  decltype(&DrvDevicePropertySheets) DevicePropertySheets =
      Get<decltype(&DrvDevicePropertySheets)>("DrvDevicePropertySheets");
  decltype(&PrinterProperties) PrinterPropertiesFn = Get<decltype(&PrinterProperties)>("PrinterProperties");
  decltype(&DevQueryPrintEx) QueryPrint = Get<decltype(&DevQueryPrintEx)>("DevQueryPrintEx");
};

// A driver of the package in the test prefix: `driver_file` as its
// graphics driver and a configuration file (stand-in files), the model description (or `model_text`) as its data file and the
// cores as dependent files, the way an installer adds it; and a printer on
// it. Both are removed again at the end.
class TestPrinter {
 public:
  // With `real_shim` the configuration file is UISHIM03.DLL itself, and
  // Wine's spooler loads it into the process for its own calls (AddPrinter
  // already asks it for the default devmode): tests that load the shim
  // themselves then meet two copies of it and of the cores.
  TestPrinter(const std::string& name, const std::string& driver_file = "JSPGDI_U.DLL",
              const std::string& model_text = "", bool real_shim = false)
      : name_(name), driver_(name + " driver") {
    // A printer left behind by a run that crashed goes first.
    if (HANDLE left = Open(PRINTER_ALL_ACCESS)) {
      DeletePrinter(left);
      ClosePrinter(left);
    }
    char directory[MAX_PATH];
    DWORD needed = 0;
    GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(directory), sizeof directory, &needed);
    directory_ = std::string(directory) + "\\";
    // Each printer's files carry its name, so tests never share them.
    const std::string tag = Tag(name);
    driver_path_ = directory_ + tag + "-" + driver_file;
    data_file_ = directory_ + tag + ".DAT";
    config_file_ = directory_ + (real_shim ? "UISHIM03.DLL" : tag + "-CONFIG.DLL");
    if (real_shim) {
      CopyFileA((ExeDir() + "UISHIM03.DLL").c_str(), config_file_.c_str(), FALSE);
    } else {
      WriteText(config_file_, "configuration file stand-in");
    }
    WriteText(driver_path_, "graphics driver stand-in");
    WriteText(data_file_, model_text.empty() ? ReadText(ExeDir() + "T7110DN.DAT") : model_text);
    for (const char* f : {"DDMCORE03.DLL", "DDMUIX03.DLL"}) {
      CopyFileA((ExeDir() + f).c_str(), (directory_ + f).c_str(), FALSE);
    }
    // The driver file's base name is what the printer events look at.
    driver_path_ = directory_ + driver_file;
    MoveFileExA((directory_ + tag + "-" + driver_file).c_str(), driver_path_.c_str(), MOVEFILE_REPLACE_EXISTING);
    std::string dependent = "DDMCORE03.DLL";
    dependent += '\0';
    dependent += "DDMUIX03.DLL";
    dependent += '\0';
    dependent += '\0';
    DRIVER_INFO_3A info = {};
    info.cVersion = 3;
    info.pName = driver_.data();
    info.pDriverPath = driver_path_.data();
    info.pConfigFile = config_file_.data();
    info.pDataFile = data_file_.data();
    info.pDependentFiles = dependent.data();
    EXPECT_TRUE(AddPrinterDriverExA(nullptr, 3, reinterpret_cast<BYTE*>(&info), APD_COPY_NEW_FILES))
        << driver_ << " " << GetLastError();
    PRINTER_INFO_2A printer = {};
    printer.pPrinterName = name_.data();
    printer.pDriverName = driver_.data();
    printer.pPortName = const_cast<char*>("LPT1:");
    printer.pPrintProcessor = const_cast<char*>("winprint");
    printer.pDatatype = const_cast<char*>("RAW");
    HANDLE added = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&printer));
    EXPECT_NE(added, nullptr) << name_ << " " << GetLastError();
    if (added != nullptr) ClosePrinter(added);
  }
  ~TestPrinter() {
    HANDLE printer = Open(PRINTER_ALL_ACCESS);
    if (printer != nullptr) {
      DeletePrinter(printer);
      ClosePrinter(printer);
    }
    DeletePrinterDriverA(nullptr, nullptr, driver_.data());
    DeleteFileA(data_file_.c_str());
    if (config_file_.find("-CONFIG.DLL") != std::string::npos) DeleteFileA(config_file_.c_str());
  }
  TestPrinter(const TestPrinter&) = delete;

  const std::string& name() const { return name_; }
  std::wstring wide_name() const { return std::wstring(name_.begin(), name_.end()); }
  const std::string& data_file() const { return data_file_; }
  // The data file as the spooler reports it (the installed copy).
  std::string InstalledDataFile() const {
    HANDLE printer = Open();
    DWORD needed = 0;
    GetPrinterDriverA(printer, nullptr, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed + 1);
    std::string path;
    if (needed != 0 && GetPrinterDriverA(printer, nullptr, 2, info.data(), needed, &needed)) {
      path = reinterpret_cast<DRIVER_INFO_2A*>(info.data())->pDataFile;
    }
    ClosePrinter(printer);
    return path;
  }
  const std::string& directory() const { return directory_; }

  HANDLE Open(ACCESS_MASK access = PRINTER_ACCESS_USE) const {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, access};
    return OpenPrinterA(const_cast<char*>(name_.c_str()), &printer, &defaults) ? printer : nullptr;
  }

  // A printer data value as text, or "(missing)".
  std::string Data(const char* value) const {
    HANDLE printer = Open();
    DWORD type = 0, needed = 0;
    char data[256] = {};
    const DWORD status = GetPrinterDataA(printer, const_cast<char*>(value), &type,
                                         reinterpret_cast<BYTE*>(data), sizeof data - 1, &needed);
    ClosePrinter(printer);
    return status == ERROR_SUCCESS ? std::string(data) : "(missing)";
  }
  void SetData(const char* value, DWORD type, const void* data, DWORD size) const {
    HANDLE printer = Open(PRINTER_ALL_ACCESS);
    EXPECT_EQ(SetPrinterDataA(printer, const_cast<char*>(value), type,
                              static_cast<BYTE*>(const_cast<void*>(data)), size),
              ERROR_SUCCESS);
    ClosePrinter(printer);
  }
  void DeleteData(const char* value) const {
    HANDLE printer = Open(PRINTER_ALL_ACCESS);
    DeletePrinterDataA(printer, const_cast<char*>(value));
    ClosePrinter(printer);
  }

 private:
  static std::string Tag(const std::string& name) {
    std::string tag;
    for (char c : name) tag += isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return tag;
  }

  std::string name_, driver_, directory_, driver_path_, data_file_, config_file_;
};

// A printer handle, closed at the end.
class PrinterHandle {
 public:
  explicit PrinterHandle(HANDLE handle) : handle_(handle) {}
  ~PrinterHandle() {
    if (handle_ != nullptr) ClosePrinter(handle_);
  }
  PrinterHandle(const PrinterHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Printer handles left open: Wine's spooler gives every OpenPrinter the
// lowest free slot, so the handle the next OpenPrinter gets is the same
// before and after a call only when the call closed every printer it
// opened.
inline HANDLE NextPrinterHandle(const TestPrinter& printer) {
  HANDLE handle = printer.Open();
  ClosePrinter(handle);
  return handle;
}

// Busy blocks of exactly `size` bytes in the process heap.
inline size_t HeapBlocksOfSize(size_t size) {
  HANDLE heap = GetProcessHeap();
  size_t count = 0;
  HeapLock(heap);
  PROCESS_HEAP_ENTRY entry = {};
  while (HeapWalk(heap, &entry)) {
    if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0 && entry.cbData == size) ++count;
  }
  HeapUnlock(heap);
  return count;
}

// A wide devmode in a buffer of its own.
inline std::vector<uint8_t> DefaultDevmode(const Shim& shim, HANDLE printer) {
  const LONG size = shim.DocumentProperties(nullptr, printer, nullptr, nullptr, nullptr, 0);
  std::vector<uint8_t> devmode(size > 0 ? size : 0);
  if (size <= 0 || shim.DocumentProperties(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(devmode.data()),
                                           nullptr, DM_OUT_BUFFER) != IDOK) {
    ADD_FAILURE() << "no default devmode";
    return {};
  }
  return devmode;
}

inline DEVMODEW* AsDevmode(std::vector<uint8_t>& bytes) { return reinterpret_cast<DEVMODEW*>(bytes.data()); }

// `bytes` placed right before a page that cannot be touched: reading or
// writing one byte past them faults.
class FenceBuffer {
 public:
  explicit FenceBuffer(size_t size) : size_(size) {
    const size_t pages = (size + 4095) / 4096 + 1;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, pages * 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD old = 0;
    VirtualProtect(base_ + (pages - 1) * 4096, 4096, PAGE_NOACCESS, &old);
    data_ = base_ + (pages - 1) * 4096 - size;
  }
  ~FenceBuffer() { VirtualFree(base_, 0, MEM_RELEASE); }
  FenceBuffer(const FenceBuffer&) = delete;
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  size_t size_;
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
};

}  // namespace shimtest
