// UIEXTN03.DLL, the settings UI extension, loaded by the device-module UI
// core. It keeps no per-process state: every call carries its context.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
