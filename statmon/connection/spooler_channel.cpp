/*
 * Carries requests through the print spooler: the request name is written as a printer-data value
 * with no data, then read back as the reply. SpoolerExchange drives any SpoolerChannel through
 * that write and read and leaves a NUL-terminated ReplyBuffer, with the profile deciding whether a
 * failed write or an empty reply fails.
 */
#include "spooler_channel.h"

#include <winspool.h>

#include <vector>

#include "request.h"

namespace connection {

bool WinspoolChannel::QueuePortName(std::string* port) {
  DWORD needed = 0;
  // The first call only asks for the needed size; a size below the structure means the query
  // failed.
  GetPrinterA(printer_, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2A)) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterA(printer_, 2, buffer.data(), needed, &needed)) return false;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
  *port = info->pPortName != nullptr ? info->pPortName : "";
  return true;
}

bool WinspoolChannel::WriteRequest(const std::string& request) {
  static BYTE nothing = 0;
  return SetPrinterDataA(printer_, const_cast<char*>(request.c_str()), REG_BINARY, &nothing, 0) ==
         ERROR_SUCCESS;
}

bool WinspoolChannel::ReadReply(const std::string& request, char* buffer, size_t capacity,
                                size_t* length) {
  *length = 0;
  DWORD type = 0;
  DWORD needed = 0;
  // Clamped so that a capacity beyond a DWORD is not cut to a smaller, wrapped value.
  const DWORD size = capacity > MAXDWORD ? MAXDWORD : static_cast<DWORD>(capacity);
  const DWORD result = GetPrinterDataA(printer_, const_cast<char*>(request.c_str()), &type,
                                       reinterpret_cast<BYTE*>(buffer), size, &needed);
  if (capacity == 0) return result == ERROR_SUCCESS || result == ERROR_MORE_DATA;
  if (result != ERROR_SUCCESS || needed > size) return false;
  *length = needed;
  return true;
}

bool SpoolerExchange(SpoolerChannel& spooler, std::string_view request, ReplyBuffer& reply,
                     const ConnectionProfile& profile) {
  ResetReply(reply);
  if (reply.capacity < 2 || request.size() > kMaxRequestLength) return false;
  const std::string name(request);
  if (spooler.CanWriteRequests() && !spooler.WriteRequest(name) &&
      profile.spooler_write_must_succeed) {
    return false;
  }
  size_t length = 0;
  // One byte is held back so the terminator always fits after the longest reply.
  if (!spooler.ReadReply(name, reply.data, reply.capacity - 1, &length)) return false;
  if (length > reply.capacity - 1) return false;
  reply.length = length;
  reply.data[length] = '\0';
  return length != 0 || !profile.spooler_empty_reply_fails;
}

}  // namespace connection
