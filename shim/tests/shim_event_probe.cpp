// Raises one printer event through UISHIM03.DLL beside this program:
//   shim_event_probe PRINTER EVENT
// Prints the major version the system reports and the event's result, and
// exits with the result. Tests run it under a Windows version of their
// choosing (Wine's per-program version setting).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  char exe[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string dir(exe, length);
  dir = dir.substr(0, dir.find_last_of("\\/") + 1);
  HMODULE shim = LoadLibraryA((dir + "UISHIM03.DLL").c_str());
  if (shim == nullptr) return 3;
  using Event = BOOL(WINAPI*)(LPWSTR, INT, DWORD, LPARAM);
  auto event = reinterpret_cast<Event>(reinterpret_cast<void (*)()>(GetProcAddress(shim, "DrvPrinterEvent")));
  wchar_t name[512];
  MultiByteToWideChar(CP_ACP, 0, argv[1], -1, name, 512);
  const BOOL result = event(name, std::atoi(argv[2]), 0, 0);
  std::printf("version %lu result %d error %lu\n", static_cast<unsigned long>(LOBYTE(LOWORD(GetVersion()))), result,
              GetLastError());
  FreeLibrary(shim);
  return result;
}
