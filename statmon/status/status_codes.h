// The status monitor's own status codes and the installed-options word.
// Printer codes are the decimal CODE values of PJL replies; what they mean
// comes from the status data file.
#pragma once

#include <cstdint>

namespace status {

inline constexpr uint32_t kCodeChecking = 111110;      // a polling cycle has started
inline constexpr uint32_t kCodeNoConnection = 111111;  // no reply, broken connection
inline constexpr uint32_t kCodeQueueError = 111112;    // the queue could not be opened
inline constexpr uint32_t kCodeAccessDenied = 111113;  // ... access denied
inline constexpr uint32_t kCodeNoData = 999999;        // the no-data reply
inline constexpr uint32_t kCodeBidiOff = 99999901;     // the queue has bidirectional support off
inline constexpr uint32_t kCodeNotLocalPort = 99999902;  // not LPT or USB, network use off
inline constexpr uint32_t kCodeWrongModel = 99999903;  // INFO ID names another model
inline constexpr uint32_t kDefaultReadyCode = 600100;
inline constexpr uint32_t kDefaultPrintingCode = 610100;

// Bits of the installed-options word.
enum InstalledOption : uint32_t {
  kOptionManualFeed = 0x0001,
  kOptionTray2 = 0x0002,
  kOptionTray3 = 0x0004,
  kOptionTray4 = 0x0008,
  kOptionTray5 = 0x0010,
  kOptionDuplex = 0x0040,
  kOption5BinMailbox = 0x0080,
  kOption10BinMailbox = 0x0100,
  kOptionFinisher = 0x0200,
  kOptionMailboxFinisher = 0x0400,
  kOptionNetworkCard = 0x0800,
  kOptionShiftTray = 0x1000,
  kOptionLccTray4 = 0x2000,
  kOptionConfigKnown = 0x4000,
};

// PJL capabilities: [Misc] "PJLcapabilities" lists numbers n, each setting
// bit n-1.
enum Capability : uint32_t {
  kCapWarningList = 0x01,
  kCapConfig = 0x02,
  kCapDForms = 0x04,
  kCapPlainForms = 0x08,
  kCapConsumables = 0x10,
  kCapJobName = 0x40,
};

}  // namespace status
