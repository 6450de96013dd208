#include "port_monitor_name.h"

#include <windows.h>

#include <cstdio>

namespace connection {
namespace {

constexpr UINT kPortMonitorNameId = 100;

// Closes a module on every path out.
struct ModuleHandle {
  HMODULE module;
  ~ModuleHandle() {
    if (module != nullptr) FreeLibrary(module);
  }
};

}  // namespace

std::string PortMonitorNameIn(const std::string& directory) {
  char path[MAX_PATH];
  const int n = std::snprintf(path, sizeof path, "%s\\%s", directory.c_str(), "COMRES03.DLL");
  if (n < 0 || n >= static_cast<int>(sizeof path)) return kDefaultPortMonitorName;

  // Only the string table is wanted: map the file as data, run none of its code.
  ModuleHandle library{LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE)};
  if (library.module == nullptr) return kDefaultPortMonitorName;
  char text[260];
  const int length = LoadStringA(library.module, kPortMonitorNameId, text, sizeof text);
  if (length <= 0) return kDefaultPortMonitorName;
  return std::string(text, length);
}

std::string PortMonitorName() {
  char directory[MAX_PATH];
  const UINT length = GetSystemDirectoryA(directory, sizeof directory);
  if (length == 0 || length >= sizeof directory) return kDefaultPortMonitorName;
  return PortMonitorNameIn(directory);
}

}  // namespace connection
