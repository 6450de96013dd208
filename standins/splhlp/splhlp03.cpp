// SPLHLP03 stand-in: the spooler wrapper. It exports the spooler functions
// under their ANSI names and passes them, converted, to the wide functions
// of the spooler module in the process (the router "SPOOLSS" when it is
// loaded, else WINSPOOL.DRV from the system directory). The registry
// functions are forwarded to ADVAPI32 by the export table. Its own two
// functions: YSP_MakeSpoolFilePath and YSP_ClosePrinter.
//
// Devmodes are not carried across the conversion: pDevMode comes back
// NULL from the info levels and is not passed on by OpenPrinterA.
#include <windows.h>

#include <winspool.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "win_text.h"

namespace {

// Resolves the spooler module once per process; the lambda runs only on the first call, under C++
// static initialisation. A router already loaded in the process is used without loading anything,
// else WINSPOOL.DRV is loaded from the system directory only. If both fail the null result is kept
// for good, so every Entry lookup returns null and every forwarded call fails with
// ERROR_PROC_NOT_FOUND, with no later retry.
HMODULE Spooler() {
  static HMODULE module = [] {
    HMODULE loaded = GetModuleHandleA("SPOOLSS");
    return loaded != nullptr ? loaded
                             : LoadLibraryExA("WINSPOOL.DRV", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }();
  return module;
}

// Looks the export up by name on every call, nothing cached. The cast goes through a plain
// function pointer to turn GetProcAddress's result into F. The result is null when the module is
// missing or lacks the export.
template <typename F>
F Entry(const char* name) {
  HMODULE module = Spooler();
  return module != nullptr ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(
                                 GetProcAddress(module, name)))
                           : nullptr;
}

// Calls the spooler module's function `name` of type F, or fails with
// ERROR_PROC_NOT_FOUND (`failed` is what a failure returns).
#define CALL_SPOOLER(failed, function, ...)                                        \
  do {                                                                             \
    auto entry = Entry<decltype(&::function)>(#function);                          \
    if (entry == nullptr) {                                                        \
      SetLastError(ERROR_PROC_NOT_FOUND);                                          \
      return failed;                                                               \
    }                                                                              \
    return entry(__VA_ARGS__);                                                     \
  } while (0)

// A wide argument that stays NULL when the ANSI one was NULL.
class WideArg {
 public:
  // The null flag is kept apart from the converted text, so get() gives null for a null argument
  // but a pointer to an empty wide string for an empty one.
  explicit WideArg(const char* text) : null_(text == nullptr), text_(wintext::ToWide(text)) {}
  // The pointer lives inside text_ and stays valid only while this WideArg lives, which is why
  // callers keep their WideArgs in scope until the spooler call returns.
  LPWSTR get() { return null_ ? nullptr : text_.data(); }

 private:
  bool null_;
  std::wstring text_;
};

// Where the strings of an info structure are; the ANSI and wide forms share
// the layout. Pointer fields that cannot be converted are cleared.
struct InfoLayout {
  // The byte size of one structure. Entries of an array lie this many bytes apart, in both the
  // wide input and the ANSI output.
  DWORD size;
  // Offsets of the pointer fields whose strings are converted and repacked.
  std::vector<size_t> strings;
  // Offsets of pointer fields zeroed in the output. Copied as they are, they would point into the
  // wide buffer the caller frees on return.
  std::vector<size_t> cleared;
};

#define FIELD(type, member) offsetof(type, member)

// Fills the layout for levels 1, 2, 4 and 5 and returns false for any other level. GetPrinterA
// reports that as ERROR_INVALID_LEVEL, EnumPrintersA as ERROR_INVALID_PARAMETER. Offsets come from
// the A structures and serve for the W ones, since only the character pointer types differ.
bool PrinterLayout(DWORD level, InfoLayout* layout) {
  switch (level) {
    case 1:
      *layout = {sizeof(PRINTER_INFO_1A),
                 {FIELD(PRINTER_INFO_1A, pDescription), FIELD(PRINTER_INFO_1A, pName),
                  FIELD(PRINTER_INFO_1A, pComment)},
                 {}};
      return true;
    // The numeric fields of level 2 (attributes, priorities, times, status, job count) reach the
    // output through the block copy in ConvertInfo.
    case 2:
      *layout = {sizeof(PRINTER_INFO_2A),
                 {FIELD(PRINTER_INFO_2A, pServerName), FIELD(PRINTER_INFO_2A, pPrinterName),
                  FIELD(PRINTER_INFO_2A, pShareName), FIELD(PRINTER_INFO_2A, pPortName),
                  FIELD(PRINTER_INFO_2A, pDriverName), FIELD(PRINTER_INFO_2A, pComment),
                  FIELD(PRINTER_INFO_2A, pLocation), FIELD(PRINTER_INFO_2A, pSepFile),
                  FIELD(PRINTER_INFO_2A, pPrintProcessor), FIELD(PRINTER_INFO_2A, pDatatype),
                  FIELD(PRINTER_INFO_2A, pParameters)},
                 {FIELD(PRINTER_INFO_2A, pDevMode), FIELD(PRINTER_INFO_2A, pSecurityDescriptor)}};
      return true;
    case 4:
      *layout = {sizeof(PRINTER_INFO_4A),
                 {FIELD(PRINTER_INFO_4A, pPrinterName), FIELD(PRINTER_INFO_4A, pServerName)},
                 {}};
      return true;
    case 5:
      *layout = {sizeof(PRINTER_INFO_5A),
                 {FIELD(PRINTER_INFO_5A, pPrinterName), FIELD(PRINTER_INFO_5A, pPortName)},
                 {}};
      return true;
    default:
      return false;
  }
}

// Converts `count` wide info structures into ANSI ones in `out`, strings
// packed from the end of the buffer downwards.
BOOL ConvertInfo(const InfoLayout& layout, const BYTE* wide, DWORD count, BYTE* out, DWORD size,
                 LPDWORD needed) {
  // Every string field of every entry is converted once here, in entry-then-field order, null ones
  // included. The second pass then takes them back with a single running index.
  std::vector<std::string> texts;
  // The fixed structures come first, and each non-null string adds its narrow length plus a
  // terminator. For one level-4 entry with names "P1" and null, total is sizeof(PRINTER_INFO_4A) +
  // 3.
  DWORD total = layout.size * count;
  for (DWORD i = 0; i < count; ++i) {
    for (size_t field : layout.strings) {
      const wchar_t* text;
      // The pointer is read with memcpy, so no alignment of the buffer offset is assumed.
      std::memcpy(&text, wide + layout.size * i + field, sizeof text);
      texts.push_back(wintext::ToNarrow(text));
      if (text != nullptr) total += static_cast<DWORD>(texts.back().size() + 1);
    }
  }
  // Needed is reported before the size check, so a sizing call with a small or null buffer still
  // learns the ANSI size, which is not the wide size.
  if (needed != nullptr) *needed = total;
  if (out == nullptr || size < total) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Copies the fixed part of every entry, wide pointers and numbers alike; each string field is
  // then overwritten and each cleared field zeroed.
  std::memcpy(out, wide, layout.size * count);
  // Strings are packed downward from the caller's buffer size rather than from total, so any spare
  // room lies between structures and strings. With size 100 and text "P1", top becomes 97 and the
  // string fills bytes 97 to 99.
  DWORD top = size;
  size_t next = 0;
  for (DWORD i = 0; i < count; ++i) {
    BYTE* entry = out + layout.size * i;
    for (size_t field : layout.cleared) std::memset(entry + field, 0, sizeof(void*));
    for (size_t field : layout.strings) {
      const std::string& text = texts[next++];
      const wchar_t* original;
      std::memcpy(&original, wide + layout.size * i + field, sizeof original);
      char* placed = nullptr;
      if (original != nullptr) {
        top -= static_cast<DWORD>(text.size() + 1);
        placed = reinterpret_cast<char*>(out + top);
        std::memcpy(placed, text.c_str(), text.size() + 1);
      }
      // A null wide pointer stays null in the output.
      std::memcpy(entry + field, &placed, sizeof placed);
    }
  }
  return TRUE;
}

// Calls `get(buffer, size, &needed)` with a buffer grown to what it needs.
template <typename Get>
bool Query(std::vector<BYTE>* buffer, Get get) {
  // Starts with 1024 bytes and retries once at the reported size. Any other error, or a reported
  // need no larger than the buffer, fails without a retry. A second shortage (data grown between
  // calls) also fails.
  DWORD needed = 0;
  buffer->assign(1024, 0);
  if (get(buffer->data(), static_cast<DWORD>(buffer->size()), &needed)) return true;
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buffer->size()) return false;
  buffer->assign(needed, 0);
  return get(buffer->data(), needed, &needed) != FALSE;
}

// The value types converted between narrow and wide text by the printer-data functions; all other
// types pass through as raw bytes.
bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace

extern "C" {

// Converts the name and the defaults' datatype. DesiredAccess is copied and the devmode is left
// null. The datatype WideArg lives at function scope so its pointer outlasts the call.
BOOL WINAPI OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault) {
  WideArg name(pPrinterName);
  PRINTER_DEFAULTSW defaults = {};
  WideArg datatype(pDefault != nullptr ? pDefault->pDatatype : nullptr);
  if (pDefault != nullptr) {
    defaults.pDatatype = datatype.get();
    defaults.DesiredAccess = pDefault->DesiredAccess;
  }
  // The wide defaults go in only when the caller gave some, so a null pDefault stays null instead
  // of becoming a zeroed structure.
  CALL_SPOOLER(FALSE, OpenPrinterW, name.get(), phPrinter,
               pDefault != nullptr ? &defaults : nullptr);
}

// ClosePrinter takes no text, so it is forwarded unchanged.
BOOL WINAPI ClosePrinter(HANDLE hPrinter) { CALL_SPOOLER(FALSE, ClosePrinter, hPrinter); }

// The level is checked before anything is fetched. The wide data goes into a private buffer and is
// converted into the caller's, so pcbNeeded reports the ANSI size. When the wide call itself
// fails, its error stands and pcbNeeded is not written.
BOOL WINAPI GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf,
                        LPDWORD pcbNeeded) {
  InfoLayout layout;
  auto get = Entry<decltype(&::GetPrinterW)>("GetPrinterW");
  if (!PrinterLayout(Level, &layout) || get == nullptr) {
    SetLastError(get == nullptr ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_LEVEL);
    return FALSE;
  }
  std::vector<BYTE> wide;
  if (!Query(&wide, [&](BYTE* b, DWORD n, DWORD* needed) {
        return get(hPrinter, Level, b, n, needed);
      })) {
    return FALSE;
  }
  return ConvertInfo(layout, wide.data(), 1, pPrinter, cbBuf, pcbNeeded);
}

