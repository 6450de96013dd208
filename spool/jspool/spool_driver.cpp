// JSPOOL03.DLL as a user-mode spool driver: the spooler hands it the bytes
// the recording graphics driver writes with EngWritePrinter. By default they
// are collected in a temporary file that is played when the document ends;
// with the printer data value "RawMode" set, they flow straight into the
// renderer as they arrive.
#include <windows.h>

#include "jspool03.h"
#include "renderer_binding.h"
#include "spooler_api.h"

namespace {

constexpr DWORD kContextSignature = 0xA9876543;
constexpr DWORD kClosedSignature = 0xDEADF00D;

// State flags.
constexpr DWORD kStarted = 1;
constexpr DWORD kEnded = 2;
constexpr DWORD kAborted = 4;

// Where the document goes: the built-in temporary-file sink or the
// renderer's exports of the same shape.
struct SinkTable {
  IMF_STARTDOC open;
  IMF_ENDDOC end;
  IMF_WRITEPRINTER write;
  IMF_ABORT abort;
  IMF_SETFILEINFO set_file_info;
  IMF_EXCHANGEINFO exchange_info;
};

// One per document; zero-filled global allocation.
struct SpoolContext {
  DWORD signature;
  HANDLE printer;
  DWORD job_id;
  DWORD state;
  DWORD process_id;
  DWORD writes;
  DWORD start_pages;
  DWORD end_pages;
  SinkTable sink;
  HMODULE sink_module;  // the renderer's module; null for the built-in sink
  HANDLE sink_handle;
};

SpoolContext* ContextOf(HANDLE handle) {
  auto* context = static_cast<SpoolContext*>(handle);
  if (context == nullptr || context->signature != kContextSignature) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return context;
}

void ReleaseSinkModule(SpoolContext* context) {
  if (context->sink_module != nullptr) FreeLibrary(context->sink_module);
  context->sink_module = nullptr;
}

// ---------------------------------------------------------------------------
// The built-in sink: a temporary job file, played when the document ends.

struct TempJobFile {
  HANDLE printer;
  DWORD job_id;
  HANDLE file;
  char name[MAX_PATH];
  // The error of the first write that did not reach the file, 0 while all
  // did. A file with a hole in it is never played.
  DWORD write_error;
};

HANDLE WINAPI TempFileOpen(HANDLE printer, DWORD job_id) {
  char directory[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, directory);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  auto* job = static_cast<TempJobFile*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(TempJobFile)));
  if (job == nullptr) return nullptr;
  job->printer = printer;
  job->job_id = job_id;
  if (!GetTempFileNameA(directory, "IMF", 0, job->name)) {
    HeapFree(GetProcessHeap(), 0, job);
    return nullptr;
  }
  job->file = CreateFileA(job->name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (job->file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    DeleteFileA(job->name);
    HeapFree(GetProcessHeap(), 0, job);
    SetLastError(error);
    return nullptr;
  }
  return job;
}

// Once a write has failed, the rest of the document is refused: what comes
// after the hole is of no use.
BOOL WINAPI TempFileWrite(HANDLE handle, LPVOID bytes, DWORD size, LPDWORD written) {
  auto* job = static_cast<TempJobFile*>(handle);
  DWORD count = 0;
  if (job->write_error == 0) {
    if (!WriteFile(job->file, bytes, size, &count, nullptr)) {
      job->write_error = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
    } else if (count != size) {
      job->write_error = ERROR_WRITE_FAULT;  // a short write: the volume is full
    }
  }
  if (written != nullptr) *written = count;
  if (job->write_error != 0) {
    SetLastError(job->write_error);
    return FALSE;
  }
  return TRUE;
}

void FreeTempFile(TempJobFile* job) {
  DeleteFileA(job->name);
  HeapFree(GetProcessHeap(), 0, job);
}

// Plays the collected document, unless part of it never reached the file:
// then the job fails with that write's error and nothing is played.
BOOL WINAPI TempFileEnd(HANDLE handle) {
  auto* job = static_cast<TempJobFile*>(handle);
  CloseHandle(job->file);
  if (job->write_error != 0) {
    const DWORD error = job->write_error;
    FreeTempFile(job);
    SetLastError(error);
    return FALSE;
  }
  const BOOL played = ImfPrintJob(job->printer, job->name, nullptr, job->job_id, 1, nullptr,
                                  nullptr);
  const DWORD error = GetLastError();
  FreeTempFile(job);
  SetLastError(error);
  return played;
}

