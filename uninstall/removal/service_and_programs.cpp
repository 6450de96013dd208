// The spooler service, the administrator test and closing the package's
// other programs.
#include <windows.h>

#include <vector>

#include "deleters.h"

namespace uninstall {
namespace {

// Owns one service handle and closes it when destroyed. Copying is disabled, so the handle is
// closed only once.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE h) : h_(h) {}
  ~ServiceHandle() {
    if (h_ != nullptr) CloseServiceHandle(h_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE get() const { return h_; }

 private:
  SC_HANDLE h_;
};

DWORD SpoolerState(SC_HANDLE service) {
  SERVICE_STATUS status = {};
  // A failed query gives 0, which is not SERVICE_STOPPED, so StopSpooler keeps waiting until its
  // limit.
  return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

}  // namespace

bool StopSpooler(DWORD wait_ms) {
  ServiceHandle scm(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (scm.get() == nullptr) return false;
  ServiceHandle spooler(
      OpenServiceA(scm.get(), "Spooler", SERVICE_STOP | SERVICE_QUERY_STATUS));
  if (spooler.get() == nullptr) return false;
  SERVICE_STATUS status = {};
  // A spooler that is already stopped counts as success.
  if (!ControlService(spooler.get(), SERVICE_CONTROL_STOP, &status) &&
      GetLastError() != ERROR_SERVICE_NOT_ACTIVE) {
    return false;
  }
  // The state is polled every 100 ms. With wait_ms 0, the first check that does not find it
  // stopped returns true, because only the stop request was wanted. With 5000, it returns false
  // after about 50 polls if the spooler has not stopped.
  for (DWORD waited = 0; SpoolerState(spooler.get()) != SERVICE_STOPPED; waited += 100) {
    if (waited >= wait_ms) return wait_ms == 0;
    Sleep(100);
  }
  return true;
}

bool StartSpooler() {
  ServiceHandle scm(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (scm.get() == nullptr) return false;
  ServiceHandle spooler(OpenServiceA(scm.get(), "Spooler", SERVICE_START | SERVICE_QUERY_STATUS));
  if (spooler.get() == nullptr) return false;
  // A spooler that is already running counts as started.
  return StartServiceA(spooler.get(), 0, nullptr) ||
         GetLastError() == ERROR_SERVICE_ALREADY_RUNNING;
}

int RestartSpoolerCommand(Host* host) {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExA(&version);
#pragma GCC diagnostic pop
  // The spooler is restarted only when the major version is above 4. The RunOnce value is deleted
  // either way, and 0 is returned either way.
  if (version.dwMajorVersion > 4) {
    // The start only restarts the spooler once the stop has completed.
    StopSpooler(30000);
    if (!StartSpooler()) {
      host->Show(kMsgSpoolerStartError, MB_OK | MB_ICONSTOP, {}, kCaptionFatalError);
    }
  }
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                    0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegDeleteValueA(key, "tintora7190MF");
    RegCloseKey(key);
  }
  return 0;
}

bool IsAdministrator() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                0, 0, 0, 0, 0, &administrators)) {
    return false;
  }
  BOOL member = FALSE;
  // If the check fails, the user counts as not an administrator.
  if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
  FreeSid(administrators);
  return member != FALSE;
}

void CloseOtherPrograms(HWND self) {
  static const char* const kClasses[] = {
      "CdStatusWindowClass_", "MRXStatusClass_03", "MRXInstallClass__", "YbridgeWClass03",
      "SPLHLP_UClass",        "YMsgPopClass_U",    "VEILERDLGCLASS03",  "MRXPSMCClass03",
  };
  std::vector<HWND> windows;
  // The window handles are collected first, so the closing below happens after EnumWindows has
  // returned.
  EnumWindows(
      [](HWND window, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  for (HWND window : windows) {
    if (window == self) continue;
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    // -1 leaves the window alone. A listed class gets WM_CLOSE with lParam 0, and a title of
    // exactly "YPSD03" (within 15 characters read) gets lParam 1.
    LPARAM lparam = -1;
    for (const char* window_class : kClasses) {
      if (lstrcmpA(name, window_class) == 0) lparam = 0;
    }
    char title[16] = {};
    if (GetWindowTextA(window, title, sizeof title) > 0 && lstrcmpA(title, "YPSD03") == 0) {
      lparam = 1;
    }
    // A program that hangs must not hang the uninstaller.
    if (lparam >= 0) {
      // Each window is waited on for at most 2000 ms.
      SendMessageTimeoutA(window, WM_CLOSE, 0, lparam, SMTO_ABORTIFHUNG, 2000, nullptr);
    }
  }
  // Posted: a broadcast sent would wait on every window of every program.
  const UINT message = RegisterWindowMessageA("RMVDRVClose03");
  if (message != 0) PostMessageA(HWND_BROADCAST, message, 0, 0);
}

}  // namespace uninstall
