/*
 * Builds the host's one shared State and the helpers its spoolss functions use around it: checking
 * a caller's HANDLE against the live handle set, finding printers by case-insensitive name, ending
 * jobs, loading DLLs named by printer configuration and binding a printer's user-mode spool
 * driver. State is created on first use, and that first use also creates its spool and driver
 * folders. Notify copies the observer under the lock but calls it after releasing the lock.
 * InfoPacker::Put counts the bytes needed in every case, so the same code can first measure and
 * then fill a buffer.
 */
#include "spooler_state.h"

#include <cstring>

namespace splhost {

// Manual-reset and initially unsignalled: once EndJob sets it, every waiter, whether already
// waiting or arriving later, sees the job as ended.
Job::Job() : done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  InitializeCriticalSection(&control);
}

// The file and the event are closed only when they were actually obtained. The critical section is
// deleted last, so no thread may still be inside `control` when a Job is destroyed.
Job::~Job() {
  if (spool_file != INVALID_HANDLE_VALUE) CloseHandle(spool_file);
  if (done != nullptr) CloseHandle(done);
  DeleteCriticalSection(&control);
}

namespace {

// The host keeps its spool and driver folders under SPLHOST_ROOT, or under
// a folder of its own in the temp directory.
std::wstring HostRoot() {
  wchar_t root[MAX_PATH];
  // The variable wins only when it is set and fits. A value of MAX_PATH characters or more makes
  // GetEnvironmentVariableW return the size it needs, and that case falls through to the temp
  // folder.
  DWORD length = GetEnvironmentVariableW(L"SPLHOST_ROOT", root, MAX_PATH);
  if (length != 0 && length < MAX_PATH) return root;
  length = GetTempPathW(MAX_PATH, root);
  // GetTempPathW's result already ends in a backslash, so the folder becomes, e.g.,
  // "...\Temp\splhost-4120", one per process. If that call fails, the current folder is used
  // instead.
  if (length == 0 || length >= MAX_PATH) return L".";
  return std::wstring(root) + L"splhost-" + std::to_wstring(GetCurrentProcessId());
}

}  // namespace

State::State() {
  InitializeCriticalSection(&lock);
  const std::wstring root = HostRoot();
  spool_directory = root + L"\\PRINTERS";
  driver_directory = root + L"\\drivers\\x64";
  // Failures are ignored because the folders may already exist. Parents come before children,
  // since CreateDirectoryW makes only one level at a time.
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW(spool_directory.c_str(), nullptr);
  CreateDirectoryW((root + L"\\drivers").c_str(), nullptr);
  CreateDirectoryW(driver_directory.c_str(), nullptr);
}

State& state() {
  // Never deleted, so no destructor runs at process exit while worker threads may still use the
  // state.
  static State* instance = new State;  // lives as long as the process
  return *instance;
}

Handle* HandleOf(HANDLE handle) {
  // Only pointers still in the live set are accepted, so a closed or foreign handle yields null
  // instead of being used. The cast itself reads nothing.
  auto* h = static_cast<Handle*>(handle);
  if (state().handles.count(h) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return h;
}

Printer* FindPrinter(const std::wstring& name) {
  auto it = state().printers.find(name);
  return it == state().printers.end() ? nullptr : it->second.get();
}

void Notify(DWORD event, DWORD job_id, DWORD count) {
  SPLHOST_OBSERVER observer;
  void* context;
  {
    // The observer and its context are copied as a pair under the lock. The call is then made
    // without the lock, so an observer can call the spooler back.
    Locked hold;
    observer = state().observer;
    context = state().observer_context;
  }
  if (observer != nullptr) observer(context, event, job_id, count);
}

void EndJob(Job* job, DWORD status) {
  // The status is stored before the event is set, so a waiter woken by `done` reads the final
  // status.
  job->ended = true;
  job->status = status;
  SetEvent(job->done);
}

HMODULE LoadConfiguredModule(const std::wstring& name) {
  // A bare name has no separator or drive colon and is not "." or "..", e.g. "JSPOOL03.DLL". An
  // absolute name needs the form "X:\..." with at least one character after the backslash, so
  // "C:\" alone, UNC paths and relative paths such as "sub\x.dll" all get ERROR_INVALID_NAME.
  const bool bare = !name.empty() && name.find_first_of(L"\\/:") == std::wstring::npos &&
                    name != L"." && name != L"..";
  const bool absolute = name.size() > 3 && name[1] == L':' && name[2] == L'\\';
  if (bare) return LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (absolute) return LoadLibraryExW(name.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  SetLastError(ERROR_INVALID_NAME);
  return nullptr;
}

bool BindSpoolDriver(const Printer& printer, SpoolDriver* driver, bool* named) {
  *driver = SpoolDriver();
  auto it = printer.data.find(L"SPLUserModePrinterDriver");
  *named = it != printer.data.end() && it->second.type == REG_SZ && it->second.data.size() >= 2;
  if (!*named) return false;
  const Value& value = it->second;
  // The data is read as UTF-16. For example, 12 bytes give 6 wchar_t, and an odd trailing byte is
  // dropped. The resize then cuts at the first NUL, so "A.DLL" stored with its terminator becomes
  // "A.DLL".
  std::wstring name(reinterpret_cast<const wchar_t*>(value.data.data()), value.data.size() / 2);
  name.resize(wcsnlen(name.c_str(), name.size()));
  HMODULE module = LoadConfiguredModule(name);
  if (module == nullptr) return false;
  auto entry = [module](const char* export_name) {
    return reinterpret_cast<void (*)()>(GetProcAddress(module, export_name));
  };
  driver->module = module;
  driver->start_doc = reinterpret_cast<decltype(driver->start_doc)>(entry("DrvSplStartDoc"));
  driver->write_printer =
      reinterpret_cast<decltype(driver->write_printer)>(entry("DrvSplWritePrinter"));
  driver->start_page = reinterpret_cast<decltype(driver->start_page)>(entry("DrvSplStartPage"));
  driver->end_page = reinterpret_cast<decltype(driver->end_page)>(entry("DrvSplEndPage"));
  driver->end_doc = reinterpret_cast<decltype(driver->end_doc)>(entry("DrvSplEndDoc"));
  driver->abort = reinterpret_cast<decltype(driver->abort)>(entry("DrvSplAbort"));
  driver->close = reinterpret_cast<decltype(driver->close)>(entry("DrvSplClose"));
  // The start-page, end-page and abort entries are optional; these four are required. If any of
  // the four is missing, the module is freed and the driver cleared, so the caller never keeps a
  // half-bound driver.
  if (driver->start_doc == nullptr || driver->write_printer == nullptr ||
      driver->end_doc == nullptr || driver->close == nullptr) {
    FreeLibrary(module);
    *driver = SpoolDriver();
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  return true;
}

LPWSTR InfoPacker::Put(const std::wstring& text) {
  // Each string costs its length plus its terminator in UTF-16, so "IMF" costs 8 bytes. needed_
  // grows even while only measuring, which lets a pass with a null buffer report the size to
  // allocate. While filling, strings stack downward from the end: in a 100-byte buffer, "IMF" goes
  // at byte 92.
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  needed_ += bytes;
  if (buffer_ == nullptr) return nullptr;
  top_ -= bytes;
  auto* out = reinterpret_cast<LPWSTR>(buffer_ + top_);
  std::memcpy(out, text.c_str(), bytes);
  return out;
}

}  // namespace splhost
