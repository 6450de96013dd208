/* COMRES03.DLL carries only a string table. Its entry point has nothing to
   set up or tear down, and the DLL links no runtime. */
#include <windows.h>

BOOL WINAPI ComresEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
