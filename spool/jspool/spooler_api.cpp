#include "spooler_api.h"

#include <winspool.h>

#include <vector>

namespace jspool {

namespace {

HMODULE SpoolerModule() {
  HMODULE module = GetModuleHandleA("SPOOLSS");
  return module != nullptr ? module : GetModuleHandleA("WINSPOOL.DRV");
}

template <typename F>
F Entry(HMODULE module, const char* name) {
  return module != nullptr ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(
                                 GetProcAddress(module, name)))
                           : nullptr;
}

std::wstring Wide(const char* text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

bool Narrow(const wchar_t* text, std::string* out) {
  const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  out->assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, out->data(), n, nullptr, nullptr);
  out->resize(static_cast<size_t>(n - 1));
  return true;
}

// Calls `get(buffer, size, &needed)` with a buffer grown to what it needs.
template <typename Get>
bool Query(std::vector<BYTE>* buffer, Get get) {
  DWORD needed = 0;
  buffer->assign(512, 0);
  if (get(buffer->data(), static_cast<DWORD>(buffer->size()), &needed)) return true;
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
    std::wstring wide = Wide(name);
    result = get_w(printer, wide.data(), &type, reinterpret_cast<BYTE*>(&value), sizeof value,
                   &needed);
  } else {
    return 0;
  }
  return result == ERROR_SUCCESS && needed == sizeof value ? value : 0;
}

bool ReadDriverVersion(HANDLE printer, DWORD* version) {
  HMODULE spooler = SpoolerModule();
  std::vector<BYTE> buffer;
  if (auto get_a = Entry<decltype(&GetPrinterDriverA)>(spooler, "GetPrinterDriverA")) {
    if (Query(&buffer, [&](BYTE* b, DWORD n, DWORD* needed) {
          return get_a(printer, nullptr, 2, b, n, needed);
        })) {
      *version = reinterpret_cast<DRIVER_INFO_2A*>(buffer.data())->cVersion;
      return true;
    }
  }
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
          return get_a(nullptr, nullptr, 1, b, n, needed);
        })) {
      buffer.push_back(0);
      directory->assign(reinterpret_cast<const char*>(buffer.data()));
      return true;
    }
  }
  if (auto get_w = Entry<GetW>(spooler, "GetPrinterDriverDirectoryW")) {
    if (Query(&buffer, [&](BYTE* b, DWORD n, DWORD* needed) {
          return get_w(nullptr, nullptr, 1, b, n, needed);
        })) {
      buffer.push_back(0);
      buffer.push_back(0);
      return Narrow(reinterpret_cast<const wchar_t*>(buffer.data()), directory);
    }
  }
  return false;
}

}  // namespace jspool
