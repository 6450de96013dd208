// The spooler channel: a request name (request.h) is handed to the print
// spooler as the value name of a printer-data call on the printer's queue,
// and the port monitor on that queue carries it to the printer and returns
// the reply as the value's data.
//
// SpoolerChannel is the seam between the package and the spooler: the real
// one (WinspoolChannel) makes the printer-data calls on an open queue; tests
// plug in the port-monitor stand-in instead.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "connection_profile.h"
#include "tcp_channel.h"

namespace connection {

class SpoolerChannel {
 public:
  virtual ~SpoolerChannel() = default;

  // The queue's port as it is now (PRINTER_INFO_2). False when it cannot be
  // read.
  virtual bool QueuePortName(std::string* port) = 0;
  // False when the queue was opened without the right to change it: then
  // requests are only read, never written.
  virtual bool CanWriteRequests() const { return true; }
  // Writes the request name as a printer-data value of type REG_BINARY with
  // no data; the port monitor sends the command.
  virtual bool WriteRequest(const std::string& request) = 0;
  // Reads the value of that name: the reply. At most `capacity` bytes are
  // written; a reply that does not fit fails. With capacity 0 nothing is
  // read back and only the call's success counts.
  virtual bool ReadReply(const std::string& request, char* buffer, size_t capacity,
                         size_t* length) = 0;
};

// The printer-data calls of the spooler on an open queue (not owned).
class WinspoolChannel final : public SpoolerChannel {
 public:
  WinspoolChannel(HANDLE printer, bool can_write) : printer_(printer), can_write_(can_write) {}

  bool QueuePortName(std::string* port) override;
  bool CanWriteRequests() const override { return can_write_; }
  bool WriteRequest(const std::string& request) override;
  bool ReadReply(const std::string& request, char* buffer, size_t capacity,
                 size_t* length) override;

 private:
  HANDLE printer_;
  bool can_write_;
};

// The center's and the settings extension's spooler request: write the
// request (when the queue allows it; a failed write ends the request when
// the profile says so), then read the reply into `reply`, keeping room for
// the terminator. An empty reply fails when the profile says so.
bool SpoolerExchange(SpoolerChannel& spooler, std::string_view request, ReplyBuffer& reply,
                     const ConnectionProfile& profile);

}  // namespace connection
