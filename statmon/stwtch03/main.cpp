// STWTCH03.EXE start and end: the command line, the single instance, the
// shared registry values for the monitor center, the status data file and
// the resource library, and the window class of the main dialog.
#include <winsock2.h>
#include <windows.h>

#include <string>

#include "address_resolution.h"
#include "command_line.h"
#include "monitor.h"
#include "port_kind.h"
#include "windows_status.h"

namespace {

using stwtch03::Monitor;

// The two values the center reads while it runs the monitor: "<printer>
// <port>" and "<printer> TonerRemain". Created empty at start and deleted
// when the object goes, on every way out of the program.
class SharedValues {
 public:
  SharedValues(const Monitor& monitor) {
    if (monitor.command.mode == monitor::Mode::kPrinter) return;
    names_[0] = monitor.command.printer + " " + monitor.command.target;
    names_[1] = monitor.command.printer + " TonerRemain";
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, status::kExportKey, 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return;
    }
    for (const std::string& name : names_) {
      RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    }
    RegCloseKey(key);
    created_ = true;
  }
  ~SharedValues() {
    if (!created_) return;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, status::kExportKey, 0, KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS) {
      return;
    }
    for (const std::string& name : names_) RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
  }
  SharedValues(const SharedValues&) = delete;
  SharedValues& operator=(const SharedValues&) = delete;

 private:
  std::string names_[2];
  bool created_ = false;
};

class Library {
 public:
  explicit Library(HMODULE module) : module_(module) {}
  ~Library() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

 private:
  HMODULE module_;
};

std::string ReadSetting(const std::string& file, const char* key, const char* fallback) {
  char value[MAX_PATH] = {};
  GetPrivateProfileStringA("Misc", key, fallback, value, sizeof value, file.c_str());
  return value;
}

// The target of port or address mode must lead to a printer: LPTn or USBnnn
// or a port that resolves to a network address, or a host that resolves.
bool TargetResolves(Monitor& monitor) {
  connection::ResolutionOptions options;
  options.report_lookup_failure = connection::ShowLookupFailureBox;
  if (monitor.command.mode == monitor::Mode::kAddress) {
    monitor.channel.kind = connection::kPortTcpip;
    monitor.channel.port_name = monitor.command.target;
    monitor.channel.resolved =
        connection::ResolveHostAddress(monitor.command.target, &monitor.channel.address, options);
    return monitor.channel.resolved;
  }
  if (monitor.command.mode == monitor::Mode::kPort) {
    const connection::PortKind kind = connection::ClassifyLocalPort(monitor.command.target);
    if (kind != connection::kPortNone) {
      monitor.channel.kind = kind;
      monitor.channel.port_name = monitor.command.target;
      return true;
    }
    return connection::ResolvePortAddress(monitor.channel, monitor.command.target, options) &&
           connection::IsNetworkKind(monitor.channel.kind);
  }
  return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int show) {
  // One monitor at a time: the running one comes to the front.
  if (HWND running = FindWindowA(stwtch03::kWindowClass, nullptr)) {
    ShowWindow(running, SW_RESTORE);
    SetForegroundWindow(running);
    return 0;
  }

  Monitor monitor;
  monitor.command = monitor::ParseCommandLine(command_line != nullptr ? command_line : "");
  if (!monitor.command.valid) return 0;
  if (show == SW_HIDE || show == SW_MINIMIZE || show == SW_SHOWMINNOACTIVE ||
      show == SW_SHOWMINIMIZED) {
    monitor.command.systray = true;
  }

  connection::SocketLibrary sockets;
  if (!TargetResolves(monitor)) return 0;
  SharedValues shared(monitor);

  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return 1;
  std::string program(path, length);
  const size_t slash = program.find_last_of("\\/");
  monitor.folder = program.substr(0, slash + 1);
  monitor.program_name = program.substr(slash + 1);
  const size_t dot = monitor.program_name.find_last_of('.');
  monitor.data_file =
      monitor.folder + monitor.program_name.substr(0, dot) + ".ini";
  SetCurrentDirectoryA(monitor.folder.c_str());

  // The resource library by full path from the program's folder, never by
  // the loader's search.
  const std::string library_name = ReadSetting(monitor.data_file, "ResourceDLL", "");
  HMODULE library = nullptr;
  if (!library_name.empty() && library_name.find_first_of("\\/:") == std::string::npos) {
    library = LoadLibraryExA((monitor.folder + library_name).c_str(), nullptr,
                             LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  if (library == nullptr) {
    const std::string text = "ERROR: Unable to load resource DLL " + library_name + ".";
    MessageBoxA(nullptr, text.c_str(), monitor.program_name.c_str(), MB_OK | MB_ICONSTOP);
    return 1;
  }
  Library library_owner(library);
  monitor.library = library;

  WNDCLASSEXA dialog_class{};
  GetClassInfoExA(nullptr, MAKEINTRESOURCEA(32770), &dialog_class);
  dialog_class.cbSize = sizeof dialog_class;
  dialog_class.hInstance = instance;
  dialog_class.lpszClassName = stwtch03::kWindowClass;
  dialog_class.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(32516));  // IDI_INFORMATION
  if (RegisterClassExA(&dialog_class) == 0) return 1;

  stwtch03::RunMainDialog(instance, monitor);
  UnregisterClassA(stwtch03::kWindowClass, instance);
  return 0;
}