// Level 0 carries only the command, so pPrinter goes through unconverted. Levels other than 0 and
// 2 are refused.
BOOL WINAPI SetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  if (Level == 0) CALL_SPOOLER(FALSE, SetPrinterW, hPrinter, 0, pPrinter, Command);
  if (Level != 2 || pPrinter == nullptr) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // Level 2: the texts converted, the devmode not carried (see above).
  const auto& in = *reinterpret_cast<const PRINTER_INFO_2A*>(pPrinter);
  // Named locals keep every converted string alive until SetPrinterW returns, since out only
  // points into them.
  WideArg server(in.pServerName), name(in.pPrinterName), share(in.pShareName), port(in.pPortName),
      driver(in.pDriverName), comment(in.pComment), location(in.pLocation), separator(in.pSepFile),
      processor(in.pPrintProcessor), datatype(in.pDatatype), parameters(in.pParameters);
  PRINTER_INFO_2W out = {};
  out.pServerName = server.get();
  out.pPrinterName = name.get();
  out.pShareName = share.get();
  out.pPortName = port.get();
  out.pDriverName = driver.get();
  out.pComment = comment.get();
  out.pLocation = location.get();
  out.pSepFile = separator.get();
  out.pPrintProcessor = processor.get();
  out.pDatatype = datatype.get();
  out.pParameters = parameters.get();
  // The security descriptor has no character form and is passed as is. pDevMode stays null from
  // the zeroed structure.
  out.pSecurityDescriptor = in.pSecurityDescriptor;
  out.Attributes = in.Attributes;
  out.Priority = in.Priority;
  out.DefaultPriority = in.DefaultPriority;
  out.StartTime = in.StartTime;
  out.UntilTime = in.UntilTime;
  out.Status = in.Status;
  CALL_SPOOLER(FALSE, SetPrinterW, hPrinter, 2, reinterpret_cast<BYTE*>(&out), Command);
}

