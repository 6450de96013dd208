// JPPROC03.DLL: the print processor for the datatypes "RAW" and "IMF".
//
// Besides the print processor exports the spooler calls, it offers a
// function table (InitializePrintProcessor) through which a queue component
// forwards a job of one queue to another printer.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// A job forwarded from one queue to another printer.
typedef struct JPPROC_FORWARD_JOB {
  LPCWSTR pDatatype;       // the job's datatype
  LPCWSTR pDocumentName;
  LPCWSTR pTargetPrinter;  // the printer it goes to; NULL prints it here
  DWORD JobId;             // the job on the processor's printer
  LPCSTR pSpoolFile;       // the job's spool file, or NULL
} JPPROC_FORWARD_JOB;

// The table InitializePrintProcessor fills, in this order.
typedef struct JPPROC_FUNCTIONS {
  BOOL(WINAPI* pfnEnumDatatypes)(DWORD Level, LPBYTE pDatatypes, DWORD cbBuf, LPDWORD pcbNeeded,
                                 LPDWORD pcReturned);
  HANDLE(WINAPI* pfnOpen)(LPWSTR pPrinterName);
  BOOL(WINAPI* pfnPrintForwardedJob)(HANDLE hPrintProcessor, const JPPROC_FORWARD_JOB* pJob);
  BOOL(WINAPI* pfnClose)(HANDLE hPrintProcessor);
  BOOL(WINAPI* pfnControl)(HANDLE hPrintProcessor, DWORD Command);
} JPPROC_FUNCTIONS;

BOOL WINAPI InitializePrintProcessor(JPPROC_FUNCTIONS* pFunctions);

// The printer data value (a string) naming the print processor that a
// forwarded journal may be passed on to unchanged.
#define JPPROC_NET_IMF_VALUE "NetIMF"

#ifdef __cplusplus
}
#endif
