// The spooler host's state: printers with their data, print processors,
// jobs with their spool files, and the handles its spoolss.dll hands out.
//
// Everything lives in this process. One lock guards the state; calls out
// to print processors and user-mode spool drivers are made without it,
// since those call back into the spooler functions.
#pragma once

#include <windows.h>

#include <winspool.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "splhost.h"

namespace splhost {

struct NoCase {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return _wcsicmp(a.c_str(), b.c_str()) < 0;
  }
};

struct Value {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct Printer;

// The user-mode spool driver of a printer (printer data
// "SPLUserModePrinterDriver"), bound for one document.
struct SpoolDriver {
  HMODULE module = nullptr;
  HANDLE(WINAPI* start_doc)(HANDLE, DWORD) = nullptr;
  BOOL(WINAPI* write_printer)(HANDLE, LPVOID, DWORD, LPDWORD) = nullptr;
  BOOL(WINAPI* start_page)(HANDLE) = nullptr;
  BOOL(WINAPI* end_page)(HANDLE) = nullptr;
  BOOL(WINAPI* end_doc)(HANDLE) = nullptr;
  BOOL(WINAPI* abort)(HANDLE) = nullptr;
  VOID(WINAPI* close)(HANDLE) = nullptr;
  HANDLE context = nullptr;  // what DrvSplStartDoc returned
};

struct Job {
  Job();
  ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  DWORD id = 0;
  Printer* printer = nullptr;
  std::wstring document;
  std::wstring output;
  std::wstring datatype;
  std::wstring spool_path;
  HANDLE spool_file = INVALID_HANDLE_VALUE;  // written while spooling, read while despooling
  bool spooled = false;                      // EndDocPrinter was called
  bool despooling = false;                   // handed to its print processor
  bool ended = false;
  bool paused = false;
  bool cancelled = false;
  DWORD status = JOB_STATUS_SPOOLING;
  ULONGLONG bytes = 0;
  DWORD pages = 0;
  BOOL printed = FALSE;
  DWORD last_error = 0;
  bool spool_file_left = false;
  HANDLE done;  // manual-reset event, set when the job has ended

  // The print processor while it works on the job; `control` keeps it from
  // being closed while ControlPrintProcessor runs on another thread.
  CRITICAL_SECTION control;
  HANDLE processor = nullptr;
  BOOL(WINAPI* control_processor)(HANDLE, DWORD) = nullptr;
};

struct Printer {
  std::wstring name;
  std::wstring port;  // a file: what the printer would print
  std::wstring driver;
  std::wstring processor;
  std::wstring datatype;
  std::wstring comment;
  DWORD attributes = 0;
  bool paused = false;
  std::map<std::wstring, Value, NoCase> data;
  HANDLE port_busy = nullptr;  // one job at a time on the port
  DWORD printing_job = 0;      // the job on the port now
};

enum class HandleKind { kServer, kPrinter, kJobRead, kPort };

struct Handle {
  DWORD signature = 0x48535053;  // "SPSH"
  HandleKind kind = HandleKind::kPrinter;
  Printer* printer = nullptr;
  std::wstring port;         // port handles
  Job* job = nullptr;        // the document spooled through this handle
  Job* reading = nullptr;    // the job read through this handle
  ULONGLONG read_at = 0;     // the next byte of it
  HANDLE read_file = INVALID_HANDLE_VALUE;  // job-read handles that opened the file themselves
  HANDLE port_file = INVALID_HANDLE_VALUE;  // a document going straight to the port
  DWORD port_job = 0;        // job id the port document belongs to
  SpoolDriver driver;        // printers with a user-mode spool driver
};

struct ProcessorEntry {
  std::wstring dll;
};

struct State {
  State();
  CRITICAL_SECTION lock;
  std::map<std::wstring, std::unique_ptr<Printer>, NoCase> printers;
  std::map<std::wstring, ProcessorEntry, NoCase> processors;
  std::map<DWORD, std::unique_ptr<Job>> jobs;
  std::set<Handle*> handles;
  DWORD next_job = 1;
  DWORD options = 0;
  SPLHOST_OBSERVER observer = nullptr;
  void* observer_context = nullptr;
  std::wstring spool_directory;
  std::wstring driver_directory;
};

State& state();

class Locked {
 public:
  Locked() { EnterCriticalSection(&state().lock); }
  ~Locked() { LeaveCriticalSection(&state().lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// A live handle of the host, or null (ERROR_INVALID_HANDLE set). Call
// with the lock held.
Handle* HandleOf(HANDLE handle);

Printer* FindPrinter(const std::wstring& name);

void Notify(DWORD event, DWORD job_id, DWORD count);

// Starts despooling a spooled job on a worker thread unless it or its
// printer is paused. Lock held.
void ScheduleDespool(Job* job);

// Marks the job ended with `status` and wakes its waiters. Lock held.
void EndJob(Job* job, DWORD status);

// Loads a DLL named by the spooler's configuration: a bare file name from
// the safe search path, or an absolute path; nothing else.
HMODULE LoadConfiguredModule(const std::wstring& name);

// Binds the user-mode spool driver a printer names, when it names one.
bool BindSpoolDriver(const Printer& printer, SpoolDriver* driver, bool* named);

// Lays out an info structure of `fixed` bytes per entry followed by its
// strings, packed from the end of the buffer downwards as the spooler does.
class InfoPacker {
 public:
  // `buffer` null measures only.
  InfoPacker(BYTE* buffer, DWORD size, DWORD fixed_total)
      : buffer_(buffer), size_(size & ~1u), needed_(fixed_total), top_(size & ~1u) {}
  // Where the string goes, or null while only measuring.
  LPWSTR Put(const std::wstring& text);
  LPWSTR PutOrNull(const std::wstring& text) { return text.empty() ? nullptr : Put(text); }
  bool fits() const { return needed_ <= size_; }
  DWORD needed() const { return needed_; }

 private:
  BYTE* buffer_;
  DWORD size_;
  DWORD needed_;
  DWORD top_;
};

}  // namespace splhost
