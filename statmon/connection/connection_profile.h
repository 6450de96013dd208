// What differs between the three programs that reach printers: the status
// monitor, the status monitor center and the settings extension share the
// resolution, channel and exchange code and pass one of these profiles.
// Portable, no windows.h.
#pragma once

#include <cstdint>

namespace connection {

enum class OsFamily {
  kNt,     // Windows NT 4 and later
  kWin9x,  // Windows 95, 98 and Me
};

// How a port name is resolved.
struct ResolutionOptions {
  OsFamily os_family = OsFamily::kNt;
  // The settings extension looks under "LPR Port" even after a Standard
  // TCP/IP hit, and an LPR hit wins; the others look there only on a miss.
  bool lpr_after_tcpip = false;
  // On the 9x family the monitor in port or address mode also looks under
  // the older "tintora TCP/IP Port" when the vendor's monitor has no entry.
  bool older_vendor_monitor = false;
  // Read access to the port monitors' keys, or (the center) full access.
  bool full_registry_access = false;
  // Called when a host name cannot be looked up (the monitor shows a message
  // box; the others stay silent). Null for silent.
  void (*report_lookup_failure)(int socket_error, const char* host) = nullptr;
};

// Fixed waits of the exchange, in milliseconds. Tests shorten them.
struct ExchangeTiming {
  uint32_t retry_wait_ms = 500;        // between send or receive retries
  uint32_t max_waits = 10;             // retries on WSAEWOULDBLOCK
  uint32_t reply_wait_ms = 1000;       // between sending "#GET#" and reading
  uint32_t read_wait_ms = 1000;        // before reading for "READ"
  uint32_t round_wait_ms = 250;        // between receive rounds (settings extension)
  uint32_t rounds = 60;                // receive rounds and "READ" repeats (settings extension)
  uint32_t reply_timeout_ms = 1000;    // center: the "Query Timeout" for the first chunk
  uint32_t query_ceiling_ms = 30000;   // a query that takes longer counts as no reply
  uint32_t port_change_wait_ms = 500;  // after signalling a port change
};

enum class ConnectStyle {
  kHeldByCaller,  // the monitor connects at the start of a cycle and keeps the socket
  kPerRequest,    // a connection is opened for each request and closed after it
};

enum class SendStyle {
  kAllWithRetry,      // the monitor: send the rest until all has gone, retry on
                      // WSAEWOULDBLOCK, reconnect once after a broken connection
  kOnceNonBlocking,   // the settings extension: one send; WSAEWOULDBLOCK sends nothing
  kOnce,              // the center: the whole frame in one send
};

enum class ReplyStyle {
  kUntilFormFeed,  // the monitor: one receive that waits between pieces until a form feed
  kRounds,         // the settings extension: receive rounds appending until a form feed
  kFirstChunk,     // the center: the first non-empty chunk within the reply timeout
};

struct ConnectionProfile {
  ResolutionOptions resolution;
  ConnectStyle connect = ConnectStyle::kHeldByCaller;
  SendStyle send = SendStyle::kAllWithRetry;
  ReplyStyle reply = ReplyStyle::kUntilFormFeed;
  // Characters that end the verb of a request name.
  const char* verb_separators = "\n";
  // The monitor answers "#GET#" without a connection with the no-data reply.
  bool no_data_reply = true;
  // Spooler channel: the center and the settings extension give up when the
  // request cannot be written; the monitor reads the reply regardless.
  bool spooler_write_must_succeed = false;
  // Spooler channel: an empty reply is a failure (center, settings extension).
  bool spooler_empty_reply_fails = false;
  ExchangeTiming timing;
};

// The status monitor (STWTCH03). The monitor also sets
// resolution.report_lookup_failure to ShowLookupFailureBox
// (address_resolution.h), which this portable file cannot name.
ConnectionProfile MonitorProfile(OsFamily os_family, bool port_or_address_mode);
// The status monitor center (MONCTR03): the OS family comes from the center.
ConnectionProfile CenterProfile(OsFamily os_family, uint32_t query_timeout_ms);
// The settings extension (UIEXTN03).
ConnectionProfile ExtensionProfile(OsFamily os_family);

}  // namespace connection
