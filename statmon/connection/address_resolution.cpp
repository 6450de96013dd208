/*
 * Turns a printer port name into an IPv4 address. ResolvePortAddress looks the port up under each
 * monitor's HKLM Ports key, in an order that depends on the OS family, then falls back to SMB and
 * IPP host names taken from the name. FindPortEntry reads the address value or values of the first
 * matching key, and ResolveHostAddress turns that text into an address, either as a dotted quad or
 * by host lookup. Each attempt writes into a copy, and the channel changes only on success. Lookup
 * failures go to an optional callback, for which ShowLookupFailureBox is one choice.
 */
#include "address_resolution.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "port_kind.h"
#include "port_monitor_name.h"

namespace connection {
namespace {

// Key names and values are read into buffers of this size.
constexpr DWORD kNameBufferSize = 260;

// ASCII letters only. Text starting with one is treated as a host name; any other first character
// sends the text to inet_addr.
bool IsLatinLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Closes a registry key on every path out.
struct Key {
  HKEY handle = nullptr;
  ~Key() {
    if (handle != nullptr) RegCloseKey(handle);
  }
};

// A text value of at most kNameBufferSize - 1 bytes. Values of another
// type, or too long for the buffer, are not read.
bool ReadTextValue(HKEY key, const char* name, std::string* text) {
  char buffer[kNameBufferSize];
  DWORD type = 0;
  DWORD size = sizeof buffer - 1;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  if (size > sizeof buffer - 1) return false;
  buffer[size] = '\0';
  *text = buffer;  // up to the first NUL
  return true;
}

bool ResolveValue(HKEY key, const char* name, sockaddr_in* address,
                  const ResolutionOptions& options) {
  std::string text;
  return ReadTextValue(key, name, &text) && ResolveHostAddress(text, address, options);
}

}  // namespace

bool ResolveHostAddress(const std::string& text, sockaddr_in* address,
                        const ResolutionOptions& options) {
  if (text.empty()) return false;
  address->sin_family = AF_INET;
  if (!IsLatinLetter(text[0])) {
    const unsigned long value = inet_addr(text.c_str());
    if (value == INADDR_NONE) return false;
    address->sin_addr.s_addr = value;
    return true;
  }
  // Only the first IPv4 address of the lookup is used. A failed lookup is reported with its socket
  // error and the text before returning false.
  const hostent* host = gethostbyname(text.c_str());
  if (host == nullptr || host->h_addrtype != AF_INET || host->h_length != 4 ||
      host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr) {
    const int error = WSAGetLastError();
    if (options.report_lookup_failure != nullptr) options.report_lookup_failure(error, text.c_str());
    return false;
  }
  std::memcpy(&address->sin_addr, host->h_addr_list[0], 4);
  return true;
}

bool FindPortEntry(const std::string& port, const std::string& monitor, const char* first_value,
                   const char* second_value, sockaddr_in* address,
                   const ResolutionOptions& options) {
  // The same access is used to open both the Ports key and the matched entry.
  const REGSAM access = options.full_registry_access ? KEY_ALL_ACCESS : KEY_READ;
  const std::string path = std::string(kMonitorsKey) + "\\" + monitor + "\\Ports";
  Key ports;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &ports.handle) != ERROR_SUCCESS) {
    return false;
  }
  for (DWORD index = 0;; ++index) {
    char name[kNameBufferSize];
    DWORD size = sizeof name;
    const LONG result =
        RegEnumKeyExA(ports.handle, index, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_MORE_DATA) continue;  // longer than any port name we can match
    if (result != ERROR_SUCCESS) return false;
    // The compare is exact and case-sensitive. The loop ends when enumeration stops succeeding,
    // e.g. with ERROR_NO_MORE_ITEMS after the last key, and returns false.
    if (port != name) continue;

    // The first key of that name decides, whether or not it resolves.
    Key entry;
    if (RegOpenKeyExA(ports.handle, name, 0, access, &entry.handle) != ERROR_SUCCESS) return false;
    // A failed attempt leaves `*address` untouched. The second value is tried only when one is
    // given, e.g. an empty "IPAddress" followed by a resolvable "HostName".
    sockaddr_in found = *address;
    if (ResolveValue(entry.handle, first_value, &found, options) ||
        (second_value != nullptr && ResolveValue(entry.handle, second_value, &found, options))) {
      *address = found;
      return true;
    }
    return false;
  }
}

bool ResolvePortAddress(PrinterChannel& channel, const std::string& port,
                        const ResolutionOptions& options) {
  // The channel is reset first, so a failure leaves it of kind none and unresolved.
  channel.kind = kPortNone;
  channel.resolved = false;
  channel.port_name = port;
  const std::string name(FirstPortName(port));
  sockaddr_in address = channel.address;

  auto hit = [&](PortKind kind) {
    channel.kind = kind;
    channel.resolved = true;
    channel.address = address;
  };

  // On NT the standard TCP/IP monitor comes first. LPR is consulted when that failed or when
  // lpr_after_tcpip is set; in the second case an LPR hit replaces the TCP/IP result, because hit
  // runs again.
  if (options.os_family == OsFamily::kNt) {
    if (FindPortEntry(name, kStandardTcpipMonitor, "IPAddress", "HostName", &address, options)) {
      hit(kPortTcpip);
    }
    if (!channel.resolved || options.lpr_after_tcpip) {
      if (FindPortEntry(name, kLprMonitor, "Server Name", nullptr, &address, options)) {
        hit(kPortLpr);
      }
    }
  } else {
    // On other families the vendor monitor is tried first, then the older one only when
    // older_vendor_monitor is set. Either hit counts as TCP/IP.
    if (FindPortEntry(name, PortMonitorName(), "IPAddress", nullptr, &address, options) ||
        (options.older_vendor_monitor &&
         FindPortEntry(name, kOlderVendorMonitor, "IPAddress", nullptr, &address, options))) {
      hit(kPortTcpip);
    }
  }
  if (channel.resolved) return true;

  // The fallbacks are tried in the order Helix monitor, SMB host, IPP host, and the first one that
  // resolves wins.
  if (FindPortEntry(name, kHelixMonitor, "IPAddress", nullptr, &address, options)) {
    hit(kPortHelix);
    return true;
  }
  const std::string smb_host(SmbHost(name));
  if (!smb_host.empty() && ResolveHostAddress(smb_host, &address, options)) {
    hit(kPortSmb);
    return true;
  }
  const std::string ipp_host(IppHost(name));
  if (!ipp_host.empty() && ResolveHostAddress(ipp_host, &address, options)) {
    hit(kPortIpp);
    return true;
  }
  return false;
}

void ShowLookupFailureBox(int socket_error, const char* host) {
  char text[512];
  // snprintf cuts the message at 511 characters when the host name is long.
  std::snprintf(text, sizeof text, "Error:%d. Make sure '%s' is listed in the hosts file.",
                socket_error, host);
  MessageBoxA(nullptr, text, "gethostbyname() failed.", MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace connection
