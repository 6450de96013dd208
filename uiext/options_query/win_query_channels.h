// The outside half of the installed-options query on Windows: the queue's
// PRINTER_INFO_2 and the request names through SPLHLP03's spooler
// functions, the port resolution and the TCP exchange of statmon/connection
// with the extension's profile, the wait cursor and the question box. The
// settings half (the devmode's members, the reset, the page refresh) is the
// options page's, which derives from this class.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "connection_profile.h"
#include "installed_options_query.h"
#include "tcp_channel.h"

namespace options_query {

class WinQueryChannels : public QueryWorld {
 public:
  // `printer` is the device info block's handle (not owned); the queue is
  // opened again by `printer_name` for the spooler channel.
  WinQueryChannels(HANDLE printer, std::string printer_name, HWND owner, HINSTANCE resources);
  ~WinQueryChannels() override;
  WinQueryChannels(const WinQueryChannels&) = delete;
  WinQueryChannels& operator=(const WinQueryChannels&) = delete;

  std::optional<QueueDescription> Queue() override;
  connection::PortKind ResolvePort(const std::string& port) override;
  void ShowWaitCursor() override;
  void RestoreCursor() override;
  bool TcpExchange(const char* request, std::string* reply) override;
  bool OpenQueue(bool full_access) override;
  bool WriteRequest(const char* name) override;
  bool ReadReply(const char* name, std::string* reply) override;
  void CloseQueue() override;
  bool AskBeforeReset() override;

  // Tests shorten the exchange's waits.
  connection::ConnectionProfile& profile() { return profile_; }

 private:
  HANDLE printer_;
  std::string printer_name_;
  HWND owner_;
  HINSTANCE resources_;
  connection::ConnectionProfile profile_;
  connection::PrinterChannel channel_;
  HANDLE queue_ = nullptr;
  HCURSOR previous_cursor_ = nullptr;
};

}  // namespace options_query
