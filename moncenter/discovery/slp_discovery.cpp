/*
 * Runs SLP discovery over one UDP socket: Open starts Winsock, binds the first free local port,
 * joins the multicast group and makes the socket non-blocking, and Close undoes whatever of that
 * was done. DiscoverPrinters sends one service request to the group and turns each answering host
 * into a network row. It then leaves the group and hands the same socket, and so the same source
 * port, to QueryPrinterModels. QueryPrinterModels sends one attribute request per queryable row
 * and names or hides rows from the answers. Both phases read through Collect, which polls the
 * socket and ends after a stretch of silence or when its handler asks to stop.
 */
#include "slp_discovery.h"

#include <ws2tcpip.h>

#include "slp_message.h"

namespace center {
namespace {

// A datagram longer than kReceiveBuffer bytes is handled cut to that length; kPortsTried bounds
// the port search in Open.
constexpr uint32_t kPollMs = 20;
constexpr uint32_t kPortsTried = 10000;
constexpr size_t kReceiveBuffer = 1024;

// Address and port are taken in host order and converted here; every caller passes host-order
// values.
sockaddr_in Endpoint(uint32_t address, uint16_t port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(address);
  return a;
}

// The group address in host order, as Endpoint and the membership requests expect before their
// htonl.
uint32_t GroupAddress() {
  uint32_t group = 0;
  slp::ParseDottedAddress(slp::kMulticastGroup, &group);
  return group;
}

// Calls `handle` for each datagram until `timeout_ms` pass without one or
// `handle` returns false.
template <typename Handle>
void Collect(SlpSocket& socket, uint32_t timeout_ms, Handle handle) {
  uint8_t buffer[kReceiveBuffer];
  // quiet_since is reset by every datagram, parsed or not, so a steady trickle of replies keeps
  // the phase open. With timeout_ms 0 the loop drains the datagrams already waiting and returns at
  // the first empty receive, without sleeping.
  ULONGLONG quiet_since = GetTickCount64();
  for (;;) {
    uint32_t source = 0;
    const long size = socket.Receive(buffer, sizeof buffer, &source);
    if (size >= 0) {
      quiet_since = GetTickCount64();
      if (!handle(buffer, static_cast<size_t>(size), source)) return;
      continue;
    }
    if (GetTickCount64() - quiet_since >= timeout_ms) return;
    Sleep(kPollMs);
  }
}

}  // namespace

SlpSocket::~SlpSocket() { Close(); }

bool SlpSocket::Open(uint16_t first_port) {
  WSADATA data;
  // started_ is set right after a successful WSAStartup so that each later failure path's Close
  // balances it with WSACleanup.
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return false;
  started_ = true;
  socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  // The comma form closes what was set up so far and returns false.
  if (socket_ == INVALID_SOCKET) return Close(), false;
  bool bound = false;
  // The counter is 32-bit so the range cannot wrap past port 65535: from 30001 the ports
  // 30001..40000 are tried, from 60000 only 60000..65535.
  for (uint32_t port = first_port; port < uint32_t{first_port} + kPortsTried && port <= 0xFFFF;
       ++port) {
    sockaddr_in local = Endpoint(INADDR_ANY, static_cast<uint16_t>(port));
    if (bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) {
      local_port_ = static_cast<uint16_t>(port);
      bound = true;
      break;
    }
  }
  if (!bound) return Close(), false;
  // Every printer of a large network answers the service request at once;
  // room for their replies while the center sleeps between polls. The
  // system may grant less, which only costs replies on very large networks.
  const int receive_buffer = 1 << 20;
  setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receive_buffer),
             sizeof receive_buffer);
  ip_mreq membership = {};
  membership.imr_multiaddr.s_addr = htonl(GroupAddress());
  membership.imr_interface.s_addr = htonl(INADDR_ANY);
  if (setsockopt(socket_, IPPROTO_IP, IP_ADD_MEMBERSHIP,
                 reinterpret_cast<const char*>(&membership), sizeof membership) != 0) {
    return Close(), false;
  }
  // Set only after the join succeeds, so LeaveGroup drops only a membership that exists.
  joined_ = true;
  u_long non_blocking = 1;
  // Non-blocking is what lets Receive return -1 at once when nothing waits, which Collect's
  // polling relies on.
  if (ioctlsocket(socket_, FIONBIO, &non_blocking) != 0) return Close(), false;
  // TTL 8 limits how many routers the multicast service request crosses.
  const int ttl = 8;
  if (setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&ttl),
                 sizeof ttl) != 0) {
    return Close(), false;
  }
  return true;
}

