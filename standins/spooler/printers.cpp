// The spooler functions about printers: handles, printer data, drivers and
// print processors, as the Windows spooler router exports them (wide
// forms only, like the system's spoolss.dll).
#include <windows.h>

#include <winspool.h>

#include <cstring>

#include "spooler_state.h"

using namespace splhost;

namespace {

// The ", Job " and ", Port" tails pick out the two special name forms that OpenPrinterW accepts
// beside plain printer names.
constexpr wchar_t kJobSuffix[] = L", Job ";
constexpr wchar_t kPortSuffix[] = L", Port";
constexpr wchar_t kEnvironment[] = L"Windows x64";
// Reported as the version in DRIVER_INFO_2W; it also names the subfolder of the driver directory,
// so paths come out as "<driver dir>\3\...".
constexpr DWORD kDriverVersion = 3;

// Maps a null pointer to an empty string, so optional API strings can be stored and compared
// without separate null checks.
std::wstring Text(LPCWSTR text) { return text != nullptr ? text : L""; }

// Gives the position of the last occurrence of `tail` anywhere in `text`, not only at its end; the
// port branch of OpenPrinterW checks separately that the match closes the name. `*at` is left
// unchanged when there is no match.
bool EndsWith(const std::wstring& text, const std::wstring& tail, size_t* at) {
  const size_t found = text.rfind(tail);
  if (found == std::wstring::npos) return false;
  *at = found;
  return true;
}

// Fills `buffer` through `fill(packer)`: measured first, written only when
// it fits. Reports the size needed either way.
template <typename Fill>
BOOL Pack(BYTE* buffer, DWORD size, DWORD fixed, DWORD* needed, Fill fill) {
  InfoPacker measure(nullptr, size, fixed);
  fill(measure, static_cast<BYTE*>(nullptr));
  // The needed size is reported even when the call fails, so a caller can allocate that much and
  // call again.
  if (needed != nullptr) *needed = measure.needed();
  if (buffer == nullptr || !measure.fits()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Zeroes the fixed records first, so any structure field that the fill leaves unset (the level 2
  // DEVMODE or security descriptor, for example) reads as null or zero.
  std::memset(buffer, 0, fixed);
  InfoPacker pack(buffer, size, fixed);
  fill(pack, buffer);
  return TRUE;
}

// Puts the strings first and then writes the record, which points into them; `out` is null during
// the measuring pass, so only the strings are counted then. A level outside 1, 2, 4 and 5 writes
// nothing, but callers reject such levels through PrinterInfoSize first.
void PackPrinter(const Printer& p, DWORD level, InfoPacker& pack, BYTE* out) {
  switch (level) {
    case 1: {
      auto* info = reinterpret_cast<PRINTER_INFO_1W*>(out);
      // The level 1 description joins the fields with commas, e.g. name "P1", driver "Drv",
      // comment "Desk" gives "P1,Drv,Desk".
      LPWSTR description = pack.Put(p.name + L"," + p.driver + L"," + p.comment);
      LPWSTR name = pack.Put(p.name);
      LPWSTR comment = pack.Put(p.comment);
      if (info != nullptr) *info = {PRINTER_ENUM_LOCAL, description, name, comment};
      break;
    }
    case 2: {
      auto* info = reinterpret_cast<PRINTER_INFO_2W*>(out);
      LPWSTR name = pack.Put(p.name);
      LPWSTR port = pack.Put(p.port);
      LPWSTR driver = pack.Put(p.driver);
      LPWSTR comment = pack.Put(p.comment);
      LPWSTR processor = pack.Put(p.processor);
      LPWSTR datatype = pack.Put(p.datatype);
      if (info != nullptr) {
        info->pPrinterName = name;
        info->pPortName = port;
        info->pDriverName = driver;
        info->pComment = comment;
        info->pPrintProcessor = processor;
        info->pDatatype = datatype;
        info->Attributes = p.attributes;
        info->Status = p.paused ? PRINTER_STATUS_PAUSED : 0;
      }
      break;
    }
    case 4: {
      auto* info = reinterpret_cast<PRINTER_INFO_4W*>(out);
      LPWSTR name = pack.Put(p.name);
      // No server name is reported, because every printer here is local.
      if (info != nullptr) *info = {name, nullptr, p.attributes};
      break;
    }
    case 5: {
      auto* info = reinterpret_cast<PRINTER_INFO_5W*>(out);
      LPWSTR name = pack.Put(p.name);
      LPWSTR port = pack.Put(p.port);
      // The two trailing values fill the structure's two timeout fields.
      if (info != nullptr) *info = {name, port, p.attributes, 15000, 45000};
      break;
    }
  }
}

// Zero marks an unsupported level; callers turn it into ERROR_INVALID_LEVEL before they pack
// anything.
DWORD PrinterInfoSize(DWORD level) {
  switch (level) {
    case 1: return sizeof(PRINTER_INFO_1W);
    case 2: return sizeof(PRINTER_INFO_2W);
    case 4: return sizeof(PRINTER_INFO_4W);
    case 5: return sizeof(PRINTER_INFO_5W);
    default: return 0;
  }
}

// Every handle is recorded in the shared handle set, which SplHostOpenHandles counts and
// DeletePrinter scans. Each caller holds Locked around this call.
Handle* NewHandle(HandleKind kind, Printer* printer) {
  auto* handle = new Handle;
  handle->kind = kind;
  handle->printer = printer;
  state().handles.insert(handle);
  return handle;
}

}  // namespace

extern "C" {

BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW) {
  if (phPrinter == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phPrinter = nullptr;
  // A null name and an empty name both open the server handle.
  const std::wstring name = Text(pPrinterName);
  Locked hold;
  if (name.empty()) {
    *phPrinter = NewHandle(HandleKind::kServer, nullptr);
    return TRUE;
  }
  size_t at = 0;
  // The job form is tested before the port form. "P1, Job 7" splits into the printer "P1" and the
  // number text "7".
  if (EndsWith(name, kJobSuffix, &at)) {
    // "Printer, Job N": the spooled data of job N, for reading.
    Printer* printer = FindPrinter(name.substr(0, at));
    const std::wstring number = name.substr(at + wcslen(kJobSuffix));
    wchar_t* end = nullptr;
    const unsigned long id = wcstoul(number.c_str(), &end, 10);
    auto job = state().jobs.find(static_cast<DWORD>(id));
    // `*end` must be the terminator, so "7x" is rejected; an empty number is rejected even though
    // wcstoul would yield 0. The job must belong to the named printer, be spooled and not be ended
    // yet.
    if (printer == nullptr || number.empty() || *end != L'\0' || job == state().jobs.end() ||
        job->second->printer != printer || !job->second->spooled || job->second->ended) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
    Handle* handle = NewHandle(HandleKind::kJobRead, printer);
    // The read handle keeps a raw pointer to the job, which ReadPrinter can use to find the
    // spooled data.
    handle->reading = job->second.get();
    *phPrinter = handle;
    return TRUE;
  }
  // "LPT1:, Port" gives the port "LPT1:". The suffix must end the name, so a name that has ",
  // Port" in its middle falls through to the plain printer lookup.
  if (EndsWith(name, kPortSuffix, &at) && at + wcslen(kPortSuffix) == name.size()) {
    // "Port, Port": the printer's port, as print processors write to it.
    const std::wstring port = name.substr(0, at);
    for (auto& [printer_name, printer] : state().printers) {
      // Ports are compared without regard to case, and the first printer in map order that uses
      // the port is the one that gets the handle.
      if (_wcsicmp(printer->port.c_str(), port.c_str()) == 0) {
        Handle* handle = NewHandle(HandleKind::kPort, printer.get());
        handle->port = port;
        *phPrinter = handle;
        return TRUE;
      }
    }
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  Printer* printer = FindPrinter(name);
  if (printer == nullptr) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  *phPrinter = NewHandle(HandleKind::kPrinter, printer);
  return TRUE;
}

HANDLE WINAPI AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter) {
  // Only the local machine is served, so any non-empty server name is refused.
  if (pName != nullptr && pName[0] != L'\0') {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
  // Only level 2 is accepted, and it needs a non-empty printer name and a port; the driver and the
  // comment may be null.
  if (Level != 2 || info == nullptr || info->pPrinterName == nullptr ||
      info->pPrinterName[0] == L'\0' || info->pPortName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Locked hold;
  if (FindPrinter(info->pPrinterName) != nullptr) {
    SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
    return nullptr;
  }
  auto printer = std::make_unique<Printer>();
  printer->name = info->pPrinterName;
  printer->port = info->pPortName;
  printer->driver = Text(info->pDriverName);
  // A missing processor or datatype defaults to winprint and RAW.
  printer->processor = info->pPrintProcessor != nullptr ? info->pPrintProcessor : L"winprint";
  printer->datatype = info->pDatatype != nullptr ? info->pDatatype : L"RAW";
  printer->comment = Text(info->pComment);
  printer->attributes = info->Attributes;
  // An unowned, unnamed mutex for each printer, closed again by DeletePrinter.
  printer->port_busy = CreateMutexW(nullptr, FALSE, nullptr);
  Printer* added = printer.get();
  // The map key is the printer's name, the same string that FindPrinter and the duplicate check
  // above look up.
  state().printers[printer->name] = std::move(printer);
  return NewHandle(HandleKind::kPrinter, added);
}

BOOL WINAPI DeletePrinter(HANDLE hPrinter) {
  Locked hold;
  Handle* handle = HandleOf(hPrinter);
  if (handle == nullptr || handle->kind != HandleKind::kPrinter) return FALSE;
  Printer* printer = handle->printer;
  // Deletion is refused while the printer has a job that has not ended.
  for (auto& [id, job] : state().jobs) {
    if (job->printer == printer && !job->ended) {
      SetLastError(ERROR_PRINTER_HAS_JOBS_QUEUED);
      return FALSE;
    }
  }
  // It is also refused while any other handle (printer, job-read or port) still refers to the
  // printer; only the handle that asks may remain.
  for (Handle* other : state().handles) {
    if (other != handle && other->printer == printer) {
      SetLastError(ERROR_BUSY);
      return FALSE;
    }
  }
  // At this point every remaining job of the printer has ended, so these records are dropped
  // together with the printer.
  for (auto it = state().jobs.begin(); it != state().jobs.end();) {
    it = it->second->printer == printer ? state().jobs.erase(it) : std::next(it);
  }
  CloseHandle(printer->port_busy);
  // The caller's handle stays open but no longer points at a printer, so later GetPrinterW or
  // GetPrinterDriverW calls on it fail with ERROR_INVALID_HANDLE.
  handle->printer = nullptr;
  state().printers.erase(printer->name);
  return TRUE;
}

BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf,
                        LPDWORD pcbNeeded) {
  Locked hold;
  Handle* handle = HandleOf(hPrinter);
  if (handle == nullptr) return FALSE;
  // Server handles have no printer. Port and job-read handles do, so they can query the printer as
  // well.
  if (handle->printer == nullptr || handle->kind == HandleKind::kServer) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const DWORD fixed = PrinterInfoSize(Level);
  if (fixed == 0) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  const Printer& printer = *handle->printer;
  return Pack(pPrinter, cbBuf, fixed, pcbNeeded,
              [&](InfoPacker& pack, BYTE* out) { PackPrinter(printer, Level, pack, out); });
}

BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  Locked hold;
  Handle* handle = HandleOf(hPrinter);
  if (handle == nullptr) return FALSE;
  // Only a handle opened as a printer can change it, and only through level 0 (commands) or level
  // 2 (settings).
  if (handle->kind != HandleKind::kPrinter || (Level != 0 && Level != 2)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Printer* printer = handle->printer;
  if (Level == 2) {
    // The queue's settings; its name stays (renaming is not played).
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
    // Level 2 takes no command and needs a processor and a datatype. A null port or comment keeps
    // the current value, and the driver is never changed here.
    if (info == nullptr || Command != 0 || info->pPrintProcessor == nullptr || info->pDatatype == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (info->pPortName != nullptr) printer->port = info->pPortName;
    if (info->pComment != nullptr) printer->comment = info->pComment;
    printer->processor = info->pPrintProcessor;
    printer->datatype = info->pDatatype;
    printer->attributes = info->Attributes;
    return TRUE;
  }
  switch (Command) {
    case PRINTER_CONTROL_PAUSE:
      printer->paused = true;
      return TRUE;
    case PRINTER_CONTROL_RESUME:
      printer->paused = false;
      // On resume, every job of this printer is passed to ScheduleDespool, whatever its state;
      // which jobs actually run is decided there.
      for (auto& [id, job] : state().jobs) {
        if (job->printer == printer) ScheduleDespool(job.get());
      }
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                          LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (pcbNeeded == nullptr || pcReturned == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcReturned = 0;
  const DWORD fixed = PrinterInfoSize(Level);
  if (fixed == 0) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // A request that is not for local printers, or that names a server, succeeds with nothing in it
  // rather than failing.
  if ((Flags & PRINTER_ENUM_LOCAL) == 0 || (Name != nullptr && Name[0] != L'\0')) {
    *pcbNeeded = 0;
    return TRUE;
  }
  Locked hold;
  const DWORD count = static_cast<DWORD>(state().printers.size());
  // The fixed part is one record for each printer, laid out as an array; the strings follow it.
  // With three printers at level 2, that is 3 × sizeof(PRINTER_INFO_2W).
  const BOOL ok = Pack(pPrinterEnum, cbBuf, fixed * count, pcbNeeded,
                       [&](InfoPacker& pack, BYTE* out) {
                         DWORD i = 0;
                         for (auto& [name, printer] : state().printers) {
                           // Record i lies at `fixed * i`. During the measuring pass `out` is
                           // null, so null is passed on and only the strings are counted.
                           PackPrinter(*printer, Level, pack, out ? out + fixed * i : nullptr);
                           ++i;
                         }
                       });
  if (ok) *pcReturned = count;
  return ok;
}

DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                             DWORD nSize, LPDWORD pcbNeeded) {
  Locked hold;
  Handle* handle = HandleOf(hPrinter);
  if (handle == nullptr) return ERROR_INVALID_HANDLE;
  if (pValueName == nullptr || pcbNeeded == nullptr) return ERROR_INVALID_PARAMETER;
  Value server_value;
  const Value* value = nullptr;
  // A server handle knows only DefaultSpoolDirectory, matched without regard to case. It is
  // returned as REG_SZ with its terminator, so "C:\S" comes out as 5 × 2 = 10 bytes.
  if (handle->kind == HandleKind::kServer) {
    if (_wcsicmp(pValueName, L"DefaultSpoolDirectory") == 0) {
      const std::wstring& dir = state().spool_directory;
      server_value.type = REG_SZ;
      const auto* bytes = reinterpret_cast<const BYTE*>(dir.c_str());
      server_value.data.assign(bytes, bytes + (dir.size() + 1) * sizeof(wchar_t));
      value = &server_value;
    }
  } else if (handle->printer != nullptr) {
    auto it = handle->printer->data.find(pValueName);
    if (it != handle->printer->data.end()) value = &it->second;
  }
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  *pcbNeeded = static_cast<DWORD>(value->data.size());
  if (pType != nullptr) *pType = value->type;
  if (nSize < value->data.size()) return ERROR_MORE_DATA;
  // A zero-length value succeeds even when the buffer is null.
  if (pData == nullptr && !value->data.empty()) return ERROR_INVALID_PARAMETER;
  if (!value->data.empty()) std::memcpy(pData, value->data.data(), value->data.size());
  return ERROR_SUCCESS;
}

DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData,
                             DWORD cbData) {
  Locked hold;
  Handle* handle = HandleOf(hPrinter);
  if (handle == nullptr) return ERROR_INVALID_HANDLE;
  // Only printer handles may write; server, port and job-read handles get ERROR_ACCESS_DENIED.
  if (handle->kind != HandleKind::kPrinter) return ERROR_ACCESS_DENIED;
  if (pValueName == nullptr || (pData == nullptr && cbData != 0)) return ERROR_INVALID_PARAMETER;
  Value value;
  value.type = Type;
  // A zero-length value is stored with no bytes, and an existing value of the same name is
  // replaced.
  if (cbData != 0) value.data.assign(pData, pData + cbData);
  handle->printer->data[pValueName] = std::move(value);
  return ERROR_SUCCESS;
}

DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
  Locked hold;
  Handle* handle = HandleOf(hPrinter);
  if (handle == nullptr) return ERROR_INVALID_HANDLE;
  if (handle->kind != HandleKind::kPrinter || pValueName == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  // erase returns the number removed, so a value that does not exist yields ERROR_FILE_NOT_FOUND.
  return handle->printer->data.erase(pValueName) != 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR, DWORD Level, LPBYTE pDriverInfo,
                              DWORD cbBuf, LPDWORD pcbNeeded) {
  Locked hold;
  Handle* handle = HandleOf(hPrinter);
  if (handle == nullptr) return FALSE;
  if (handle->printer == nullptr || handle->kind == HandleKind::kServer) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (Level != 1 && Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // Copied into a local string so that both Pack passes see the same name.
  const std::wstring name = handle->printer->driver;
  const std::wstring folder = state().driver_directory + L"\\" + std::to_wstring(kDriverVersion);
  const DWORD fixed = Level == 1 ? sizeof(DRIVER_INFO_1W) : sizeof(DRIVER_INFO_2W);
  return Pack(pDriverInfo, cbBuf, fixed, pcbNeeded, [&](InfoPacker& pack, BYTE* out) {
    LPWSTR driver_name = pack.Put(name);
    if (Level == 1) {
      if (out != nullptr) reinterpret_cast<DRIVER_INFO_1W*>(out)->pName = driver_name;
      return;
    }
    LPWSTR environment = pack.Put(kEnvironment);
    // Every driver gets the same fixed file names in the versioned folder; only the data file is
    // named after the driver, e.g. "Drv" gives "<dir>\3\Drv.DAT".
    LPWSTR path = pack.Put(folder + L"\\JSPGDI_U.DLL");
    LPWSTR data = pack.Put(folder + L"\\" + name + L".DAT");
    LPWSTR config = pack.Put(folder + L"\\UISHIM03.DLL");
    if (out != nullptr) {
      *reinterpret_cast<DRIVER_INFO_2W*>(out) = {kDriverVersion, driver_name, environment, path,
                                                 data, config};
    }
  });
}

BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR, DWORD Level, LPBYTE pDriverDirectory,
                                       DWORD cbBuf, LPDWORD pcbNeeded) {
  if (pName != nullptr && pName[0] != L'\0') {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  Locked hold;
  const std::wstring& directory = state().driver_directory;
  // The size counts the terminator: a 12-character directory needs 26 bytes.
  const DWORD size = static_cast<DWORD>((directory.size() + 1) * sizeof(wchar_t));
  if (pcbNeeded != nullptr) *pcbNeeded = size;
  if (pDriverDirectory == nullptr || cbBuf < size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(pDriverDirectory, directory.c_str(), size);
  return TRUE;
}

BOOL WINAPI AddPrintProcessorW(LPWSTR pName, LPWSTR, LPWSTR pPathName, LPWSTR pPrintProcessorName) {
  if ((pName != nullptr && pName[0] != L'\0') || pPathName == nullptr ||
      pPrintProcessorName == nullptr || pPrintProcessorName[0] == L'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Locked hold;
  // The environment is ignored, and adding a name that already exists replaces its path.
  state().processors[pPrintProcessorName] = {pPathName};
  return TRUE;
}

BOOL WINAPI EnumPrintProcessorsW(LPWSTR, LPWSTR, DWORD Level, LPBYTE pPrintProcessorInfo,
                                 DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (pcbNeeded == nullptr || pcReturned == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcReturned = 0;
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  Locked hold;
  const DWORD count = static_cast<DWORD>(state().processors.size());
  const DWORD fixed = sizeof(PRINTPROCESSOR_INFO_1W);
  // Same layout as EnumPrintersW: an array of PRINTPROCESSOR_INFO_1W followed by the names, with
  // the server and environment arguments ignored.
  const BOOL ok = Pack(pPrintProcessorInfo, cbBuf, fixed * count, pcbNeeded,
                       [&](InfoPacker& pack, BYTE* out) {
                         DWORD i = 0;
                         for (auto& [name, entry] : state().processors) {
                           LPWSTR text = pack.Put(name);
                           if (out != nullptr) {
                             reinterpret_cast<PRINTPROCESSOR_INFO_1W*>(out)[i].pName = text;
                           }
                           ++i;
                         }
                       });
  if (ok) *pcReturned = count;
  return ok;
}

// ---- The host's own exports ----

VOID WINAPI SplHostSetObserver(SPLHOST_OBSERVER pfnObserver, LPVOID pContext) {
  Locked hold;
  // The callback and its context are stored together under the lock, so they always change as a
  // pair.
  state().observer = pfnObserver;
  state().observer_context = pContext;
}

VOID WINAPI SplHostSetOptions(DWORD dwOptions) {
  Locked hold;
  // Replaces the whole set of option bits; it does not add to the bits already set.
  state().options = dwOptions;
}

DWORD WINAPI SplHostOpenHandles(void) {
  Locked hold;
  // Counts every entry in the handle set, server handles included, as NewHandle adds them.
  return static_cast<DWORD>(state().handles.size());
}

}  // extern "C"
