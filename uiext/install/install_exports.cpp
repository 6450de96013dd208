// UIEXTN03's install exports: DDMDevInstall, called by the device-module UI
// core when a queue is set up, and VendorSetup, the printer-installation
// callback (rundll32 shape). Neither reports failure nor lets anything
// escape: the set-up is best effort.
#include <windows.h>

#include "ddm_core.h"
#include "device_install.h"
#include "win_install_world.h"

extern "C" {

DWORD WINAPI DDMDevInstall(ULONG_PTR, PCDDM_DEVICE_INFO block, ULONG_PTR) {
  try {
    if (block == nullptr || block->Signature != CDDM_DEVICE_INFO_SIGNATURE ||
        block->Size < sizeof(CDDM_DEVICE_INFO)) {
      return 0;
    }
    // The core is loaded by the UI core that calls us; it is not loaded here.
    PFN_CDDMGetPrinterKeyValue lookup = nullptr;
    if (HMODULE core = GetModuleHandleW(L"DDMCORE03.DLL")) {
      lookup = reinterpret_cast<PFN_CDDMGetPrinterKeyValue>(
          reinterpret_cast<void (*)()>(GetProcAddress(core, "CDDMGetPrinterKeyValue")));
    }
    install::WinInstallWorld world(*block, lookup);
    install::RunDeviceInstall(world);
  } catch (...) {
  }
  return 0;
}

DWORD WINAPI VendorSetup(HWND, HINSTANCE, LPSTR printer_name, int) {
  try {
    install::ApplySpoolWholeJobs(printer_name);
  } catch (...) {
  }
  return 1;
}

}  // extern "C"
