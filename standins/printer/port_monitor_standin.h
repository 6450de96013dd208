// The vendor's port monitor on a printer queue, as the spooler channel
// meets it: it takes printer-data value names that are requests ("#GET#",
// "#SET#", "READ"), relays their PJL commands to the printer over its own
// TCP connection to port 9100, and returns the printer's replies as the
// values' data. Unsolicited USTATUS messages are kept apart and returned for
// "READ".
//
// It plugs into the connection code through connection::SpoolerChannel, in
// place of the printer-data calls that Wine's spooler does not carry. It
// records every value name it was given and can be told to fail.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "spooler_channel.h"

namespace standin {

class PortMonitorStandin final : public connection::SpoolerChannel {
 public:
  // `queue_port` is the port name the queue reports; `printer_address` is
  // where the port monitor finds the printer (a loopback address).
  PortMonitorStandin(std::string queue_port, std::string printer_address, uint16_t port = 9100);
  ~PortMonitorStandin() override;
  PortMonitorStandin(const PortMonitorStandin&) = delete;
  PortMonitorStandin& operator=(const PortMonitorStandin&) = delete;

  bool QueuePortName(std::string* port) override;
  bool CanWriteRequests() const override { return can_write_; }
  bool WriteRequest(const std::string& request) override;
  bool ReadReply(const std::string& request, char* buffer, size_t capacity,
                 size_t* length) override;

  // Scripting.
  void SetQueuePort(const std::string& port);     // the queue was moved to another port
  void SetCanWrite(bool can_write);               // the queue was opened for use only
  void FailWrites(bool fail);
  void FailReads(bool fail);
  void SetReplyTimeout(uint32_t timeout_ms);      // how long a "#GET#" read waits for the printer

  // Records: every value name written and read, in order.
  std::vector<std::string> Written();
  std::vector<std::string> Read();

 private:
  bool Connect();
  void Disconnect();
  bool Send(const std::string& command);
  // Reads what the printer has sent within `timeout_ms` into messages; stops
  // early once a reply (not a USTATUS message) has arrived.
  void Receive(uint32_t timeout_ms);

  std::mutex mutex_;
  std::string queue_port_;
  std::string printer_address_;
  uint16_t port_;
  SOCKET socket_ = INVALID_SOCKET;
  bool winsock_ = false;
  bool can_write_ = true;
  bool fail_writes_ = false;
  bool fail_reads_ = false;
  uint32_t reply_timeout_ms_ = 5000;

  std::string received_;                 // bytes after the last form feed
  std::deque<std::string> replies_;      // answers to "#GET#", oldest first
  std::deque<std::string> unsolicited_;  // USTATUS messages, oldest first
  std::string pending_;                  // the request written and not yet read
  std::vector<std::string> written_;
  std::vector<std::string> read_;
};

}  // namespace standin