BOOL WINAPI TempFileAbort(HANDLE handle) {
  auto* job = static_cast<TempJobFile*>(handle);
  CloseHandle(job->file);
  FreeTempFile(job);
  return TRUE;
}

constexpr SinkTable kTempFileSink = {&TempFileOpen, &TempFileEnd, &TempFileWrite,
                                     &TempFileAbort, nullptr,      nullptr};

// Ends the document at the sink without playing it and lets go of the sink.
BOOL AbortSink(SpoolContext* context) {
  BOOL result = TRUE;
  if (context->sink_handle != nullptr && context->sink.abort != nullptr) {
    result = context->sink.abort(context->sink_handle);
  }
  context->sink_handle = nullptr;
  ReleaseSinkModule(context);
  return result;
}

// Asking the spooler and binding the renderer allocate; nothing may throw
// out of the spool driver's entry points.
bool RawMode(HANDLE printer) {
  try {
    return jspool::ReadPrinterDword(printer, IMF_RAW_MODE_VALUE) != 0;
  } catch (...) {
    return false;
  }
}

bool Bind(HANDLE printer, jspool::RendererBinding* renderer) {
  try {
    return jspool::BindRenderer(printer, true, renderer);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
}

}  // namespace

extern "C" {

HANDLE WINAPI DrvSplStartDoc(HANDLE hPrinter, DWORD JobId) {
  auto* context = static_cast<SpoolContext*>(GlobalAlloc(GPTR, sizeof(SpoolContext)));
  if (context == nullptr) return nullptr;
  context->signature = kContextSignature;
  context->printer = hPrinter;
  context->job_id = JobId;
  context->state = kStarted;
  context->process_id = GetCurrentProcessId();

  if (RawMode(hPrinter)) {
    jspool::RendererBinding renderer;
    if (!Bind(hPrinter, &renderer)) {
      GlobalFree(context);
      return nullptr;
    }
    context->sink = {renderer.start_doc,     renderer.end_doc,       renderer.write_printer,
                     renderer.abort,         renderer.set_file_info, renderer.exchange_info};
    context->sink_module = renderer.module;
  } else {
    context->sink = kTempFileSink;
  }

  context->sink_handle = context->sink.open(hPrinter, JobId);
  if (context->sink_handle == nullptr) {
    const DWORD error = GetLastError();
    ReleaseSinkModule(context);
    context->signature = kClosedSignature;
    GlobalFree(context);
    SetLastError(error);
    return nullptr;
  }
  return context;
}

BOOL WINAPI DrvSplWritePrinter(HANDLE hDriver, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  if (pcWritten != nullptr) *pcWritten = 0;
  SpoolContext* context = ContextOf(hDriver);
  if (context == nullptr) return FALSE;
  ++context->writes;
  if (context->sink_handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return context->sink.write(context->sink_handle, pBuf, cbBuf, pcWritten);
}

BOOL WINAPI DrvSplStartPage(HANDLE hDriver) {
  SpoolContext* context = ContextOf(hDriver);
  if (context == nullptr) return FALSE;
  ++context->start_pages;
  return TRUE;
}

BOOL WINAPI DrvSplEndPage(HANDLE hDriver) {
  SpoolContext* context = ContextOf(hDriver);
  if (context == nullptr) return FALSE;
  ++context->end_pages;
  return TRUE;
}

BOOL WINAPI DrvSplEndDoc(HANDLE hDriver) {
  SpoolContext* context = ContextOf(hDriver);
  if (context == nullptr) return FALSE;
  context->state |= kEnded;
  // Nothing to end after an abort: the sink is gone.
  if (context->sink_handle == nullptr) return FALSE;
  const BOOL result = context->sink.end != nullptr ? context->sink.end(context->sink_handle) : TRUE;
  const DWORD error = GetLastError();
  context->sink_handle = nullptr;
  ReleaseSinkModule(context);
  SetLastError(error);
  return result;
}

BOOL WINAPI DrvSplAbort(HANDLE hDriver) {
  SpoolContext* context = ContextOf(hDriver);
  if (context == nullptr) return FALSE;
  context->state |= kAborted;
  return AbortSink(context);
}

VOID WINAPI DrvSplClose(HANDLE hDriver) {
  SpoolContext* context = ContextOf(hDriver);
  if (context == nullptr) return;
  // A document neither ended nor aborted leaves no file or module behind.
  AbortSink(context);
  context->signature = kClosedSignature;
  GlobalFree(context);
}

}  // extern "C"
