/* Stand-in for the alias tool VEILER32.EXE that the uninstaller starts
 * before removal when its files go: records its command line and working
 * folder under HKCU "Software\UninstallRig" and runs for a moment, so the
 * uninstaller has to wait for it over several timer ticks. While the value
 * "AliasToolHold" exists there it keeps running (a test is looking at the
 * uninstaller's window meanwhile), for a minute at most. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
  HKEY key;
  char folder[MAX_PATH] = "";
  (void)instance;
  (void)previous;
  (void)command_line;
  (void)show;
  GetCurrentDirectoryA(MAX_PATH, folder);
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\UninstallRig", 0, NULL, 0, KEY_SET_VALUE, NULL,
                      &key, NULL) == ERROR_SUCCESS) {
    RegSetValueExA(key, "AliasToolStarted", 0, REG_SZ, (const BYTE*)"1", 2);
    RegCloseKey(key);
  }
  Sleep(700);
  for (int i = 0; i < 600 && RegGetValueA(HKEY_CURRENT_USER, "Software\\UninstallRig",
                                          "AliasToolHold", RRF_RT_ANY, NULL, NULL,
                                          NULL) == ERROR_SUCCESS; ++i) {
    Sleep(100);
  }
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\UninstallRig", 0, NULL, 0, KEY_SET_VALUE, NULL,
                      &key, NULL) == ERROR_SUCCESS) {
    const char* line = GetCommandLineA();
    RegSetValueExA(key, "AliasToolCommand", 0, REG_SZ, (const BYTE*)line, (DWORD)lstrlenA(line) + 1);
    RegSetValueExA(key, "AliasToolFolder", 0, REG_SZ, (const BYTE*)folder, (DWORD)lstrlenA(folder) + 1);
    RegCloseKey(key);
  }
  return 0;
}