void SlpSocket::LeaveGroup() {
  if (!joined_) return;
  ip_mreq membership = {};
  membership.imr_multiaddr.s_addr = htonl(GroupAddress());
  membership.imr_interface.s_addr = htonl(INADDR_ANY);
  setsockopt(socket_, IPPROTO_IP, IP_DROP_MEMBERSHIP, reinterpret_cast<const char*>(&membership),
             sizeof membership);
  joined_ = false;
}

// Each step checks its own flag, so a half-finished Open and the destructor after an earlier Close
// both end here without releasing anything twice.
void SlpSocket::Close() {
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
  socket_ = INVALID_SOCKET;
  joined_ = false;
  if (started_) WSACleanup();
  started_ = false;
}

bool SlpSocket::SendToGroup(const uint8_t* data, size_t size) {
  return SendTo(GroupAddress(), data, size);
}

// Succeeds only when the whole datagram was sent; the address is in host order and the request
// goes to the SLP port.
bool SlpSocket::SendTo(uint32_t address, const uint8_t* data, size_t size) {
  const sockaddr_in to = Endpoint(address, slp::kSlpPort);
  return sendto(socket_, reinterpret_cast<const char*>(data), static_cast<int>(size), 0,
                reinterpret_cast<const sockaddr*>(&to), sizeof to) == static_cast<int>(size);
}

// The sender's address comes back in host order.
long SlpSocket::Receive(uint8_t* buffer, size_t capacity, uint32_t* source) {
  sockaddr_in from = {};
  int from_length = sizeof from;
  const int got = recvfrom(socket_, reinterpret_cast<char*>(buffer), static_cast<int>(capacity),
                           0, reinterpret_cast<sockaddr*>(&from), &from_length);
  long size = got;
  // Any other error, including the would-block error of an empty non-blocking socket, reads as no
  // datagram.
  if (got == SOCKET_ERROR) {
    // A datagram larger than the buffer arrives cut: it still counts as an
    // answer, and its lengths are checked against what was kept.
    if (WSAGetLastError() != WSAEMSGSIZE) return -1;
    size = static_cast<long>(capacity);
  }
  *source = ntohl(from.sin_addr.s_addr);
  return size;
}

bool DiscoverPrinters(const DiscoveryOptions& options, std::vector<PrinterEntry>* rows,
                      size_t first_network) {
  SlpSocket socket;
  if (!socket.Open(options.first_port)) return false;
  uint8_t request[slp::kRequestLength];
  slp::BuildServiceRequest(request);
  // A failed send returns false like a failed Open, while a network where nobody answers returns
  // true.
  if (!socket.SendToGroup(request, sizeof request)) return false;
  bool answered = false;
  Collect(socket, options.detection_timeout_ms,
          [&](const uint8_t* data, size_t size, uint32_t) {
            // Any datagram marks the run as answered, even one that is not a valid service reply.
            answered = true;
            std::string host;
            if (!slp::ServiceReplyHost(data, size, &host)) return true;
            // Only network rows are compared, and only those not hidden, so a host already shown
            // keeps its single row while a hidden row with the same text gets a new one beside it.
            for (size_t i = first_network; i < rows->size(); ++i) {
              const PrinterEntry& row = (*rows)[i];
              if (!row.hidden && row.address_text == host) return true;
            }
            PrinterEntry row;
            row.address_text = host;
            // A host text that is not a dotted address still gets a row, with kNoAddress.
            if (!slp::ParseDottedAddress(host, &row.address)) row.address = kNoAddress;
            rows->push_back(std::move(row));
            return true;
          });
  // Without an answer no attribute request is sent, not even to network rows that were already
  // there.
  if (!answered || rows->size() <= first_network) return true;
  // Leaving the group keeps datagrams sent to the group out of the attribute phase, which reuses
  // this socket and so its local port.
  socket.LeaveGroup();
  return QueryPrinterModels(socket, options, rows, first_network, rows->size() - 1);
}

