// From a printer queue's port name to a port kind and an IPv4 address.
//
// The Windows port monitors keep one registry key per port under
//   HKLM\System\CurrentControlSet\Control\Print\Monitors\<monitor>\Ports\<port>
// with the printer's address in a value ("IPAddress", "HostName",
// "Server Name"). Everything read there is untrusted text.
#pragma once

#include <winsock2.h>

#include <string>

#include "connection_profile.h"
#include "tcp_channel.h"

namespace connection {

inline constexpr char kMonitorsKey[] = "System\\CurrentControlSet\\Control\\Print\\Monitors";
inline constexpr char kStandardTcpipMonitor[] = "Standard TCP/IP Port";
inline constexpr char kLprMonitor[] = "LPR Port";
inline constexpr char kHelixMonitor[] = "Helix Port+";
inline constexpr char kOlderVendorMonitor[] = "tintora TCP/IP Port";

// A host name or a dotted IPv4 address to an address (family AF_INET). Text
// that does not start with a Latin letter is an address and is never looked
// up by name; an address text inet_addr rejects is an error (never the
// broadcast address). A failed name lookup is reported through
// options.report_lookup_failure.
bool ResolveHostAddress(const std::string& text, sockaddr_in* address,
                        const ResolutionOptions& options);

// Looks for the key of `port` (exact, case-sensitive) under the monitor's
// Ports key and resolves its first value, then, when that fails and a second
// value name is given, its second. True when the key was found and a value
// resolved; `address` is written only then.
bool FindPortEntry(const std::string& port, const std::string& monitor, const char* first_value,
                   const char* second_value, sockaddr_in* address,
                   const ResolutionOptions& options);

// Sets channel.kind, channel.resolved and channel.address from the port
// name, and keeps the whole name in channel.port_name. Only the first name
// of a comma list is looked up. True when an address was found.
bool ResolvePortAddress(PrinterChannel& channel, const std::string& port,
                        const ResolutionOptions& options);

// The monitor's report of a failed host name lookup: a message box.
void ShowLookupFailureBox(int socket_error, const char* host);

}  // namespace connection
