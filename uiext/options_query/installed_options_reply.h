// The installed-options query: with automatic configuration on, the printer
// is asked "@PJL INFO CONFIG" and the trays and duplex unit it reports are
// set in mdmInstalledOptions. This file holds the portable rules: which
// channel a queue is asked through, what a reply says, and how the reported
// options merge into the stored ones. No windows.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "port_kind.h"

namespace options_query {

enum class Channel {
  kNone,     // the queue cannot be asked
  kSpooler,  // request names as printer data, carried by the port monitor
  kTcp,      // PJL on port 9100 of the port's host
};

constexpr uint32_t kAttributeEnableBidi = 0x800;

// `kind` is connection::kPortUsb for a "USB" port with three digits, else
// the kind the port name resolves to. Only USB and the network kinds can be
// asked; SMB and IPP ports go over TCP, the others through the spooler and
// only with bidirectional support on the queue.
Channel ChooseChannel(connection::PortKind kind, uint32_t printer_attributes);

constexpr uint32_t kOptionBase = 0x01;
constexpr uint32_t kOptionTray2 = 0x04;
constexpr uint32_t kOptionTray3 = 0x08;
constexpr uint32_t kOptionDuplex = 0x80;
// The bits a CONFIG reply speaks for.
constexpr uint32_t kReportedOptions = kOptionTray2 | kOptionTray3 | kOptionDuplex;
// Bit of mdmOtherSettings that switches the query on.
constexpr uint32_t kAutoConfiguration = 0x20;

// The options a reply reports: base, plus tray 2, tray 3 and duplex for
// "TRAY2=INSTALLED", "TRAY3=INSTALLED" and "DUPLEX=INSTALLED" between
// "@PJL INFO CONFIG" and the form feed that ends the reply. nullopt when the
// reply lacks either. The search never leaves `reply`.
std::optional<uint32_t> ParseConfigReply(std::string_view reply);

struct Merge {
  uint32_t options;     // the new mdmInstalledOptions
  bool changed;         // differs from the stored value
  bool ask_before_reset;  // an option marked installed is no longer reported
};

// The reply replaces only the bits it speaks for and keeps the base bit set;
// other option bits stay as the user set them (the reply says nothing of
// them, and dropping them would hide options the machine has).
Merge MergeReported(uint32_t stored, uint32_t reported);

}  // namespace options_query
