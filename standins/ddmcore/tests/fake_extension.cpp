// A settings UI extension for the UI core's tests: two pages whose
// procedures do at WM_INITDIALOG what the real extension's pages do (take
// the page's parts, allocate a context, read the sheet block and the mode)
// and end the dialog at WM_DESTROY, an install step, and a log of it all.
// FAKEXT03_PAGES=missing makes the page table name a procedure that is not
// exported.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "ddm_core.h"

namespace {

std::string log_text;

void Log(const char* format, ...) {
  char line[512];
  va_list list;
  va_start(list, format);
  std::vsnprintf(line, sizeof line, format, list);
  va_end(list);
  log_text += line;
  log_text += '\n';
}

template <typename F>
F Core(const char* name) {
  HMODULE ui = GetModuleHandleA("DDMUIX03.DLL");
  return ui != nullptr ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(ui, name)))
                       : nullptr;
}

struct Context {
  HWND window;
  LPDEVMODEA devmode;
  PCDDM_DEVICE_INFO block;
};

INT_PTR Page(int number, HWND window, UINT message, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    HANDLE ui_core = nullptr;
    HMODULE resources = nullptr;
    LPVOID context = nullptr, private_part = nullptr;
    LPDEVMODEA devmode = nullptr;
    PCDDM_DEVICE_INFO block = nullptr;
    if (!Core<PFN_CDDMCrackInfo>("CDDMCrackInfo")(window, message, 0, lparam, &ui_core, &resources,
                                                  &context, &devmode, &private_part, &block)) {
      Log("page %d: CDDMCrackInfo failed", number);
      return TRUE;
    }
    auto* mine = static_cast<Context*>(
        Core<PFN_CDDMDialogAlloc>("CDDMDialogAlloc")(window, sizeof(Context) + 8));
    CDDM_PAGE_INFO* info = Core<PFN_GetCDDMUIInfo>("GetCDDMUIInfo")(window, 272, 0, lparam);
    DWORD flags = 0xFFFF;
    Core<PFN_CDDMGetMode>("CDDMGetMode")(window, message, lparam, &flags);
    if (mine == nullptr || info == nullptr) {
      Log("page %d: no context or sheet info", number);
      return TRUE;
    }
    *mine = {window, devmode, block};
    // The sheet block is shared: the first page marks it, the second sees the mark.
    auto* shared = static_cast<char*>(GlobalLock(info->hSheetBlock));
    Log("page %d: printer %s orientation %d private %d resources %d flags 0x%lx shared %d", number,
        block->pPrinterName, devmode->dmOrientation,
        static_cast<char*>(private_part) == reinterpret_cast<char*>(devmode) + devmode->dmSize,
        resources == GetModuleHandleA("FAKEXT03.DLL"), flags, shared[0]);
    shared[0] = 1;
    GlobalUnlock(info->hSheetBlock);
    return TRUE;
  }
  if (message == WM_DESTROY) {
    LPVOID context = nullptr;
    const BOOL cracked = Core<PFN_CDDMCrackInfo>("CDDMCrackInfo")(
        window, message, 0, lparam, nullptr, nullptr, &context, nullptr, nullptr, nullptr);
    Log("page %d: destroyed, context %d", number,
        cracked && static_cast<Context*>(context)->window == window);
    Core<PFN_CDDMEndDialog>("CDDMEndDialog")(window, 0);
  }
  return FALSE;
}

const CDDM_PAGE_ENTRY kPages[] = {
    {"FAKEPAGE1", "FakePage1", nullptr, nullptr, 3, 2, nullptr},
    {"FAKEPAGE2", "FakePage2", nullptr, nullptr, 3, 2, nullptr},
    {},
};
const CDDM_PAGE_ENTRY kMissing[] = {
    {"FAKEPAGE1", "FakePage1", nullptr, nullptr, 3, 2, nullptr},
    {"FAKEPAGE2", "NoSuchPage", nullptr, nullptr, 3, 2, nullptr},
    {},
};

}  // namespace

extern "C" {

const CDDM_PAGE_ENTRY* WINAPI GetPropSheetPages(PCDDM_DEVICE_INFO block) {
  Log("GetPropSheetPages %s", block->pPrinterName);
  char pages[16];
  const DWORD length = GetEnvironmentVariableA("FAKEXT03_PAGES", pages, sizeof pages);
  return length > 0 && length < sizeof pages && std::string(pages) == "missing" ? kMissing : kPages;
}

INT_PTR CALLBACK FakePage1(HWND window, UINT message, WPARAM, LPARAM lparam) {
  return Page(1, window, message, lparam);
}
INT_PTR CALLBACK FakePage2(HWND window, UINT message, WPARAM, LPARAM lparam) {
  return Page(2, window, message, lparam);
}

DWORD WINAPI DDMDevInstall(ULONG_PTR, PCDDM_DEVICE_INFO block, ULONG_PTR) {
  Log("DDMDevInstall %s %s", block->pPrinterName, block->pPortName);
  return 0;
}

const char* WINAPI FakeExtensionLog() { return log_text.c_str(); }

}  // extern "C"
