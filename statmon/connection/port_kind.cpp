/*
 * Applies text rules to port names, all on string_view with no allocation. The returned views
 * point into the caller's text and live only as long as it does. Case folding covers only ASCII a
 * to z, so bytes outside that range must match exactly. Local names are matched case-sensitively;
 * the SMB suffix and the IPP scheme and path ignore case.
 */
#include "port_kind.h"

namespace connection {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only 'a' to 'z' change; any other byte, high bytes included, is returned as it is.
char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

// Relies on the network kinds being numbered 3 to 7 with no gap, so a new kind placed inside that
// range counts as network.
bool IsNetworkKind(PortKind kind) { return kind >= kPortTcpip && kind <= kPortHelix; }

PortKind ClassifyLocalPort(std::string_view port) {
  // "LPT1" has size 4 and passes; "LPT" alone or "lpt1" gives kPortNone.
  if (port.size() > 3 && port.substr(0, 3) == "LPT" && IsDigit(port[3])) return kPortLpt;
  if (port.size() >= 6 && port.substr(0, 3) == "USB" && IsDigit(port[3]) && IsDigit(port[4]) &&
      IsDigit(port[5])) {
    return kPortUsb;
  }
  return kPortNone;
}

std::string_view FirstPortName(std::string_view port) {
  const size_t comma = port.find(',');
  return comma == std::string_view::npos ? port : port.substr(0, comma);
}

std::string_view SmbHost(std::string_view port) {
  constexpr std::string_view kSuffix = "SMB_PRI1";
  // The `<=` rejects a name that is only "SMB_PRI1", which would leave no room for a host.
  if (port.size() <= kSuffix.size() ||
      !EqualsIgnoringCase(port.substr(port.size() - kSuffix.size()), kSuffix)) {
    return {};
  }
  const size_t start = port.find_first_not_of('\\');
  if (start == std::string_view::npos) return {};
  const std::string_view rest = port.substr(start);
  // For "\\srv\q SMB_PRI1", start is 2 and the host is "srv". A name with no backslash after the
  // host, such as "hostSMB_PRI1", returns the whole name.
  return rest.substr(0, rest.find('\\'));
}

std::string_view IppHost(std::string_view port) {
  constexpr std::string_view kScheme = "http://";
  if (port.size() <= kScheme.size() || !StartsWithIgnoringCase(port, kScheme)) return {};
  const std::string_view rest = port.substr(kScheme.size());
  const size_t host_end = rest.find_first_of("/:");
  const std::string_view host = rest.substr(0, host_end);
  if (host.empty() || host_end == std::string_view::npos) return {};
  const size_t slash = rest.find('/', host_end);
  const std::string_view path = slash == std::string_view::npos ? std::string_view{}
                                                                : rest.substr(slash + 1);
  // The path is compared whole, so "/ipp/x" fails; a ":port" between the host and the '/' is
  // skipped and never checked.
  if (!EqualsIgnoringCase(path, "ipp") && !EqualsIgnoringCase(path, "ipp.cgi")) return {};
  return host;
}

}  // namespace connection
