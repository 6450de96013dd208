// The TCP channel to a printer's raw port 9100 and the PJL exchange over it.
//
// The monitor resolves the printer's address at the start of a polling
// cycle, connects (ConnectChannel), makes any number of exchanges and
// disconnects at the end; the socket stays open for the whole cycle so that
// unsolicited USTATUS text can be read with "READ". Dialogs of the window
// thread may open the channel again while the cycle holds it: the open is
// reference-counted. The center and the settings extension open a
// connection for each request (ConnectStyle::kPerRequest).
#pragma once

#include <winsock2.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "connection_profile.h"
#include "port_kind.h"
#include "reply_receiver.h"

namespace connection {

inline constexpr uint16_t kRawPrintPort = 9100;

struct PrinterChannel {
  PortKind kind = kPortNone;
  bool resolved = false;           // `address` holds an IPv4 address
  sockaddr_in address = {};        // family AF_INET once resolved; port set by ConnectChannel
  SOCKET socket = INVALID_SOCKET;
  uint32_t refcount = 0;           // nesting of ConnectChannel
  bool eof = false;                // a send or receive found the connection closed or broken
  int last_error = 0;              // socket error of the last failed send or receive
  // The queue's port as it was resolved, uncut: a later port change is
  // noticed by comparing it with the queue's port (printer_query.h).
  std::string port_name;
};

// Starts the socket library (version 1.1) for the lifetime of the object.
class SocketLibrary {
 public:
  SocketLibrary();
  ~SocketLibrary();
  SocketLibrary(const SocketLibrary&) = delete;
  SocketLibrary& operator=(const SocketLibrary&) = delete;
  bool started() const { return started_; }

 private:
  bool started_ = false;
};

// Reference-counted open of the TCP connection to port 9100 (blocking
// connect, then non-blocking). Clears eof on success.
bool ConnectChannel(PrinterChannel& channel);
// Drops one reference; the last one closes the socket.
bool DisconnectChannel(PrinterChannel& channel);

// Sends all `length` bytes, waiting on WSAEWOULDBLOCK. True when everything
// went out, or when the channel is not resolved (then nothing is sent).
bool SendAll(PrinterChannel& channel, const char* bytes, size_t length, size_t* sent,
             const ExchangeTiming& timing);
// SendAll; after a broken connection (reset, aborted, not connected, shut
// down, not a socket) the channel is reconnected once and the bytes are sent
// again.
bool SendWithReconnect(PrinterChannel& channel, const char* bytes, size_t length, size_t* sent,
                       const ExchangeTiming& timing);
// Receives until the last byte is a form feed, the buffer is full or nothing
// more arrives (reply_receiver.h). True when anything was received, or when
// the channel is not resolved. channel.last_error tells WSAEWOULDBLOCK from a
// broken connection. A reply too long for the buffer whose form feed does
// not come leaves the connection out of step: it is closed (eof set, the
// references kept) and the next send connects afresh.
bool ReceiveReply(PrinterChannel& channel, ReplyBuffer& reply, const ExchangeTiming& timing);

// One request (request.h) over the channel, in the style of `profile`.
bool TcpExchange(PrinterChannel& channel, std::string_view request, ReplyBuffer& reply,
                 const ConnectionProfile& profile);

}  // namespace connection
