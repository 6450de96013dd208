// The installed-options query, written once over the world it touches (the
// devmode's two members, the queue, the channels, the user, the page) so
// its order and failures can be tested anywhere. Every failure leaves the
// settings as they are. Portable, no windows.h; the Windows side binds it
// to the spooler (SPLHLP03), the PJL exchange of statmon/connection, a
// message box and the options page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "installed_options_reply.h"

namespace options_query {

// The replies are read into 1024 bytes, one kept for the NUL.
constexpr size_t kReplyLimit = 1023;

constexpr char kDstatusRequest[] = "#GET#\n@PJL INFO DSTATUS";
constexpr char kConfigRequest[] = "#GET#\n@PJL INFO CONFIG";

struct QueueDescription {
  std::string port;
  uint32_t attributes = 0;
};

class QueryWorld {
 public:
  virtual ~QueryWorld() = default;

  virtual uint32_t OtherSettings() = 0;  // mdmOtherSettings
  virtual void SetOtherSettings(uint32_t value) = 0;
  virtual uint32_t InstalledOptions() = 0;  // mdmInstalledOptions
  virtual void StoreInstalledOptions(uint32_t value) = 0;
  virtual void ResetToDefaults() = 0;

  // PRINTER_INFO_2 of the block's printer handle.
  virtual std::optional<QueueDescription> Queue() = 0;
  // The kind a port name resolves to (the port monitors' keys, SMB and IPP
  // forms).
  virtual connection::PortKind ResolvePort(const std::string& port) = 0;

  virtual void ShowWaitCursor() = 0;
  virtual void RestoreCursor() = 0;

  // TCP: the exchange of one "#GET#" request with the port's host.
  virtual bool TcpExchange(const char* request, std::string* reply) = 0;
  // Spooler channel: the queue by name with full or use-only access.
  virtual bool OpenQueue(bool full_access) = 0;
  virtual bool WriteRequest(const char* name) = 0;  // REG_BINARY, empty
  virtual bool ReadReply(const char* name, std::string* reply) = 0;
  virtual void CloseQueue() = 0;

  // Message 9544 with OK and Cancel: true for OK.
  virtual bool AskBeforeReset() = 0;
  // The installable and installed option lists and the page.
  virtual void RefreshOptionLists() = 0;
};

struct QueryResult {
  bool done = false;     // carried out, or nothing had to be done
  bool changed = false;  // mdmInstalledOptions changed
};

QueryResult QueryInstalledOptions(QueryWorld& world);

}  // namespace options_query