// *pcReturned is zeroed before the spooler is called, so any later failure leaves 0. It gets count
// only after the conversion succeeds.
BOOL WINAPI EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                          LPDWORD pcbNeeded, LPDWORD pcReturned) {
  InfoLayout layout;
  auto enumerate = Entry<decltype(&::EnumPrintersW)>("EnumPrintersW");
  if (!PrinterLayout(Level, &layout) || enumerate == nullptr || pcReturned == nullptr) {
    SetLastError(enumerate == nullptr ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcReturned = 0;
  WideArg name(Name);
  std::vector<BYTE> wide;
  DWORD count = 0;
  if (!Query(&wide, [&](BYTE* b, DWORD n, DWORD* needed) {
        // The wide call writes the entry count, and the last successful call leaves the number of
        // entries in the buffer.
        return enumerate(Flags, name.get(), Level, b, n, needed, &count);
      })) {
    return FALSE;
  }
  const BOOL ok = ConvertInfo(layout, wide.data(), count, pPrinterEnum, cbBuf, pcbNeeded);
  if (ok) *pcReturned = count;
  return ok;
}

// Only levels 1 and 2 are converted. DRIVER_INFO_2's cVersion travels with the block copy.
BOOL WINAPI GetPrinterDriverA(HANDLE hPrinter, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                              DWORD cbBuf, LPDWORD pcbNeeded) {
  InfoLayout layout;
  if (Level == 1) {
    layout = {sizeof(DRIVER_INFO_1A), {FIELD(DRIVER_INFO_1A, pName)}, {}};
  } else if (Level == 2) {
    layout = {sizeof(DRIVER_INFO_2A),
              {FIELD(DRIVER_INFO_2A, pName), FIELD(DRIVER_INFO_2A, pEnvironment),
               FIELD(DRIVER_INFO_2A, pDriverPath), FIELD(DRIVER_INFO_2A, pDataFile),
               FIELD(DRIVER_INFO_2A, pConfigFile)},
              {}};
  } else {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  auto get = Entry<decltype(&::GetPrinterDriverW)>("GetPrinterDriverW");
  if (get == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  WideArg environment(pEnvironment);
  std::vector<BYTE> wide;
  if (!Query(&wide, [&](BYTE* b, DWORD n, DWORD* needed) {
        return get(hPrinter, environment.get(), Level, b, n, needed);
      })) {
    return FALSE;
  }
  return ConvertInfo(layout, wide.data(), 1, pDriverInfo, cbBuf, pcbNeeded);
}

// The result is one wide string, not a structure, so it is converted directly rather than through
// ConvertInfo. The level is passed on unchecked.
BOOL WINAPI GetPrinterDriverDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level,
                                       LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded) {
  auto get = Entry<decltype(&::GetPrinterDriverDirectoryW)>("GetPrinterDriverDirectoryW");
  if (get == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  WideArg name(pName), environment(pEnvironment);
  std::vector<BYTE> wide;
  if (!Query(&wide, [&](BYTE* b, DWORD n, DWORD* needed) {
        return get(name.get(), environment.get(), Level, b, n, needed);
      })) {
    return FALSE;
  }
  // Two zero bytes guarantee a wide terminator even when the spooler filled the buffer to its last
  // byte.
  wide.push_back(0);
  wide.push_back(0);
  const std::string directory = wintext::ToNarrow(reinterpret_cast<const wchar_t*>(wide.data()));
  // The narrow length plus its terminator: a 6-character directory needs 7 bytes.
  const DWORD size = static_cast<DWORD>(directory.size() + 1);
  if (pcbNeeded != nullptr) *pcbNeeded = size;
  if (pDriverDirectory == nullptr || cbBuf < size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(pDriverDirectory, directory.c_str(), size);
  return TRUE;
}

// Only level 1, whose single string is pName.
BOOL WINAPI EnumPrintProcessorsA(LPSTR pName, LPSTR pEnvironment, DWORD Level,
                                 LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded,
                                 LPDWORD pcReturned) {
  auto enumerate = Entry<decltype(&::EnumPrintProcessorsW)>("EnumPrintProcessorsW");
  if (Level != 1 || enumerate == nullptr || pcReturned == nullptr) {
    SetLastError(enumerate == nullptr ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcReturned = 0;
  WideArg name(pName), environment(pEnvironment);
  std::vector<BYTE> wide;
  DWORD count = 0;
  if (!Query(&wide, [&](BYTE* b, DWORD n, DWORD* needed) {
        return enumerate(name.get(), environment.get(), 1, b, n, needed, &count);
      })) {
    return FALSE;
  }
  const InfoLayout layout = {sizeof(PRINTPROCESSOR_INFO_1A),
                             {FIELD(PRINTPROCESSOR_INFO_1A, pName)}, {}};
  const BOOL ok = ConvertInfo(layout, wide.data(), count, pPrintProcessorInfo, cbBuf, pcbNeeded);
  if (ok) *pcReturned = count;
  return ok;
}

BOOL WINAPI AddPrintProcessorA(LPSTR pName, LPSTR pEnvironment, LPSTR pPathName,
                               LPSTR pPrintProcessorName) {
  WideArg name(pName), environment(pEnvironment), path(pPathName), processor(pPrintProcessorName);
  CALL_SPOOLER(FALSE, AddPrintProcessorW, name.get(), environment.get(), path.get(),
               processor.get());
}

// Returns an error code rather than a BOOL, so last-error is never set here. The value is probed
// with a null buffer, fetched, then converted if it is text.
DWORD WINAPI GetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, LPDWORD pType, LPBYTE pData,
                             DWORD nSize, LPDWORD pcbNeeded) {
  auto get = Entry<decltype(&::GetPrinterDataW)>("GetPrinterDataW");
  if (get == nullptr) return ERROR_PROC_NOT_FOUND;
  if (pValueName == nullptr || pcbNeeded == nullptr) return ERROR_INVALID_PARAMETER;
  WideArg name(pValueName);
  DWORD type = 0, needed = 0;
  // The size-0 probe answers ERROR_MORE_DATA with the size, or success for an empty value.
  DWORD result = get(hPrinter, name.get(), &type, nullptr, 0, &needed);
  if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) return result;
  // The two spare bytes keep the vector non-empty, so data() points at storage even when needed is
  // 0. They are cut off again after the fetch.
  std::vector<BYTE> value(needed + 2, 0);
  result = get(hPrinter, name.get(), &type, value.data(), needed, &needed);
  if (result != ERROR_SUCCESS) return result;
  value.resize(needed);
  if (IsText(type)) {
    // Wide text, possibly without its ending zero, becomes ANSI text.
    const std::string ansi = wintext::ToNarrow(std::wstring_view(
        reinterpret_cast<const wchar_t*>(value.data()), needed / sizeof(wchar_t)));
    value.assign(ansi.begin(), ansi.end());
  }
  if (pType != nullptr) *pType = type;
  *pcbNeeded = static_cast<DWORD>(value.size());
  // Type and size are reported before ERROR_MORE_DATA, as the registry-style contract expects.
  if (nSize < value.size()) return ERROR_MORE_DATA;
  if (!value.empty()) {
    if (pData == nullptr) return ERROR_INVALID_PARAMETER;
    std::memcpy(pData, value.data(), value.size());
  }
  return ERROR_SUCCESS;
}

// Non-text values and empty data pass through unchanged. Text is widened from exactly cbData
// bytes, including any terminator the caller counted, and its size is given in wide bytes; e.g.
// "ab" plus zero, 3 bytes, becomes 6 bytes when each byte maps to one character.
DWORD WINAPI SetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, DWORD Type, LPBYTE pData,
                             DWORD cbData) {
  auto set = Entry<decltype(&::SetPrinterDataW)>("SetPrinterDataW");
  if (set == nullptr) return ERROR_PROC_NOT_FOUND;
  if (pValueName == nullptr || (pData == nullptr && cbData != 0)) return ERROR_INVALID_PARAMETER;
  WideArg name(pValueName);
  if (!IsText(Type) || cbData == 0) return set(hPrinter, name.get(), Type, pData, cbData);
  std::wstring wide = wintext::ToWide(
      std::string_view(reinterpret_cast<const char*>(pData), cbData));
  return set(hPrinter, name.get(), Type, reinterpret_cast<BYTE*>(wide.data()),
             static_cast<DWORD>(wide.size() * sizeof(wchar_t)));
}

// Returns the job id, or 0 on failure.
DWORD WINAPI StartDocPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  if (pDocInfo == nullptr || (Level != 1 && Level != 2)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // DOC_INFO_2 begins with the fields of DOC_INFO_1.
  const auto* info = reinterpret_cast<const DOC_INFO_2A*>(pDocInfo);
  WideArg document(info->pDocName), output(info->pOutputFile), datatype(info->pDatatype);
  // dwMode and JobId stay 0 for level 1.
  DOC_INFO_2W wide = {document.get(), output.get(), datatype.get(), 0, 0};
  if (Level == 2) {
    wide.dwMode = info->dwMode;
    wide.JobId = info->JobId;
  }
  // The level passes through, so for level 1 the spooler reads only the leading DOC_INFO_1 fields
  // of the wide structure.
  CALL_SPOOLER(0, StartDocPrinterW, hPrinter, Level, reinterpret_cast<BYTE*>(&wide));
}

// The page, document and abort calls carry no text, so they are forwarded unchanged.
BOOL WINAPI StartPagePrinter(HANDLE hPrinter) { CALL_SPOOLER(FALSE, StartPagePrinter, hPrinter); }
BOOL WINAPI EndPagePrinter(HANDLE hPrinter) { CALL_SPOOLER(FALSE, EndPagePrinter, hPrinter); }
BOOL WINAPI EndDocPrinter(HANDLE hPrinter) { CALL_SPOOLER(FALSE, EndDocPrinter, hPrinter); }
BOOL WINAPI AbortPrinter(HANDLE hPrinter) { CALL_SPOOLER(FALSE, AbortPrinter, hPrinter); }

// Document bytes are passed raw, never converted.
BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  CALL_SPOOLER(FALSE, WritePrinter, hPrinter, pBuf, cbBuf, pcWritten);
}

BOOL WINAPI ReadPrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pNoBytesRead) {
  CALL_SPOOLER(FALSE, ReadPrinter, hPrinter, pBuf, cbBuf, pNoBytesRead);
}

// The spool file of job `JobId`: the spooler's spool directory (server
// data "DefaultSpoolDirectory") and the job number. TRUE only when the file
// is there and its path fits the buffer.
BOOL WINAPI YSP_MakeSpoolFilePath(DWORD JobId, LPSTR pBuffer, DWORD cchBuffer) {
  // A null name opens a server handle. Any bad buffer argument, missing export or failed open is
  // reported as ERROR_INVALID_PARAMETER, replacing whatever error the open set.
  auto open = Entry<decltype(&::OpenPrinterW)>("OpenPrinterW");
  auto get = Entry<decltype(&::GetPrinterDataW)>("GetPrinterDataW");
  auto close = Entry<decltype(&::ClosePrinter)>("ClosePrinter");
  HANDLE server = nullptr;
  if (pBuffer == nullptr || cchBuffer == 0 || open == nullptr || get == nullptr ||
      close == nullptr || !open(nullptr, &server, nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  wchar_t directory[MAX_PATH] = {};
  DWORD type = 0, needed = 0;
  // One character less than the array is offered, so the zeroed last element keeps the directory
  // terminated.
  const DWORD result = get(server, const_cast<wchar_t*>(L"DefaultSpoolDirectory"), &type,
                           reinterpret_cast<BYTE*>(directory), sizeof directory - sizeof(wchar_t),
                           &needed);
  // The server handle is closed before the result is checked, so it is released on every path.
  close(server);
  if (result != ERROR_SUCCESS || type != REG_SZ) {
    SetLastError(result != ERROR_SUCCESS ? result : ERROR_INVALID_DATA);
    return FALSE;
  }
  char name[32];
  // The job number is zero-padded to five digits: job 7 gives "\00007.SPL", job 123456 gives
  // "\123456.SPL". This is the same form the spooler host's NewJob uses.
  std::snprintf(name, sizeof name, "\\%05lu.SPL", static_cast<unsigned long>(JobId));
  const std::string path = wintext::ToNarrow(directory) + name;
  // cchBuffer counts characters including the terminator.
  if (path.size() + 1 > cchBuffer) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // A missing file fails with GetFileAttributesA's own error left in place, and the caller's
  // buffer is not written.
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return FALSE;
  std::memcpy(pBuffer, path.c_str(), path.size() + 1);
  return TRUE;
}

// Goes through this module's exported ClosePrinter, which forwards it to the spooler.
BOOL WINAPI YSP_ClosePrinter(HANDLE hPrinter) { return ClosePrinter(hPrinter); }

}  // extern "C"
