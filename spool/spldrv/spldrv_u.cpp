// SPLDRV_U.DLL: the i386 user-mode spool driver a printer's
// "SPLUserModePrinterDriver" value can name. It passes each of the seven
// DrvSpl calls, unchanged, to SPLDRVX_U.DLL, which it loads from its own
// directory; it refuses to load when that module or one of its four
// required exports is missing, so that the spooler does without it.
#include <windows.h>

#include <cstring>

namespace {

using StartDocFn = HANDLE(WINAPI*)(HANDLE, DWORD);
using WritePrinterFn = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD);
using HandleFn = BOOL(WINAPI*)(HANDLE);
using CloseFn = VOID(WINAPI*)(HANDLE);

HMODULE g_target = nullptr;
StartDocFn g_start_doc = nullptr;
WritePrinterFn g_write_printer = nullptr;
HandleFn g_end_doc = nullptr;
CloseFn g_close = nullptr;
HandleFn g_start_page = nullptr;
HandleFn g_end_page = nullptr;
HandleFn g_abort = nullptr;

template <typename F>
F Export(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(g_target, name)));
}

// SPLDRVX_U.DLL beside this DLL, by its full path.
bool Attach(HINSTANCE self) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
  // A path that filled the buffer may have been cut short.
  if (length == 0 || length >= MAX_PATH) return false;
  char* name = std::strrchr(path, '\\');
  static const char kTarget[] = "SPLDRVX_U.DLL";
  if (name == nullptr || static_cast<size_t>(name + 1 - path) + sizeof kTarget > MAX_PATH) {
    return false;
  }
  std::memcpy(name + 1, kTarget, sizeof kTarget);
  g_target = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (g_target == nullptr) return false;
  g_start_doc = Export<StartDocFn>("DrvSplStartDoc");
  g_end_doc = Export<HandleFn>("DrvSplEndDoc");
  g_close = Export<CloseFn>("DrvSplClose");
  g_write_printer = Export<WritePrinterFn>("DrvSplWritePrinter");
  if (g_start_doc == nullptr || g_end_doc == nullptr || g_close == nullptr ||
      g_write_printer == nullptr) {
    FreeLibrary(g_target);
    g_target = nullptr;
    return false;
  }
  g_start_page = Export<HandleFn>("DrvSplStartPage");
  g_end_page = Export<HandleFn>("DrvSplEndPage");
  g_abort = Export<HandleFn>("DrvSplAbort");
  return true;
}

}  // namespace

extern "C" {

HANDLE WINAPI DrvSplStartDoc(HANDLE hPrinter, DWORD JobId) { return g_start_doc(hPrinter, JobId); }

BOOL WINAPI DrvSplWritePrinter(HANDLE hDriver, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  return g_write_printer(hDriver, pBuf, cbBuf, pcWritten);
}

BOOL WINAPI DrvSplEndDoc(HANDLE hDriver) { return g_end_doc(hDriver); }

VOID WINAPI DrvSplClose(HANDLE hDriver) { g_close(hDriver); }

BOOL WINAPI DrvSplStartPage(HANDLE hDriver) {
  return g_start_page != nullptr ? g_start_page(hDriver) : FALSE;
}

BOOL WINAPI DrvSplEndPage(HANDLE hDriver) {
  return g_end_page != nullptr ? g_end_page(hDriver) : FALSE;
}

BOOL WINAPI DrvSplAbort(HANDLE hDriver) { return g_abort != nullptr ? g_abort(hDriver) : FALSE; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DisableThreadLibraryCalls(instance);
      return Attach(instance);
    case DLL_PROCESS_DETACH:
      if (g_target != nullptr) FreeLibrary(g_target);
      g_target = nullptr;
      break;
    default:
      break;
  }
  return TRUE;
}

}  // extern "C"
