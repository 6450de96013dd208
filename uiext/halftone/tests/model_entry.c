/* The test model module carries only resources. */
#include <windows.h>

BOOL WINAPI ModelEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
