/*
 * Holds the query's pure rules: the channel that a port kind and the queue's attributes allow, the
 * option bits read from a CONFIG reply, and how those bits merge into the stored options.
 */
#include "installed_options_reply.h"

namespace options_query {

Channel ChooseChannel(connection::PortKind kind, uint32_t printer_attributes) {
  if (kind != connection::kPortUsb && !connection::IsNetworkKind(kind)) return Channel::kNone;
  // SMB and IPP go over TCP whatever the attributes; USB and the other network kinds also need the
  // bidi attribute.
  if (kind == connection::kPortSmb || kind == connection::kPortIpp) return Channel::kTcp;
  if ((printer_attributes & kAttributeEnableBidi) == 0) return Channel::kNone;
  return Channel::kSpooler;
}

std::optional<uint32_t> ParseConfigReply(std::string_view reply) {
  constexpr std::string_view kHeader = "@PJL INFO CONFIG";
  const size_t header = reply.find(kHeader);
  if (header == std::string_view::npos) return std::nullopt;
  const size_t start = header + kHeader.size();
  // The form feed is searched for only after the header, so the block lies between the two.
  const size_t end = reply.find('\f', start);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view block = reply.substr(start, end - start);
  uint32_t options = kOptionBase;
  const struct {
    std::string_view text;
    uint32_t bit;
  } kReports[] = {
      {"TRAY2=INSTALLED", kOptionTray2},
      {"TRAY3=INSTALLED", kOptionTray3},
      {"DUPLEX=INSTALLED", kOptionDuplex},
  };
  for (const auto& r : kReports) {
    if (block.find(r.text) != std::string_view::npos) options |= r.bit;
  }
  return options;
}

Merge MergeReported(uint32_t stored, uint32_t reported) {
  // Example: stored 0x95 and reported 0x81 give 0x11 | 0x80 | 0x01 = 0x91, and `removed` is 0x04
  // (tray 2).
  const uint32_t options = (stored & ~kReportedOptions) | (reported & kReportedOptions) | kOptionBase;
  const uint32_t removed = stored & kReportedOptions & ~reported;
  // The user is asked only when the value changes and a reported bit that was set is now missing;
  // an added option never asks.
  return {options, options != stored, options != stored && removed != 0};
}

}  // namespace options_query
