// The exports of JSPOOL03.DLL and the interface of the journal renderer
// RENDER03 it plays to.
//
// JSPOOL03 has two faces. As a user-mode spool driver (DrvSpl*) it receives
// the journal the recording graphics driver writes with EngWritePrinter and,
// by default, collects it in a temporary file that it plays when the
// document ends. As a player (Imf*) it reads a job file or a job stream that
// starts with "YIMF", asks the renderer which pages to print in which
// order, and hands it the records page by page.
//
// Blocks exchanged with the renderer are TAGLIB03 handles (HYTAG): the
// player makes them, the renderer reads them and fills the reply through the
// same DLL. ImfExchangeInfo(h, kImfExchangeEndPage, NULL, NULL) closes a page.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- User-mode spool driver ----

HANDLE WINAPI DrvSplStartDoc(HANDLE hPrinter, DWORD JobId);
BOOL WINAPI DrvSplWritePrinter(HANDLE hDriver, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
BOOL WINAPI DrvSplStartPage(HANDLE hDriver);
BOOL WINAPI DrvSplEndPage(HANDLE hDriver);
BOOL WINAPI DrvSplEndDoc(HANDLE hDriver);
BOOL WINAPI DrvSplAbort(HANDLE hDriver);
VOID WINAPI DrvSplClose(HANDLE hDriver);

// ---- Player ----

// The caller's reader callbacks, for jobs that come as a stream (the print
// processor reads them with ReadPrinter). pfnOpen opens the job and stores
// hRead and hClose; a reader whose pfnOpen is NULL is already open and is
// read from where it stands.
typedef struct IMF_READER {
  LPVOID pContext;
  LPCSTR pJobName;
  BOOL(WINAPI* pfnOpen)(struct IMF_READER* pReader);
  HANDLE hRead;
  BOOL(WINAPI* pfnRead)(HANDLE hRead, LPVOID pBuf, DWORD cb, LPDWORD pcbRead);
  HANDLE hClose;
  BOOL(WINAPI* pfnClose)(HANDLE hClose);
} IMF_READER;

// Non-zero: stop the play.
typedef BOOL(WINAPI* IMF_CANCELPROC)(LPVOID pArg);

// The renderer's exports.
typedef HANDLE(WINAPI* IMF_STARTDOC)(HANDLE hPrinter, DWORD JobId);
typedef BOOL(WINAPI* IMF_ENDDOC)(HANDLE hRender);
typedef BOOL(WINAPI* IMF_WRITEPRINTER)(HANDLE hRender, LPVOID pBuf, DWORD cbBuf,
                                       LPDWORD pcWritten);
typedef BOOL(WINAPI* IMF_ABORT)(HANDLE hRender);
typedef BOOL(WINAPI* IMF_SETFILEINFO)(HANDLE hRender, LPCSTR pJobFile, DWORD dwReserved,
                                      LPCVOID pMappedView);
typedef BOOL(WINAPI* IMF_EXCHANGEINFO)(HANDLE hRender, DWORD dwCode, HANDLE hBlock,
                                       HANDLE hReply);

// What ImfPlayJob plays to. Every entry but pfnWritePrinter may be NULL.
typedef struct IMF_PLAYOPS {
  IMF_STARTDOC pfnStartDoc;
  IMF_ENDDOC pfnEndDoc;
  IMF_WRITEPRINTER pfnWritePrinter;
  IMF_ABORT pfnAbort;
  IMF_SETFILEINFO pfnSetFileInfo;
  IMF_EXCHANGEINFO pfnExchangeInfo;
  IMF_CANCELPROC pfnCancel;
  LPVOID pCancelArg;
} IMF_PLAYOPS;

BOOL WINAPI ImfPlayJob(const IMF_PLAYOPS* pOps, HANDLE hPrinter, DWORD JobId, LPCSTR pJobFile,
                       IMF_READER* pReader, DWORD cCopies);
BOOL WINAPI ImfPrintJob(HANDLE hPrinter, LPCSTR pJobFile, IMF_READER* pReader, DWORD JobId,
                        DWORD cCopies, IMF_CANCELPROC pfnCancel, LPVOID pCancelArg);
// The calling thread's last player error: ERROR_DATATYPE_MISMATCH when the
// last play found no journal signature, else 0.
DWORD WINAPI ImfGetLastError(void);

// ---- Exchanges with the renderer ----

// ImfExchangeInfo codes.
#define IMF_EXCHANGE_DOCUMENT 12  // the document trailer; the reply carries the page order
#define IMF_EXCHANGE_PAGE 13      // a page's block before it, and (no blocks) its end

// Block kinds of the replies.
#define IMF_REPLY_DOCUMENT 16
#define IMF_REPLY_PAGE 17

// Reply to IMF_EXCHANGE_DOCUMENT.
#define IMF_TAG_PAGE_ORDER 1  // 32-bit page numbers (1-based), ended by 0
#define IMF_TAG_PAGE_BYTES 2  // one byte per position of the page order

// Added to each page block.
#define IMF_TAG_PAGE_BYTE 32    // type 0, unit 1: the reply's byte for this position
#define IMF_TAG_PAGE_NUMBER 33  // type 1, unit 4: the page number

// The printer data value that makes the renderer the spool driver's sink.
#define IMF_RAW_MODE_VALUE "RawMode"

#ifdef __cplusplus
}
#endif
