// The spooler host's own exports, beside the spooler functions of its
// spoolss.dll: what tests and the print-path program need to watch jobs
// that the host despools on worker threads, and to make it fail.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// How a job ended.
typedef struct SPLHOST_JOB_RESULT {
  DWORD Status;      // JOB_STATUS_* bits: PRINTED, ERROR, DELETED (cancelled), ...
  BOOL Printed;      // what the print processor or the spool driver returned
  DWORD LastError;   // the thread's last error after it
  DWORD Pages;       // StartPagePrinter calls while the job was spooled
  ULONGLONG Bytes;   // bytes spooled
  BOOL SpoolFileLeft;  // the spool file could not be deleted after the job (a handle was still open)
} SPLHOST_JOB_RESULT;

// Waits until job `JobId` of the printer has been printed, has failed or was
// deleted. FALSE when it has not ended within the time (ERROR_TIMEOUT) or
// there is no such job.
BOOL WINAPI SplHostWaitForJob(HANDLE hPrinter, DWORD JobId, DWORD dwMilliseconds,
                              SPLHOST_JOB_RESULT* pResult);

// What the host tells an observer, on the thread that does it.
#define SPLHOST_EVENT_PORT_WRITE 1  // WritePrinter to a printer's port; Count bytes
#define SPLHOST_EVENT_JOB_READ 2    // ReadPrinter of a spooled job; Count bytes handed out
#define SPLHOST_EVENT_DESPOOL 3     // a job is about to go to its print processor
typedef VOID(WINAPI* SPLHOST_OBSERVER)(LPVOID pContext, DWORD Event, DWORD JobId, DWORD Count);

// One observer at a time; NULL removes it. The observer may block (a test
// holds the despool thread there to pause or cancel it at a known point).
VOID WINAPI SplHostSetObserver(SPLHOST_OBSERVER pfnObserver, LPVOID pContext);

// Host behaviour switches.
#define SPLHOST_LOCK_SPOOL_FILES 0x1  // spool files cannot be opened by print processors
#define SPLHOST_KEEP_SPOOL_FILES 0x2  // spool files stay after the job (for inspection)
VOID WINAPI SplHostSetOptions(DWORD dwOptions);

// Printer, job and port handles open right now.
DWORD WINAPI SplHostOpenHandles(void);

#ifdef __cplusplus
}
#endif
