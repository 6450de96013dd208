/*
 * Forwards each SpoolerAccess call to the ANSI spooler function of the same purpose. The open
 * passes the requested access mask in PRINTER_DEFAULTSA. Get and Set return the spooler's result
 * code as it comes. A failed open returns a null handle and, when `error` is not null, stores
 * GetLastError in it.
 */
#include "win_spooler_access.h"

#include <windows.h>

#include <winspool.h>

namespace printer_data {

SpoolerAccess::Handle WinSpoolerAccess::Open(const std::string& printer, uint32_t access,
                                             uint32_t* error) {
  // No data type and no devmode are passed; only the access mask is set.
  PRINTER_DEFAULTSA defaults = {nullptr, nullptr, access};
  HANDLE handle = nullptr;
  if (!OpenPrinterA(const_cast<char*>(printer.c_str()), &handle, &defaults)) {
    if (error != nullptr) *error = GetLastError();
    return nullptr;
  }
  return handle;
}

void WinSpoolerAccess::Close(Handle printer) { ClosePrinter(printer); }

uint32_t WinSpoolerAccess::Get(Handle printer, const std::string& value, uint32_t* type,
                               uint8_t* data, uint32_t size, uint32_t* needed) {
  DWORD value_type = 0, value_needed = 0;
  const DWORD result = GetPrinterDataA(printer, const_cast<char*>(value.c_str()), &value_type,
                                       data, size, &value_needed);
  // The type and needed size are copied out even when the call fails, so after kErrorMoreData the
  // caller learns the size it needs.
  if (type != nullptr) *type = value_type;
  if (needed != nullptr) *needed = value_needed;
  return result;
}

uint32_t WinSpoolerAccess::Set(Handle printer, const std::string& value, uint32_t type,
                               const uint8_t* data, uint32_t size) {
  return SetPrinterDataA(printer, const_cast<char*>(value.c_str()), type,
                         const_cast<uint8_t*>(data), size);
}

}  // namespace printer_data
