/*
 * Implements the Windows side of the query. It reads the queue's port and attributes, resolves the
 * port into channel_ for TcpExchange, swaps the wait cursor, and opens a second queue handle by
 * name for the spooler's request and reply values. ResolvePort must come before TcpExchange, which
 * refuses an unresolved channel. OpenQueue must precede WriteRequest and ReadReply, and the
 * destructor closes any queue still open.
 */
#include "win_query_channels.h"

#include <winspool.h>

#include <memory>

#include "address_resolution.h"
#include "reply_receiver.h"
#include "win_ask_user.h"

namespace options_query {

WinQueryChannels::WinQueryChannels(HANDLE printer, std::string printer_name, HWND owner, HINSTANCE resources)
    : printer_(printer),
      printer_name_(std::move(printer_name)),
      owner_(owner),
      resources_(resources),
      profile_(connection::ExtensionProfile(connection::OsFamily::kNt)) {}

WinQueryChannels::~WinQueryChannels() { CloseQueue(); }

std::optional<QueueDescription> WinQueryChannels::Queue() {
  if (printer_ == nullptr) return std::nullopt;
  DWORD needed = 0;
  // The first call only reports the size needed. A result smaller than the structure means the
  // call failed, so there is no queue description.
  GetPrinterA(printer_, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2A)) return std::nullopt;
  auto buffer = std::make_unique<BYTE[]>(needed);
  if (!GetPrinterA(printer_, 2, buffer.get(), needed, &needed)) return std::nullopt;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.get());
  // A queue without a port name yields an empty port string.
  return QueueDescription{info->pPortName != nullptr ? info->pPortName : "", info->Attributes};
}

connection::PortKind WinQueryChannels::ResolvePort(const std::string& port) {
  // The channel is cleared first, so a failed resolution leaves it unresolved instead of keeping
  // an earlier port's address.
  channel_ = connection::PrinterChannel();
  connection::ResolvePortAddress(channel_, port, profile_.resolution);
  return channel_.kind;
}

void WinQueryChannels::ShowWaitCursor() { previous_cursor_ = SetCursor(LoadCursor(nullptr, IDC_WAIT)); }

void WinQueryChannels::RestoreCursor() { SetCursor(previous_cursor_); }

bool WinQueryChannels::TcpExchange(const char* request, std::string* reply) {
  if (!channel_.resolved) return false;
  connection::SocketLibrary sockets;
  if (!sockets.started()) return false;
  // One byte more than the reply may hold: the receiver ends it with a NUL.
  char buffer[kReplyLimit + 1] = {};
  connection::ReplyBuffer received{buffer, sizeof buffer};
  if (!connection::TcpExchange(channel_, request, received, profile_)) return false;
  // Clamped, so a receiver reporting more than kReplyLimit still yields at most kReplyLimit bytes.
  reply->assign(buffer, received.length < kReplyLimit ? received.length : kReplyLimit);
  return true;
}

bool WinQueryChannels::OpenQueue(bool full_access) {
  // Any handle from an earlier open is closed first, so reopening never leaks one.
  CloseQueue();
  PRINTER_DEFAULTSA defaults = {nullptr, nullptr,
                               ACCESS_MASK(full_access ? PRINTER_ALL_ACCESS : PRINTER_ACCESS_USE)};
  return OpenPrinterA(printer_name_.data(), &queue_, &defaults) != FALSE;
}

bool WinQueryChannels::WriteRequest(const char* name) {
  // The request is the value's name alone, written as an empty REG_BINARY value.
  return SetPrinterDataA(queue_, const_cast<char*>(name), REG_BINARY, nullptr, 0) == ERROR_SUCCESS;
}

bool WinQueryChannels::ReadReply(const char* name, std::string* reply) {
  char buffer[kReplyLimit + 1] = {};
  DWORD type = 0, needed = 0;
  // Only kReplyLimit bytes are offered, so the buffer's last byte stays zero; `needed` is clamped
  // the same way below.
  if (GetPrinterDataA(queue_, const_cast<char*>(name), &type, reinterpret_cast<BYTE*>(buffer), kReplyLimit,
                      &needed) != ERROR_SUCCESS) {
    return false;
  }
  reply->assign(buffer, needed < kReplyLimit ? needed : kReplyLimit);
  return true;
}

void WinQueryChannels::CloseQueue() {
  if (queue_ != nullptr) ClosePrinter(queue_);
  queue_ = nullptr;
}

bool WinQueryChannels::AskBeforeReset() { return AskBeforeResetBox(owner_, resources_); }

}  // namespace options_query
