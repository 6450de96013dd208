// SPLDRVX_U stand-in: the user-mode spool driver the i386 forwarder
// SPLDRV_U passes every call to. It logs each call with its arguments and
// answers from them (a handle made from the job id, the count as written),
// so that a test sees that arguments and results pass unchanged. Builds that
// lack exports are made from the same source (see CMakeLists.txt).
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_lock;
std::string g_log;

void Log(const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> hold(g_lock);
  g_log += line;
  g_log += '\n';
}

}  // namespace

extern "C" {

HANDLE WINAPI DrvSplStartDoc(HANDLE hPrinter, DWORD JobId) {
  Log("DrvSplStartDoc %p %lu", hPrinter, static_cast<unsigned long>(JobId));
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x5000 + JobId));
}

BOOL WINAPI DrvSplWritePrinter(HANDLE hDriver, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  Log("DrvSplWritePrinter %p %p %lu", hDriver, pBuf, static_cast<unsigned long>(cbBuf));
  if (pcWritten != nullptr) *pcWritten = cbBuf / 2;
  return cbBuf != 0;
}

BOOL WINAPI DrvSplStartPage(HANDLE hDriver) {
  Log("DrvSplStartPage %p", hDriver);
  return TRUE;
}

BOOL WINAPI DrvSplEndPage(HANDLE hDriver) {
  Log("DrvSplEndPage %p", hDriver);
  return TRUE;
}

BOOL WINAPI DrvSplEndDoc(HANDLE hDriver) {
  Log("DrvSplEndDoc %p", hDriver);
  return TRUE;
}

BOOL WINAPI DrvSplAbort(HANDLE hDriver) {
  Log("DrvSplAbort %p", hDriver);
  return TRUE;
}

VOID WINAPI DrvSplClose(HANDLE hDriver) { Log("DrvSplClose %p", hDriver); }

// The log so far (one call per line) into `buffer`; returns its length.
DWORD WINAPI SplDrvxGetLog(LPSTR pBuffer, DWORD cchBuffer) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (pBuffer != nullptr && cchBuffer != 0) {
    const size_t n = g_log.size() < cchBuffer - 1 ? g_log.size() : cchBuffer - 1;
    std::memcpy(pBuffer, g_log.data(), n);
    pBuffer[n] = '\0';
  }
  return static_cast<DWORD>(g_log.size());
}

}  // extern "C"
