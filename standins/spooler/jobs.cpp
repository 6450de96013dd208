// The spooler functions about documents and jobs. A document started on a
// printer becomes a job: its bytes go to a spool file and are despooled
// through the printer's print processor when the document ends, or, for a
// printer whose "SPLUserModePrinterDriver" names a spool driver, they go to
// that driver as they arrive. Documents started on a port (", Port"
// handles, or DI_CHANNEL documents) go straight to the port's file.
#include <windows.h>

#include <winspool.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "spooler_state.h"

using namespace splhost;

namespace {

// DOC_INFO_2 modes.
constexpr DWORD kChannelMode = 2;  // the document goes to the printer's port (or another printer)
// The mode in which StartDocPrinterW attaches the handle to an existing spooled job for
// ReadPrinter instead of creating one.
constexpr DWORD kReadSpoolJob = DI_READ_SPOOL_JOB;

// Keeps job strings free of null pointers.
std::wstring Text(LPCWSTR text) { return text != nullptr ? text : L""; }

// The port name is used as a file path. OPEN_ALWAYS creates it when missing, and FILE_APPEND_DATA
// makes each document add to its end.
HANDLE OpenPort(const std::wstring& port) {
  return CreateFileW(port.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A new job on `printer`, with its spool file open for writing. Lock held.
Job* NewJob(Printer* printer, const std::wstring& document, const std::wstring& output,
            const std::wstring& datatype, bool spool_file) {
  auto job = std::make_unique<Job>();
  // Port documents also draw numbers from next_job, so job and port ids share one sequence.
  job->id = state().next_job++;
  job->printer = printer;
  job->document = document;
  job->output = output;
  // An empty datatype falls back to the printer's default.
  job->datatype = datatype.empty() ? printer->datatype : datatype;
  if (spool_file) {
    wchar_t name[32];
    swprintf(name, 32, L"\\%05lu.SPL", static_cast<unsigned long>(job->id));
    job->spool_path = state().spool_directory + name;
    job->spool_file = CreateFileW(job->spool_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed create returns before the job is stored, so the unique_ptr frees it. The id stays
    // consumed and CreateFileW's error stays set.
    if (job->spool_file == INVALID_HANDLE_VALUE) return nullptr;
  }
  Job* added = job.get();
  state().jobs[job->id] = std::move(job);
  return added;
}

// Job `id` of the printer that `printer` is open on, with the state locked;
// null with the error set when the handle or the job is not one of ours.
Job* JobOf(HANDLE printer, DWORD id) {
  Handle* handle = HandleOf(printer);
  if (handle == nullptr) return nullptr;
  auto it = state().jobs.find(id);
  // A job of another printer is refused the same way as a missing one.
  if (it == state().jobs.end() || it->second->printer != handle->printer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return it->second.get();
}

// The handle is closed before the delete, since the file was opened without delete sharing and
// could not be deleted while open.
void DropSpoolFile(Job* job) {
  if (job->spool_file != INVALID_HANDLE_VALUE) CloseHandle(job->spool_file);
  job->spool_file = INVALID_HANDLE_VALUE;
  if (!job->spool_path.empty()) DeleteFileW(job->spool_path.c_str());
}

// Ends what the handle's document was doing at the spool driver, outside
// the lock.
void CloseSpoolDriver(SpoolDriver* driver) {
  // Closes only a document that was started, then resets the driver, so a second call does
  // nothing.
  if (driver->context != nullptr) driver->close(driver->context);
  if (driver->module != nullptr) FreeLibrary(driver->module);
  *driver = SpoolDriver();
}

}  // namespace

extern "C" {

DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  if (pDocInfo == nullptr || (Level != 1 && Level != 2)) {
    SetLastError(Level != 1 && Level != 2 ? ERROR_INVALID_LEVEL : ERROR_INVALID_PARAMETER);
    return 0;
  }
  // DOC_INFO_2 begins with the fields of DOC_INFO_1.
  const auto* info = reinterpret_cast<const DOC_INFO_2W*>(pDocInfo);
  // Level 1 has no mode and counts as mode 0.
  const DWORD mode = Level == 2 ? info->dwMode : 0;
  // The spool driver of the handle's last document is closed first.
  SpoolDriver previous;
  {
    Locked hold;
    Handle* handle = HandleOf(hPrinter);
    if (handle == nullptr) return 0;
    // The last document's driver is taken only when no document is in progress. It is closed
    // outside the lock because the driver's close may call back into locking functions.
    if (handle->job == nullptr) std::swap(previous, handle->driver);
  }
  CloseSpoolDriver(&previous);

  SpoolDriver driver;
  Handle* handle;
  Job* job;
  {
    Locked hold;
    // The handle is looked up again because the lock was dropped.
    handle = HandleOf(hPrinter);
    if (handle == nullptr) return 0;
    // One document at a time per handle. Server and job-read handles cannot start documents at
    // all.
    if (handle->job != nullptr || handle->reading != nullptr ||
        handle->port_file != INVALID_HANDLE_VALUE || handle->kind == HandleKind::kServer ||
        handle->kind == HandleKind::kJobRead) {
      SetLastError(handle->kind == HandleKind::kServer || handle->kind == HandleKind::kJobRead
                       ? ERROR_INVALID_HANDLE
                       : ERROR_INVALID_PRINTER_STATE);
      return 0;
    }
    Printer* printer = handle->printer;

    if (mode == kReadSpoolJob) {
      // Reading a spooled job of this printer through this handle.
      auto it = state().jobs.find(info->JobId);
      // Only printer handles may read, and only a fully spooled, unfinished job of this printer.
      // No job is created, and the caller's JobId is returned.
      if (handle->kind != HandleKind::kPrinter || it == state().jobs.end() ||
          it->second->printer != printer || !it->second->spooled || it->second->ended) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      handle->reading = it->second.get();
      handle->read_at = 0;
      return info->JobId;
    }
    // In channel mode a pOutputFile naming a known printer routes the document there. Otherwise
    // pOutputFile is kept as the job's output file.
    Printer* target = info->pOutputFile != nullptr ? FindPrinter(info->pOutputFile) : nullptr;
    if (mode == kChannelMode && target != nullptr) {
      // Passed on to another printer: a new job there.
      job = NewJob(target, Text(info->pDocName), L"", Text(info->pDatatype), true);
      if (job == nullptr) return 0;
      handle->job = job;
      return job->id;
    }
    if (handle->kind == HandleKind::kPort || mode == kChannelMode) {
      handle->port_file = OpenPort(printer->port);
      if (handle->port_file == INVALID_HANDLE_VALUE) return 0;
      // A port document takes the id of the job the despooler is printing to the port, else a
      // fresh number that has no entry in jobs. WritePrinter's notifications carry this id.
      handle->port_job = printer->printing_job != 0 ? printer->printing_job : state().next_job++;
      return handle->port_job;
    }
    bool named = false;
    // named is set when the printer names a spool driver. Naming one that cannot be bound fails,
    // and a named driver means no spool file.
    const bool bound = BindSpoolDriver(*printer, &driver, &named);
    if (named && !bound) return 0;
    job = NewJob(printer, Text(info->pDocName), Text(info->pOutputFile), Text(info->pDatatype),
                 !named);
    if (job == nullptr) {
      CloseSpoolDriver(&driver);
      return 0;
    }
    handle->job = job;
    // Spool-file jobs finish here under the lock; only driver documents go on.
    if (!named) return job->id;
  }
  // The spool driver starts its document outside the lock: it calls back.
  driver.context = driver.start_doc(hPrinter, job->id);
  const DWORD error = GetLastError();
  Locked hold;
  // On failure the job ends as errored and deleted, and the handle is freed for another document.
  if (driver.context == nullptr) {
    handle->job = nullptr;
    EndJob(job, JOB_STATUS_ERROR | JOB_STATUS_DELETED);
    job->last_error = error;
    FreeLibrary(driver.module);
    SetLastError(error);
    return 0;
  }
  // The driver is stored only on success, so a non-null context marks a driver document for the
  // other functions.
  handle->driver = driver;
  return job->id;
}

BOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
  BOOL(WINAPI * start_page)(HANDLE) = nullptr;
  HANDLE context;
  {
    Locked hold;
    Handle* handle = HandleOf(hPrinter);
    if (handle == nullptr) return FALSE;
    // Port documents succeed without counting pages; a handle with no document fails.
    if (handle->job == nullptr) return handle->port_file != INVALID_HANDLE_VALUE;
    ++handle->job->pages;
    start_page = handle->driver.start_page;
    context = handle->driver.context;
  }
  return start_page != nullptr ? start_page(context) : TRUE;
}

BOOL WINAPI EndPagePrinter(HANDLE hPrinter) {
  BOOL(WINAPI * end_page)(HANDLE) = nullptr;
  HANDLE context;
  {
    Locked hold;
    Handle* handle = HandleOf(hPrinter);
    if (handle == nullptr) return FALSE;
    if (handle->job == nullptr) return handle->port_file != INVALID_HANDLE_VALUE;
    end_page = handle->driver.end_page;
    context = handle->driver.context;
  }
  return end_page != nullptr ? end_page(context) : TRUE;
}

// Three paths, tried in order: port file, spool driver, spool file. *pcWritten is zeroed first so
// every failure reports 0.
BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  if (pcWritten == nullptr || (pBuf == nullptr && cbBuf != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcWritten = 0;
  SpoolDriver driver;
  DWORD port_job = 0;
  {
    Locked hold;
    Handle* handle = HandleOf(hPrinter);
    if (handle == nullptr) return FALSE;
    if (handle->port_file != INVALID_HANDLE_VALUE) {
      if (!WriteFile(handle->port_file, pBuf, cbBuf, pcWritten, nullptr)) return FALSE;
      port_job = handle->port_job;
    } else if (handle->job != nullptr && handle->driver.context != nullptr) {
      driver = handle->driver;
      // The requested size is counted, since the driver's actual count is known only after the
      // lock is dropped.
      handle->job->bytes += cbBuf;
    } else if (handle->job != nullptr) {
      if (!WriteFile(handle->job->spool_file, pBuf, cbBuf, pcWritten, nullptr)) return FALSE;
      handle->job->bytes += *pcWritten;
      return TRUE;
    } else {
      SetLastError(ERROR_SPL_NO_STARTDOC);
      return FALSE;
    }
  }
  if (port_job != 0) {
    Notify(SPLHOST_EVENT_PORT_WRITE, port_job, *pcWritten);
    return TRUE;
  }
  // Called outside the lock because the driver may call back.
  return driver.write_printer(driver.context, pBuf, cbBuf, pcWritten);
}

BOOL WINAPI ReadPrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pNoBytesRead) {
  if (pNoBytesRead == nullptr || (pBuf == nullptr && cbBuf != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pNoBytesRead = 0;
  DWORD job_id;
  {
    Locked hold;
    Handle* handle = HandleOf(hPrinter);
    if (handle == nullptr) return FALSE;
    Job* job = handle->reading;
    if (job == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // The despooler's own handle on the spool file while it has one (the
    // file may be locked against everyone else), else one of this handle's.
    HANDLE file = job->spool_file;
    // The despooler's own handle is used while it has one open on a spooled job; otherwise this
    // handle opens its own, kept until ClosePrinter.
    if (file == INVALID_HANDLE_VALUE || !job->spooled) {
      if (handle->read_file == INVALID_HANDLE_VALUE) {
        handle->read_file = CreateFileW(job->spool_path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
      }
      file = handle->read_file;
    }
    // An explicit offset keeps this handle's position independent of the despooler's reads on a
    // shared file handle.
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(handle->read_at);
    at.OffsetHigh = static_cast<DWORD>(handle->read_at >> 32);
    // ERROR_HANDLE_EOF counts as success with 0 bytes, which marks the end of the job.
    if (file == INVALID_HANDLE_VALUE ||
        (!ReadFile(file, pBuf, cbBuf, pNoBytesRead, &at) && GetLastError() != ERROR_HANDLE_EOF)) {
      return FALSE;
    }
    handle->read_at += *pNoBytesRead;
    job_id = job->id;
  }
  Notify(SPLHOST_EVENT_JOB_READ, job_id, *pNoBytesRead);
  return TRUE;
}

BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
  SpoolDriver driver;
  Job* job;
  {
    Locked hold;
    Handle* handle = HandleOf(hPrinter);
    if (handle == nullptr) return FALSE;
    // Reading detaches without ending or touching the job.
    if (handle->reading != nullptr && handle->kind == HandleKind::kPrinter) {
      handle->reading = nullptr;
      return TRUE;
    }
    if (handle->port_file != INVALID_HANDLE_VALUE) {
      CloseHandle(handle->port_file);
      handle->port_file = INVALID_HANDLE_VALUE;
      handle->port_job = 0;
      return TRUE;
    }
    job = handle->job;
    if (job == nullptr) {
      SetLastError(ERROR_SPL_NO_STARTDOC);
      return FALSE;
    }
    handle->job = nullptr;
    if (handle->driver.context == nullptr) {
      CloseHandle(job->spool_file);
      job->spool_file = INVALID_HANDLE_VALUE;
      // spooled must be set first, since ScheduleDespool ignores unspooled jobs.
      job->spooled = true;
      job->status = 0;
      ScheduleDespool(job);
      return TRUE;
    }
    driver = handle->driver;
  }
  // The spool driver ends its document (and may play it) outside the lock.
  const BOOL printed = driver.end_doc(driver.context);
  const DWORD error = GetLastError();
  Locked hold;
  job->printed = printed;
  job->last_error = error;
  job->spooled = true;
  EndJob(job, printed ? JOB_STATUS_PRINTED : JOB_STATUS_ERROR);
  SetLastError(error);
  return printed;
}

BOOL WINAPI AbortPrinter(HANDLE hPrinter) {
  SpoolDriver driver;
  Job* job;
  {
    Locked hold;
    Handle* handle = HandleOf(hPrinter);
    if (handle == nullptr) return FALSE;
    job = handle->job;
    if (job == nullptr) {
      if (handle->port_file == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_SPL_NO_STARTDOC);
        return FALSE;
      }
      CloseHandle(handle->port_file);
      handle->port_file = INVALID_HANDLE_VALUE;
      return TRUE;
    }
    handle->job = nullptr;
    if (handle->driver.context == nullptr) {
      // The partial spool file is deleted and the job ended as deleted.
      DropSpoolFile(job);
      job->cancelled = true;
      EndJob(job, JOB_STATUS_DELETED);
      return TRUE;
    }
    driver = handle->driver;
  }
  // abort is optional, and the context is left for the later close.
  if (driver.abort != nullptr) driver.abort(driver.context);
  Locked hold;
  job->cancelled = true;
  EndJob(job, JOB_STATUS_DELETED);
  return TRUE;
}

BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  bool open_document;
  {
    Locked hold;
    Handle* handle = HandleOf(hPrinter);
    if (handle == nullptr) return FALSE;
    open_document = handle->job != nullptr;
  }
  // A document left open is aborted, as the spooler does for a client that
  // goes away.
  if (open_document) AbortPrinter(hPrinter);
  Handle* handle;
  {
    Locked hold;
    handle = HandleOf(hPrinter);
    if (handle == nullptr) return FALSE;
    // Once out of the set, the handle is torn down outside the lock, because the driver's close
    // may call back.
    state().handles.erase(handle);
  }
  CloseSpoolDriver(&handle->driver);
  if (handle->port_file != INVALID_HANDLE_VALUE) CloseHandle(handle->port_file);
  if (handle->read_file != INVALID_HANDLE_VALUE) CloseHandle(handle->read_file);
  handle->signature = 0;
  delete handle;
  return TRUE;
}

BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE, DWORD Command) {
  BOOL(WINAPI * control)(HANDLE, DWORD) = nullptr;
  Job* job;
  {
    Locked hold;
    // The job is checked before the level, so a wrong job fails with ERROR_INVALID_PARAMETER
    // whatever the level.
    job = JobOf(hPrinter, JobId);
    if (job == nullptr) return FALSE;
    if (Level != 0) {
      SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    // Commands on an ended job succeed and do nothing.
    if (job->ended) return TRUE;
    switch (Command) {
      case JOB_CONTROL_PAUSE:
        job->paused = true;
        job->status |= JOB_STATUS_PAUSED;
        break;
      case JOB_CONTROL_RESUME:
        job->paused = false;
        job->status &= ~JOB_STATUS_PAUSED;
        if (!job->despooling) ScheduleDespool(job);
        break;
      case JOB_CONTROL_CANCEL:
      case JOB_CONTROL_DELETE:
        job->cancelled = true;
        job->status |= JOB_STATUS_DELETING;
        // A spooled job not being despooled is dropped at once. One still being written or
        // despooled keeps only the cancelled flag, which AbortPrinter or DespoolThread acts on.
        if (job->spooled && !job->despooling) {
          DropSpoolFile(job);
          EndJob(job, JOB_STATUS_DELETED);
        }
        break;
      default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
  }
  // The print processor hears of it on this thread while it works on the
  // job on its own.
  EnterCriticalSection(&job->control);
  control = job->control_processor;
  if (job->processor != nullptr && control != nullptr) {
    const DWORD command = Command == JOB_CONTROL_DELETE ? JOB_CONTROL_CANCEL : Command;
    control(job->processor, command);
  }
  LeaveCriticalSection(&job->control);
  return TRUE;
}

BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                    LPDWORD pcbNeeded) {
  Locked hold;
  const Job* found = JobOf(hPrinter, JobId);
  if (found == nullptr) return FALSE;
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  const Job& job = *found;
  // A measuring pass with no buffer sizes the three strings. Packing is done only after the whole
  // size is known to fit.
  InfoPacker measure(nullptr, cbBuf, sizeof(JOB_INFO_1W));
  measure.Put(job.printer->name);
  measure.Put(job.document);
  measure.Put(job.datatype);
  if (pcbNeeded != nullptr) *pcbNeeded = measure.needed();
  if (pJob == nullptr || !measure.fits()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Fields not set below read as zero.
  std::memset(pJob, 0, sizeof(JOB_INFO_1W));
  InfoPacker pack(pJob, cbBuf, sizeof(JOB_INFO_1W));
  auto* info = reinterpret_cast<JOB_INFO_1W*>(pJob);
  info->JobId = job.id;
  info->pPrinterName = pack.Put(job.printer->name);
  info->pDocument = pack.Put(job.document);
  info->pDatatype = pack.Put(job.datatype);
  info->Status = job.status;
  info->TotalPages = job.pages;
  return TRUE;
}

BOOL WINAPI SplHostWaitForJob(HANDLE hPrinter, DWORD JobId, DWORD dwMilliseconds,
                              SPLHOST_JOB_RESULT* pResult) {
  // The job's event is waited on through a handle of our own: the job may
  // be deleted with its printer meanwhile.
  HANDLE done = nullptr;
  {
    Locked hold;
    const Job* job = JobOf(hPrinter, JobId);
    if (job == nullptr) return FALSE;
    // SYNCHRONIZE access is enough to wait on.
    if (!DuplicateHandle(GetCurrentProcess(), job->done, GetCurrentProcess(), &done, SYNCHRONIZE,
                         FALSE, 0)) {
      return FALSE;
    }
  }
  const DWORD waited = WaitForSingleObject(done, dwMilliseconds);
  CloseHandle(done);
  // A timeout and a failed wait are both reported as ERROR_TIMEOUT.
  if (waited != WAIT_OBJECT_0) {
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
  }
  Locked hold;
  auto it = state().jobs.find(JobId);
  if (it == state().jobs.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);  // deleted with its printer
    return FALSE;
  }
  const Job& job = *it->second;
  if (pResult != nullptr) {
    *pResult = {job.status, job.printed, job.last_error, job.pages, job.bytes,
                job.spool_file_left};
  }
  return TRUE;
}

}  // extern "C"
