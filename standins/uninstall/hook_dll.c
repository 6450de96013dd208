/* Stand-in for a hook DLL named in an uninstall log ([PREFIX.Hooks]
 * "MRXHOOK3.DLL,UninstallHook"): records the call it got under
 * HKCU "Software\UninstallRig" and does nothing else. */
#include <windows.h>

static void Record(const char* value, const char* text) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\UninstallRig", 0, NULL, 0, KEY_SET_VALUE, NULL,
                      &key, NULL) == ERROR_SUCCESS) {
    RegSetValueExA(key, value, 0, REG_SZ, (const BYTE*)text, (DWORD)lstrlenA(text) + 1);
    RegCloseKey(key);
  }
}

void CALLBACK UninstallHook(HWND window, HINSTANCE instance, LPSTR folder, int show) {
  char module[MAX_PATH];
  (void)instance;
  (void)show;
  Record("HookFolder", folder != NULL ? folder : "");
  Record("HookWindow", IsWindow(window) ? "window" : "none");
  GetModuleFileNameA(GetModuleHandleA("MRXHOOK3.DLL"), module, MAX_PATH);
  Record("HookModule", module);
}