// Opens its own socket, so the requests come from the first free port, as in DiscoverPrinters.
bool QueryPrinterModels(const DiscoveryOptions& options, std::vector<PrinterEntry>* rows,
                        size_t first, size_t last) {
  SlpSocket socket;
  if (!socket.Open(options.first_port)) return false;
  return QueryPrinterModels(socket, options, rows, first, last);
}

bool QueryPrinterModels(SlpSocket& socket, const DiscoveryOptions& options,
                        std::vector<PrinterEntry>* rows, size_t first, size_t last) {
  // An empty or out-of-range span is not an error.
  if (first > last || last >= rows->size()) return true;
  const size_t count = last - first + 1;
  std::vector<uint32_t> addresses(count, kNoAddress);
  for (size_t n = 0; n < count; ++n) {
    // Every visible row starts as unknown, so one that never answers, or is never queried, ends
    // with that name.
    if (!(*rows)[first + n].hidden) (*rows)[first + n].name = kUnknownName;
  }
  size_t queried = 0;
  size_t answers = 0;
  // Replies that do not parse or that carry XID 0 are skipped. RowForReply maps the XID and
  // sender, against the addresses recorded so far, to an index into the span, or to a negative
  // number. The handler returns false once as many answers are counted as requests went out, which
  // ends the current Collect.
  const auto answer = [&](const uint8_t* data, size_t size, uint32_t source) {
    slp::AttributeReply reply;
    if (!slp::ParseAttributeReply(data, size, &reply) || reply.xid == 0) return true;
    const long n = slp::RowForReply(reply.xid, count, source, addresses.data());
    if (n < 0) return true;
    PrinterEntry& row = (*rows)[first + static_cast<size_t>(n)];
    if (row.hidden) return true;
    slp::DeviceId id;
    slp::ParseDeviceId(reply.attributes, &id);
    if (slp::IsSupportedPrinter(id)) {
      row.name = slp::ModelRowName(id);
    } else {
      row.hidden = true;
    }
    return ++answers < queried;
  };
  for (size_t n = 0; n < count; ++n) {
    PrinterEntry& row = (*rows)[first + n];
    uint32_t address = 0;
    // An address text that is not a dotted address is not queried: inet_addr
    // would turn it into the broadcast address.
    if (row.hidden || !slp::ParseDottedAddress(row.address_text, &address)) continue;
    // addresses[n] is filled before the send so that an answer drained right after it can be
    // matched to this row.
    row.address = address;
    addresses[n] = address;
    uint8_t request[slp::kRequestLength];
    slp::BuildAttributeRequest(slp::AttributeRequestXid(n), request);
    // Only sent requests count, so a failed send does not keep the final wait open for an answer
    // that cannot come.
    if (socket.SendTo(address, request, sizeof request)) ++queried;
    // Answers are taken while the requests go out: with hundreds of rows
    // the first answers would otherwise overflow the socket's buffer.
    Collect(socket, 0, answer);
  }
  // The final wait runs only while answers are missing; it ends after detection_timeout_ms without
  // any datagram.
  if (queried == 0 || answers >= queried) return true;
  Collect(socket, options.detection_timeout_ms, answer);
  return true;
}

}  // namespace center
