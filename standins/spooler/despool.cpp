// Despooling: a spooled job goes to its printer's print processor on a
// worker thread of its own, one job at a time per port, the way the
// spooler's port threads do. Pause, resume and cancel reach the processor
// from other threads through SetJob.
#include <windows.h>

#include <winspool.h>
#include <winsplp.h>

#include <string>

#include "spooler_state.h"

namespace splhost {

namespace {

using OpenFn = HANDLE(WINAPI*)(LPWSTR, PPRINTPROCESSOROPENDATA);
using PrintFn = BOOL(WINAPI*)(HANDLE, LPWSTR);
using CloseFn = BOOL(WINAPI*)(HANDLE);
using ControlFn = BOOL(WINAPI*)(HANDLE, DWORD);

template <typename F>
F Entry(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Runs the print processor on the job; returns its result, or FALSE with
// the error when it could not be run.
BOOL RunPrintProcessor(Job* job, const std::wstring& dll, const std::wstring& printer,
                       const std::wstring& port, DWORD* error) {
  HMODULE module = LoadConfiguredModule(dll);
  if (module == nullptr) {
    *error = GetLastError();
    return FALSE;
  }
  auto open = Entry<OpenFn>(module, "OpenPrintProcessor");
  auto print = Entry<PrintFn>(module, "PrintDocumentOnPrintProcessor");
  auto close = Entry<CloseFn>(module, "ClosePrintProcessor");
  auto control = Entry<ControlFn>(module, "ControlPrintProcessor");
  BOOL printed = FALSE;
  *error = ERROR_PROC_NOT_FOUND;
  if (open != nullptr && print != nullptr && close != nullptr && control != nullptr) {
    std::wstring datatype = job->datatype, document = job->document, output = job->output;
    std::wstring printer_name = printer;
    PRINTPROCESSOROPENDATA data = {};
    data.pDatatype = datatype.data();
    data.pDocumentName = document.data();
    data.JobId = job->id;
    data.pOutputFile = output.empty() ? nullptr : output.data();
    data.pPrinterName = printer_name.data();
    std::wstring port_name = port + L", Port";
    HANDLE processor = open(port_name.data(), &data);
    *error = GetLastError();
    if (processor != nullptr) {
      EnterCriticalSection(&job->control);
      job->processor = processor;
      job->control_processor = control;
      // What was asked before the processor existed.
      if (job->paused) control(processor, JOB_CONTROL_PAUSE);
      if (job->cancelled) control(processor, JOB_CONTROL_CANCEL);
      LeaveCriticalSection(&job->control);

      std::wstring job_name = printer + L", Job " + std::to_wstring(job->id);
      printed = print(processor, job_name.data());
      *error = GetLastError();

      EnterCriticalSection(&job->control);
      job->processor = nullptr;
      LeaveCriticalSection(&job->control);
      close(processor);
    }
  }
  FreeLibrary(module);
  return printed;
}

DWORD WINAPI DespoolThread(void* parameter) {
  auto* job = static_cast<Job*>(parameter);
  Printer* printer;
  std::wstring dll, printer_name, port;
  {
    Locked hold;
    printer = job->printer;
    auto processor = state().processors.find(printer->processor);
    dll = processor != state().processors.end() ? processor->second.dll : printer->processor;
    printer_name = printer->name;
    port = printer->port;
  }
  WaitForSingleObject(printer->port_busy, INFINITE);
  Notify(SPLHOST_EVENT_DESPOOL, job->id, 0);
  {
    Locked hold;
    if (job->cancelled || job->paused || job->printer->paused) {
      // Held or dropped while it waited for the port.
      job->despooling = false;
      if (job->cancelled && !job->ended) {
        if (!job->spool_path.empty()) DeleteFileW(job->spool_path.c_str());
        EndJob(job, JOB_STATUS_DELETED);
      }
      ReleaseMutex(printer->port_busy);
      return 0;
    }
    job->status = JOB_STATUS_PRINTING;
    printer->printing_job = job->id;
    const DWORD sharing = (state().options & SPLHOST_LOCK_SPOOL_FILES) != 0 ? 0 : FILE_SHARE_READ;
    job->spool_file = CreateFileW(job->spool_path.c_str(), GENERIC_READ, sharing, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  DWORD error = 0;
  const BOOL printed = RunPrintProcessor(job, dll, printer_name, port, &error);

  {
    Locked hold;
    printer->printing_job = 0;
    if (job->spool_file != INVALID_HANDLE_VALUE) CloseHandle(job->spool_file);
    job->spool_file = INVALID_HANDLE_VALUE;
    // Nothing may still hold the spool file: deleting it shows that.
    if ((state().options & SPLHOST_KEEP_SPOOL_FILES) == 0 &&
        !DeleteFileW(job->spool_path.c_str())) {
      job->spool_file_left = true;
    }
    job->printed = printed;
    job->last_error = error;
    job->despooling = false;
    DWORD status = printed ? JOB_STATUS_PRINTED : JOB_STATUS_ERROR;
    if (job->cancelled) status = JOB_STATUS_DELETED | (printed ? 0 : JOB_STATUS_ERROR);
    EndJob(job, status);
  }
  ReleaseMutex(printer->port_busy);
  return 0;
}

}  // namespace

void ScheduleDespool(Job* job) {
  if (!job->spooled || job->ended || job->despooling || job->paused || job->printer->paused) {
    return;
  }
  job->despooling = true;
  HANDLE thread = CreateThread(nullptr, 0, &DespoolThread, job, 0, nullptr);
  if (thread == nullptr) {
    job->despooling = false;
    job->last_error = GetLastError();
    EndJob(job, JOB_STATUS_ERROR);
    return;
  }
  CloseHandle(thread);
}

}  // namespace splhost
