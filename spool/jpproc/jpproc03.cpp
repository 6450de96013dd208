// JPPROC03.DLL: print processor for journals ("IMF") and printer-ready data
// ("RAW"). Whatever the datatype says, the first four bytes decide: data
// that start with "YIMF" are played through JSPOOL03's player, anything
// else is copied to the printer unchanged. Pause, resume and cancel come
// from another spooler thread through ControlPrintProcessor and reach the
// printing thread through the state flags and an auto-reset event.
#include "jpproc03.h"

#include <winspool.h>
#include <winsplp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "byteorder.h"
#include "journal_format.h"
#include "jspool03.h"
#include "splhlp03.h"
#include "win_text.h"

namespace {

constexpr DWORD kProcessorSignature = 0x51525354;
constexpr LONG kCancelled = 1;
constexpr LONG kPaused = 8;
constexpr DWORD kChunk = 65536;

// DOC_INFO_2 modes the forwarded path uses.
constexpr DWORD kModeChannel = 2;
constexpr DWORD kModeReadSpoolJob = DI_READ_SPOOL_JOB;

// The datatypes, in the order that gives their index (1-based).
constexpr const wchar_t* kDatatypes[] = {L"RAW", L"IMF"};

DWORD DatatypeIndex(const wchar_t* name) {
  if (name == nullptr) return 0;
  for (DWORD i = 0; i < sizeof kDatatypes / sizeof kDatatypes[0]; ++i) {
    if (_wcsicmp(name, kDatatypes[i]) == 0) return i + 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The spooler entry module: the router when it is loaded in the process,
// else WINSPOOL.DRV from the system directory. It is chosen when the DLL is
// loaded, or at first use when neither was loaded then. OpenPrinterW and
// StartDocPrinterW are taken from it at each use.

HMODULE g_entry_module = nullptr;

HMODULE EntryModule() {
  if (g_entry_module == nullptr) g_entry_module = GetModuleHandleA("SPOOLSS");
  if (g_entry_module == nullptr) {
    g_entry_module = LoadLibraryExA("WINSPOOL.DRV", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  return g_entry_module;
}

BOOL EntryOpenPrinter(LPWSTR name, HANDLE* printer) {
  auto open = reinterpret_cast<decltype(&::OpenPrinterW)>(
      reinterpret_cast<void (*)()>(GetProcAddress(EntryModule(), "OpenPrinterW")));
  if (open == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  return open(name, printer, nullptr);
}

DWORD EntryStartDoc(HANDLE printer, DWORD level, void* info) {
  auto start = reinterpret_cast<decltype(&::StartDocPrinterW)>(
      reinterpret_cast<void (*)()>(GetProcAddress(EntryModule(), "StartDocPrinterW")));
  if (start == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return 0;
  }
  return start(printer, level, static_cast<BYTE*>(info));
}

wchar_t* CopyOf(const wchar_t* text) {
  if (text == nullptr) return nullptr;
  const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(LocalAlloc(LMEM_FIXED, bytes));
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return copy;
}

// ---------------------------------------------------------------------------
// The processor object

// The job as the player and the raw copy read it: bytes already taken from
// the stream (the signature that was looked at) come first, then
// ReadPrinter.
struct JobStream {
  HANDLE printer;
  BYTE pending[journal::kSignatureSize];
  DWORD pending_count;
  DWORD pending_at;
};

struct Processor {
  DWORD signature;
  DWORD size;
  HANDLE printer;
  HANDLE pause_event;
  volatile LONG state;
  DWORD datatype;
  wchar_t* printer_name;
  wchar_t* document_name;
  wchar_t* output_file;
  wchar_t* datatype_name;
  wchar_t* parameters;
  wchar_t* open_printer_name;
  DWORD job_id;
  DWORD copies;
  JobStream stream;  // the job being read
};

Processor* ProcessorOf(HANDLE handle) {
  auto* processor = static_cast<Processor*>(handle);
  if (processor == nullptr || processor->signature != kProcessorSignature) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return processor;
}

void FreeProcessor(Processor* p) {
  for (wchar_t* text : {p->printer_name, p->document_name, p->output_file, p->datatype_name,
                        p->parameters, p->open_printer_name}) {
    if (text != nullptr) LocalFree(text);
  }
  if (p->pause_event != nullptr) CloseHandle(p->pause_event);
  if (p->printer != nullptr) ClosePrinter(p->printer);
  p->signature = 0;
  LocalFree(p);
}

HANDLE Open(LPWSTR printer_name, const PRINTPROCESSOROPENDATA* open_data) {
  DWORD datatype = 0;
  if (open_data != nullptr) {
    datatype = DatatypeIndex(open_data->pDatatype);
    if (datatype == 0) {
      SetLastError(ERROR_INVALID_DATATYPE);
      return nullptr;
    }
  }
  HANDLE printer = nullptr;
  if (!EntryOpenPrinter(printer_name, &printer)) return nullptr;
  if (open_data != nullptr && open_data->pPrinterName != nullptr) {
    std::string name = wintext::ToNarrow(open_data->pPrinterName);
    HANDLE probe = nullptr;
    if (OpenPrinterA(name.data(), &probe, nullptr)) {
      // Closed through the wrapper when it is loaded; a handle is never
      // left open for want of it.
      HMODULE wrapper = GetModuleHandleA("SPLHLP03");
      auto close = wrapper != nullptr ? reinterpret_cast<decltype(&YSP_ClosePrinter)>(
                                            reinterpret_cast<void (*)()>(
                                                GetProcAddress(wrapper, "YSP_ClosePrinter")))
                                      : nullptr;
      if (close != nullptr) {
        close(probe);
      } else {
        ClosePrinter(probe);
      }
    }
  }
  auto* p = static_cast<Processor*>(LocalAlloc(LPTR, sizeof(Processor)));
  if (p == nullptr) {
    ClosePrinter(printer);
    return nullptr;
  }
  p->signature = kProcessorSignature;
  p->size = sizeof(Processor);
  p->printer = printer;
  p->datatype = datatype;
  p->copies = 1;
  p->pause_event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  p->printer_name = CopyOf(printer_name);
  bool copied = p->pause_event != nullptr && p->printer_name != nullptr;
  if (open_data != nullptr) {
    p->job_id = open_data->JobId;
    auto copy = [&](wchar_t** to, const wchar_t* from) {
      *to = CopyOf(from);
      copied = copied && (from == nullptr || *to != nullptr);
    };
    copy(&p->document_name, open_data->pDocumentName);
    copy(&p->output_file, open_data->pOutputFile);
    copy(&p->datatype_name, open_data->pDatatype);
    copy(&p->parameters, open_data->pParameters);
    copy(&p->open_printer_name, open_data->pPrinterName);
  }
  if (!copied) {
    FreeProcessor(p);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return p;
}

// Blocks while the job is paused. Resume and cancel set the event.
void WaitWhilePaused(Processor* p) {
  while ((InterlockedCompareExchange(&p->state, 0, 0) & kPaused) != 0) {
    WaitForSingleObject(p->pause_event, INFINITE);
  }
}

bool IsCancelled(Processor* p) {
  return (InterlockedCompareExchange(&p->state, 0, 0) & kCancelled) != 0;
}

// The player's cancel check: stop for a handle that is no processor, wait
// while paused, then stop when cancelled.
BOOL WINAPI CancelCheck(LPVOID argument) {
  auto* p = static_cast<Processor*>(argument);
  if (p == nullptr || p->signature != kProcessorSignature) return TRUE;
  WaitWhilePaused(p);
  return IsCancelled(p);
}

// ---------------------------------------------------------------------------
// Reading the job

BOOL WINAPI StreamRead(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD got) {
  auto* stream = static_cast<JobStream*>(handle);
  *got = 0;
  if (stream->pending_at < stream->pending_count) {
    const DWORD n = std::min(size, stream->pending_count - stream->pending_at);
    std::memcpy(buffer, stream->pending + stream->pending_at, n);
    stream->pending_at += n;
    *got = n;
    return TRUE;
  }
  return ReadPrinter(stream->printer, buffer, size, got);
}

// The spooled document's reader: OpenPrinter on the job's name.
BOOL WINAPI JobOpen(IMF_READER* reader) {
  Processor* p = ProcessorOf(reader->pContext);
  if (p == nullptr) return FALSE;
  HANDLE job = nullptr;
  if (!OpenPrinterA(const_cast<char*>(reader->pJobName), &job, nullptr)) return FALSE;
  p->stream = {job, {}, 0, 0};
  reader->hRead = &p->stream;
  reader->hClose = job;
  return TRUE;
}

BOOL WINAPI JobClose(HANDLE job) { return ClosePrinter(job); }

// A forwarded job's reader: the processor's printer, reading the spooled
// job through a DI_READ_SPOOL_JOB document.
BOOL WINAPI ForwardOpen(IMF_READER* reader) {
  Processor* p = ProcessorOf(reader->pContext);
  if (p == nullptr) return FALSE;
  HANDLE printer = nullptr;
  if (!EntryOpenPrinter(p->printer_name, &printer)) return FALSE;
  DOC_INFO_2W info = {nullptr, nullptr, nullptr, kModeReadSpoolJob, p->job_id};
  if (EntryStartDoc(printer, 2, &info) == 0) {
    const DWORD error = GetLastError();
    ClosePrinter(printer);
    SetLastError(error);
    return FALSE;
  }
  p->stream = {printer, {}, 0, 0};
  reader->hRead = &p->stream;
  reader->hClose = printer;
  return TRUE;
}

BOOL WINAPI ForwardClose(HANDLE printer) {
  EndDocPrinter(printer);
  return ClosePrinter(printer);
}

// Reads until `size` bytes arrived or the job has no more.
DWORD ReadUpTo(JobStream* stream, BYTE* buffer, DWORD size) {
  DWORD have = 0;
  while (have < size) {
    DWORD got = 0;
    if (!StreamRead(stream, buffer + have, size - have, &got) || got == 0 || got > size - have) {
      break;
    }
    have += got;
  }
  return have;
}

// Copies the job to the printer unchanged, 64 KiB at a time, bytes already
// taken from the stream first.
BOOL RawCopy(Processor* p, IMF_READER* reader) {
  bool opened_here = false;
  if (reader->pfnOpen != nullptr) {
    if (!reader->pfnOpen(reader)) return FALSE;
    opened_here = true;
  }
  auto* stream = static_cast<JobStream*>(reader->hRead);
  if (stream == nullptr) return FALSE;
  BOOL result = TRUE;
  DWORD written = 0;
  if (stream->pending_at < stream->pending_count) {
    const DWORD n = stream->pending_count - stream->pending_at;
    if (!WritePrinter(p->printer, stream->pending + stream->pending_at, n, &written) ||
        written != n) {
      result = FALSE;
    }
    stream->pending_at = stream->pending_count;
  }
  std::unique_ptr<BYTE[]> chunk(new (std::nothrow) BYTE[kChunk]);
  if (chunk == nullptr) result = FALSE;
  while (result) {
    DWORD got = 0;
    if (!StreamRead(stream, chunk.get(), kChunk, &got) || got == 0) break;
    WaitWhilePaused(p);
    if (IsCancelled(p)) break;
    if (!WritePrinter(p->printer, chunk.get(), got, &written) || written != got) result = FALSE;
  }
  if (opened_here) reader->pfnClose(reader->hClose);
  return result;
}

bool IsSignature(const BYTE* bytes) {
  return std::memcmp(bytes, journal::kSignature, journal::kSignatureSize) == 0;
}

// Prints one job: a journal is played, anything else copied raw.
BOOL PrintJob(Processor* p, IMF_READER* reader, const char* spool_file, DWORD level,
              void* doc_info) {
  if (EntryStartDoc(p->printer, level, doc_info) == 0) return FALSE;

  bool journal = false;
  const char* play_file = nullptr;
  if (spool_file != nullptr && spool_file[0] != '\0') {
    HANDLE file = CreateFileA(spool_file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      BYTE head[journal::kSignatureSize];
      DWORD got = 0;
      if (ReadFile(file, head, sizeof head, &got, nullptr) && got == sizeof head &&
          IsSignature(head)) {
        journal = true;
        play_file = spool_file;
      }
      CloseHandle(file);
    }
  }

  bool opened_reader = false;
  if (play_file == nullptr && reader->pfnOpen(reader)) {
    opened_reader = true;
    // The four bytes looked at stay with the stream: the player or the raw
    // copy gets them first.
    auto* stream = static_cast<JobStream*>(reader->hRead);
    stream->pending_count = ReadUpTo(stream, stream->pending, journal::kSignatureSize);
    stream->pending_at = 0;
    journal = stream->pending_count == journal::kSignatureSize && IsSignature(stream->pending);
    reader->pfnOpen = nullptr;  // later stages read on from here
  }

  BOOL result;
  DWORD error = 0;
  if (journal) {
    result = ImfPrintJob(p->printer, play_file, reader, p->job_id, p->copies, &CancelCheck, p);
    error = GetLastError();
    // Data that turned out not to be a journal are copied after all.
    if (!result && ImfGetLastError() == ERROR_DATATYPE_MISMATCH) {
      result = RawCopy(p, reader);
      error = GetLastError();
    }
  } else {
    result = RawCopy(p, reader);
    error = GetLastError();
  }
  if (opened_reader) reader->pfnClose(reader->hClose);
  EndDocPrinter(p->printer);
  SetLastError(error);
  return result;
}

// GetPrinterA at `level` into a buffer of the size it needs.
std::unique_ptr<BYTE[]> PrinterInfo(HANDLE printer, DWORD level) {
  DWORD needed = 0;
  GetPrinterA(printer, level, nullptr, 0, &needed);
  if (needed == 0) return nullptr;
  std::unique_ptr<BYTE[]> info(new (std::nothrow) BYTE[needed]);
  if (info == nullptr || !GetPrinterA(printer, level, info.get(), needed, &needed)) return nullptr;
  return info;
}

// The "NetIMF" check of a forwarded job: this printer names a print
// processor in "NetIMF", is a network printer, and the target printer uses
// that print processor. The journal then goes on unchanged.
bool ForwardsJournal(Processor* p, const wchar_t* target) {
  char wanted[MAX_PATH] = {};
  DWORD type = 0, needed = 0;
  if (GetPrinterDataA(p->printer, const_cast<char*>(JPPROC_NET_IMF_VALUE), &type,
                      reinterpret_cast<BYTE*>(wanted), sizeof wanted - 1,
                      &needed) != ERROR_SUCCESS ||
      type != REG_SZ || wanted[0] == '\0') {
    return false;
  }
  std::unique_ptr<BYTE[]> info5 = PrinterInfo(p->printer, 5);
  if (info5 == nullptr ||
      (reinterpret_cast<PRINTER_INFO_5A*>(info5.get())->Attributes & PRINTER_ATTRIBUTE_NETWORK) ==
          0) {
    return false;
  }
  std::string target_name = wintext::ToNarrow(target);
  HANDLE other = nullptr;
  if (!OpenPrinterA(target_name.data(), &other, nullptr)) return false;
  std::unique_ptr<BYTE[]> info2 = PrinterInfo(other, 2);
  const char* processor =
      info2 != nullptr ? reinterpret_cast<PRINTER_INFO_2A*>(info2.get())->pPrintProcessor : nullptr;
  const bool same = processor != nullptr && lstrcmpiA(processor, wanted) == 0;
  ClosePrinter(other);
  return same;
}

BOOL WINAPI EnumDatatypes(DWORD, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
  if (needed == nullptr || returned == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *returned = 0;
  DWORD total = 0;
  for (const wchar_t* name : kDatatypes) {
    total += sizeof(DATATYPES_INFO_1W) + (wcslen(name) + 1) * sizeof(wchar_t);
  }
  *needed = total;
  if (buffer == nullptr || size < total) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* info = reinterpret_cast<DATATYPES_INFO_1W*>(buffer);
  BYTE* top = buffer + size;
  for (const wchar_t* name : kDatatypes) {
    const size_t bytes = (wcslen(name) + 1) * sizeof(wchar_t);
    top -= bytes;
    std::memcpy(top, name, bytes);
    info[*returned].pName = reinterpret_cast<LPWSTR>(top);
    ++*returned;
  }
  return TRUE;
}

// Runs `body`, turning an exception (only running out of memory can raise
// one) into the Windows way of failing: nothing throws out of an export.
template <typename Result, typename Body>
Result Guarded(Result failed, Body body) {
  try {
    return body();
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return failed;
  }
}

HANDLE WINAPI TableOpen(LPWSTR printer_name) {
  return Guarded<HANDLE>(nullptr, [&] { return Open(printer_name, nullptr); });
}

BOOL ForwardJob(HANDLE handle, const JPPROC_FORWARD_JOB* job) {
  Processor* p = ProcessorOf(handle);
  if (p == nullptr) return FALSE;
  if (job == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  p->datatype = DatatypeIndex(job->pDatatype);
  p->job_id = job->JobId;
  std::string job_name = wintext::ToNarrow(job->pDocumentName);
  IMF_READER reader = {p, job_name.c_str(), &ForwardOpen, nullptr, &StreamRead, nullptr,
                       &ForwardClose};
  DOC_INFO_2W info = {const_cast<LPWSTR>(job->pDocumentName),
                      const_cast<LPWSTR>(job->pTargetPrinter), const_cast<LPWSTR>(job->pDatatype),
                      kModeChannel, job->JobId};
  BOOL result;
  if (job->pTargetPrinter != nullptr && ForwardsJournal(p, job->pTargetPrinter)) {
    if (EntryStartDoc(p->printer, 2, &info) == 0) return FALSE;
    result = RawCopy(p, &reader);
    const DWORD error = GetLastError();
    EndDocPrinter(p->printer);
    SetLastError(error);
  } else {
    result = PrintJob(p, &reader, job->pSpoolFile, 2, &info);
  }
  return result;
}

BOOL WINAPI PrintForwardedJob(HANDLE handle, const JPPROC_FORWARD_JOB* job) {
  return Guarded<BOOL>(FALSE, [&] { return ForwardJob(handle, job); });
}

}  // namespace

extern "C" {

BOOL WINAPI EnumPrintProcessorDatatypesW(LPWSTR, LPWSTR, DWORD Level, LPBYTE pDatatypes,
                                         DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return EnumDatatypes(Level, pDatatypes, cbBuf, pcbNeeded, pcReturned);
}

HANDLE WINAPI OpenPrintProcessor(LPWSTR pPrinterName,
                                 PPRINTPROCESSOROPENDATA pPrintProcessorOpenData) {
  if (pPrinterName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Guarded<HANDLE>(nullptr, [&] { return Open(pPrinterName, pPrintProcessorOpenData); });
}

BOOL WINAPI PrintDocumentOnPrintProcessor(HANDLE hPrintProcessor, LPWSTR pDocumentName) {
  Processor* p = ProcessorOf(hPrintProcessor);
  if (p == nullptr) return FALSE;
  return Guarded<BOOL>(FALSE, [&] {
    // The name the spooler passes names the job: opening it reads the job.
    std::string job_name = wintext::ToNarrow(pDocumentName);
    IMF_READER reader = {p, job_name.c_str(), &JobOpen, nullptr, &StreamRead, nullptr, &JobClose};
    char spool_file[MAX_PATH] = {};
    const bool known = YSP_MakeSpoolFilePath(p->job_id, spool_file, MAX_PATH) != FALSE;
    DOC_INFO_1W info = {p->document_name, p->output_file, nullptr};
    return PrintJob(p, &reader, known ? spool_file : nullptr, 1, &info);
  });
}

BOOL WINAPI ControlPrintProcessor(HANDLE hPrintProcessor, DWORD Command) {
  if (hPrintProcessor == nullptr && Command == JOB_CONTROL_CANCEL) return TRUE;
  Processor* p = ProcessorOf(hPrintProcessor);
  if (p == nullptr) return FALSE;
  switch (Command) {
    case JOB_CONTROL_PAUSE:
      ResetEvent(p->pause_event);
      InterlockedOr(&p->state, kPaused);
      return TRUE;
    case JOB_CONTROL_RESUME:
      if ((InterlockedAnd(&p->state, ~kPaused) & kPaused) != 0) SetEvent(p->pause_event);
      return TRUE;
    case JOB_CONTROL_CANCEL:
      InterlockedOr(&p->state, kCancelled);
      if ((InterlockedAnd(&p->state, ~kPaused) & kPaused) != 0) SetEvent(p->pause_event);
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL WINAPI ClosePrintProcessor(HANDLE hPrintProcessor) {
  Processor* p = ProcessorOf(hPrintProcessor);
  if (p == nullptr) return FALSE;
  FreeProcessor(p);
  return TRUE;
}

// The spooler passes the datatype as a wide string, whatever the header's
// LPTSTR says.
DWORD WINAPI GetPrintProcessorCapabilities(LPTSTR pValueName, DWORD, LPBYTE pData, DWORD nSize,
                                           LPDWORD pcbNeeded) {
  constexpr DWORD kCapsSize = 16;  // PRINTPROCESSOR_CAPS_1
  if (pcbNeeded != nullptr) *pcbNeeded = kCapsSize;
  if (pData == nullptr || pValueName == nullptr) return ERROR_INVALID_PARAMETER;
  if (nSize < kCapsSize) return ERROR_MORE_DATA;
  bytes::Store32(pData + offsetof(PRINTPROCESSOR_CAPS_1, dwLevel), 1);
  if (DatatypeIndex(reinterpret_cast<const wchar_t*>(pValueName)) == 0) {
    return ERROR_INVALID_DATATYPE;
  }
  bytes::Store32(pData + offsetof(PRINTPROCESSOR_CAPS_1, dwNupOptions), 1);
  bytes::Store32(pData + offsetof(PRINTPROCESSOR_CAPS_1, dwNumberOfCopies), 0xFFFFFFFF);
  return ERROR_SUCCESS;
}

BOOL WINAPI InstallPrintProcessor(HWND) { return TRUE; }

BOOL WINAPI InitializePrintProcessor(JPPROC_FUNCTIONS* pFunctions) {
  if (pFunctions == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pFunctions->pfnEnumDatatypes = &EnumDatatypes;
  pFunctions->pfnOpen = &TableOpen;
  pFunctions->pfnPrintForwardedJob = &PrintForwardedJob;
  pFunctions->pfnClose = &ClosePrintProcessor;
  pFunctions->pfnControl = &ControlPrintProcessor;
  return TRUE;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    g_entry_module = GetModuleHandleA("SPOOLSS");
  }
  return TRUE;
}

}  // extern "C"
