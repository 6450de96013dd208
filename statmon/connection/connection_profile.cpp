/*
 * Builds each program's ConnectionProfile from the struct's defaults, which are the monitor's own
 * styles: the socket held by the caller, send with retry, receive until a form feed, and the
 * no-data reply on. Each function overrides only what its program does differently. None of them
 * sets report_lookup_failure, so it stays null (silent) unless the caller fills it in.
 */
#include "connection_profile.h"

namespace connection {

ConnectionProfile MonitorProfile(OsFamily os_family, bool port_or_address_mode) {
  ConnectionProfile profile;
  profile.resolution.os_family = os_family;
  // The mode flag is stored only as this lookup switch; nothing else in the profile depends on it.
  profile.resolution.older_vendor_monitor = port_or_address_mode;
  return profile;
}

ConnectionProfile CenterProfile(OsFamily os_family, uint32_t query_timeout_ms) {
  ConnectionProfile profile;
  profile.resolution.os_family = os_family;
  profile.resolution.full_registry_access = true;
  profile.connect = ConnectStyle::kPerRequest;
  profile.send = SendStyle::kOnce;
  profile.reply = ReplyStyle::kFirstChunk;
  profile.no_data_reply = false;
  profile.spooler_write_must_succeed = true;
  profile.spooler_empty_reply_fails = true;
  // Only the center replaces the default reply timeout of 1000 ms.
  profile.timing.reply_timeout_ms = query_timeout_ms;
  return profile;
}

ConnectionProfile ExtensionProfile(OsFamily os_family) {
  ConnectionProfile profile;
  profile.resolution.os_family = os_family;
  profile.resolution.lpr_after_tcpip = true;
  profile.connect = ConnectStyle::kPerRequest;
  profile.send = SendStyle::kOnceNonBlocking;
  profile.reply = ReplyStyle::kRounds;
  profile.verb_separators = " \n";
  profile.no_data_reply = false;
  profile.spooler_write_must_succeed = true;
  profile.spooler_empty_reply_fails = true;
  profile.timing.reply_wait_ms = 250;
  return profile;
}

}  // namespace connection
