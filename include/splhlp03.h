// The spooler wrapper's own exports (its spooler and registry functions
// have the Windows names and declarations).
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// The job's spool file path (ANSI) into a buffer of `cchBuffer` characters.
BOOL WINAPI YSP_MakeSpoolFilePath(DWORD JobId, LPSTR pBuffer, DWORD cchBuffer);
BOOL WINAPI YSP_ClosePrinter(HANDLE hPrinter);

#ifdef __cplusplus
}
#endif
