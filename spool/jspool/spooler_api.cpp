/*
 * Reads printer data, the driver version and the driver directory through a spooler module already
 * mapped in the process. Each reader resolves the ANSI entry point first and falls back to the
 * wide one. The buffer-returning queries share Query, which retries once with the size the spooler
 * reports.
 */
#include "spooler_api.h"

#include <winspool.h>

#include <vector>

#include "win_text.h"

namespace jspool {

namespace {

HMODULE SpoolerModule() {
  // GetModuleHandleA neither loads a module nor adds a reference; with neither module present
  // every Entry call yields null.
  HMODULE module = GetModuleHandleA("SPOOLSS");
  return module != nullptr ? module : GetModuleHandleA("WINSPOOL.DRV");
}

template <typename F>
F Entry(HMODULE module, const char* name) {
  return module != nullptr ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(
                                 GetProcAddress(module, name)))
                           : nullptr;
}

// Calls `get(buffer, size, &needed)` with a buffer grown to what it needs.
template <typename Get>
bool Query(std::vector<BYTE>* buffer, Get get) {
  DWORD needed = 0;
  // Starts at 512 bytes. If the spooler reports, say, 900 needed with ERROR_INSUFFICIENT_BUFFER,
  // the buffer becomes 900 bytes and the call is made once more.
  buffer->assign(512, 0);
  if (get(buffer->data(), static_cast<DWORD>(buffer->size()), &needed)) return true;
  // A failure for another reason, or a needed size that would not grow the buffer, ends the query
  // without a retry.
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buffer->size()) return false;
  buffer->assign(needed, 0);
  return get(buffer->data(), needed, &needed) != FALSE;
}

}  // namespace

DWORD ReadPrinterDword(HANDLE printer, const char* name) {
  HMODULE spooler = SpoolerModule();
  DWORD type = 0, value = 0, needed = 0, result;
  if (auto get_a = Entry<decltype(&GetPrinterDataA)>(spooler, "GetPrinterDataA")) {
    result = get_a(printer, const_cast<char*>(name), &type, reinterpret_cast<BYTE*>(&value),
                   sizeof value, &needed);
  } else if (auto get_w = Entry<decltype(&GetPrinterDataW)>(spooler, "GetPrinterDataW")) {
    std::wstring wide = wintext::ToWide(name);
    result = get_w(printer, wide.data(), &type, reinterpret_cast<BYTE*>(&value), sizeof value,
                   &needed);
  } else {
    return 0;
  }
  // A value stored with fewer than 4 bytes sets needed to less than sizeof value and so reads as
  // 0, not as partly filled bytes.
  return result == ERROR_SUCCESS && needed == sizeof value ? value : 0;
}

bool ReadDriverVersion(HANDLE printer, DWORD* version) {
  HMODULE spooler = SpoolerModule();
  std::vector<BYTE> buffer;
  if (auto get_a = Entry<decltype(&GetPrinterDriverA)>(spooler, "GetPrinterDriverA")) {
    // Level 2 asks for DRIVER_INFO_2, whose cVersion is taken from the start of the buffer.
    if (Query(&buffer, [&](BYTE* b, DWORD n, DWORD* needed) {
          return get_a(printer, nullptr, 2, b, n, needed);
        })) {
      *version = reinterpret_cast<DRIVER_INFO_2A*>(buffer.data())->cVersion;
      return true;
    }
  }
  // Reached also when the ANSI entry exists but its query failed; the same buffer is reused.
  if (auto get_w = Entry<decltype(&GetPrinterDriverW)>(spooler, "GetPrinterDriverW")) {
    if (Query(&buffer, [&](BYTE* b, DWORD n, DWORD* needed) {
          return get_w(printer, nullptr, 2, b, n, needed);
        })) {
      *version = reinterpret_cast<DRIVER_INFO_2W*>(buffer.data())->cVersion;
      return true;
    }
  }
  return false;
}

bool ReadDriverDirectory(std::string* directory) {
  HMODULE spooler = SpoolerModule();
  std::vector<BYTE> buffer;
  using GetA = decltype(&GetPrinterDriverDirectoryA);
  using GetW = decltype(&GetPrinterDriverDirectoryW);
  if (auto get_a = Entry<GetA>(spooler, "GetPrinterDriverDirectoryA")) {
    if (Query(&buffer, [&](BYTE* b, DWORD n, DWORD* needed) {
          // Null server and environment ask about the local machine's current environment.
          return get_a(nullptr, nullptr, 1, b, n, needed);
        })) {
      // The added zero byte guarantees a terminator even if the spooler filled the buffer exactly.
      buffer.push_back(0);
      directory->assign(reinterpret_cast<const char*>(buffer.data()));
      return true;
    }
  }
  if (auto get_w = Entry<GetW>(spooler, "GetPrinterDriverDirectoryW")) {
    if (Query(&buffer, [&](BYTE* b, DWORD n, DWORD* needed) {
          return get_w(nullptr, nullptr, 1, b, n, needed);
        })) {
      // Two zero bytes form one wide-character terminator.
      buffer.push_back(0);
      buffer.push_back(0);
      *directory = wintext::ToNarrow(reinterpret_cast<const wchar_t*>(buffer.data()));
      // Unlike the ANSI branch, an empty converted directory counts as failure here.
      return !directory->empty();
    }
  }
  return false;
}

}  // namespace jspool
