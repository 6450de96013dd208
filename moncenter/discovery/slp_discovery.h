// Finding the package's printers on the network with SLP: one service
// request to the SLP multicast group, one attribute request to each network
// row, and the device id of each answer. No window code: the center calls it
// from its window thread while its status thread is stopped.
//
// Every receive is non-blocking and polled every 20 ms; a phase ends when the
// detection timeout passes without a datagram (any datagram, good or bad,
// starts it again), or when every queried row has answered.
#pragma once

#include <winsock2.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "printer_entry.h"

namespace center {

struct DiscoveryOptions {
  uint32_t detection_timeout_ms = 1000;
  uint16_t first_port = 30001;  // the first local port tried; up to 10000 are tried
};

// The socket of one discovery run: Winsock started, a UDP socket bound to the
// first free port from `first_port`, joined to 239.255.255.253, TTL 8,
// non-blocking. Closed and Winsock released on destruction.
class SlpSocket {
 public:
  SlpSocket() = default;
  ~SlpSocket();
  SlpSocket(const SlpSocket&) = delete;
  SlpSocket& operator=(const SlpSocket&) = delete;

  bool Open(uint16_t first_port);
  bool is_open() const { return socket_ != INVALID_SOCKET; }
  SOCKET handle() const { return socket_; }
  uint16_t local_port() const { return local_port_; }

  bool SendToGroup(const uint8_t* data, size_t size);
  bool SendTo(uint32_t address, const uint8_t* data, size_t size);
  void LeaveGroup();
  // One datagram if one is waiting: its size (a datagram larger than the
  // buffer counts, cut to the buffer) and sender. -1 when none is waiting.
  long Receive(uint8_t* buffer, size_t capacity, uint32_t* source);

 private:
  void Close();

  SOCKET socket_ = INVALID_SOCKET;
  bool started_ = false;
  bool joined_ = false;
  uint16_t local_port_ = 0;
};

// Sends the service request and adds a network row (empty name, address
// text from the reply's URL) for each new host that answers; rows[first_network..]
// are the network rows. When anything answered, names every network row by
// QueryPrinterModels. False when the socket could not be set up.
bool DiscoverPrinters(const DiscoveryOptions& options, std::vector<PrinterEntry>* rows,
                      size_t first_network);

// Sends an attribute request to each row of rows[first..last] that is not
// hidden and whose address text is a dotted address, names the rows
// "未知", then reads the answers: a supported printer's row gets its model
// as name, any other printer's row is hidden.
bool QueryPrinterModels(const DiscoveryOptions& options, std::vector<PrinterEntry>* rows,
                        size_t first, size_t last);
bool QueryPrinterModels(SlpSocket& socket, const DiscoveryOptions& options,
                        std::vector<PrinterEntry>* rows, size_t first, size_t last);

}  // namespace center
