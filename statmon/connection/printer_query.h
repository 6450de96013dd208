// QueryPrinter: the status monitor's one way of asking its printer.
//
// The polling thread and the dialogs of the window thread both ask the
// printer over the same channel and feed the replies to the same parser, so
// a query and the handling of its reply run under QueryTarget::lock; a
// caller that feeds the reply holds the lock across both (QueryAndHandle).
// The lock is recursive: a holder may query again.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "connection_profile.h"
#include "spooler_channel.h"
#include "tcp_channel.h"

namespace connection {

struct QueryTarget {
  PrinterChannel* channel = nullptr;
  ConnectionProfile profile;
  // Address mode: the printer was given by address; there is no queue.
  bool address_mode = false;
  // The open queue, or null when none is open.
  SpoolerChannel* spooler = nullptr;
  // Called when the queue's port is no longer the one that was resolved: the
  // monitor ends its cycle and resolves again.
  std::function<void()> on_port_changed;
  // False once the reply parser is gone (the window is closing).
  std::function<bool()> parser_exists;
  std::recursive_mutex lock;
};

// Sends `request` by the channel of the resolved port kind and reads the
// reply into `reply` (null for none). `delay_ms` is waited before the
// exchange. True when the exchange succeeded within the query ceiling and,
// unless the request is "#SET#" or there is no buffer, the reply holds 12 to
// 1284 bytes; a non-empty reply is NUL-terminated.
bool QueryPrinter(QueryTarget& target, std::string_view request, ReplyBuffer* reply,
                  uint32_t delay_ms);

// QueryPrinter and then `handle(ok)`, both under the target's lock, so that
// no other query can come between a reply and its handling.
template <typename Handler>
bool QueryAndHandle(QueryTarget& target, std::string_view request, ReplyBuffer* reply,
                    uint32_t delay_ms, Handler&& handle) {
  std::lock_guard<std::recursive_mutex> hold(target.lock);
  const bool ok = QueryPrinter(target, request, reply, delay_ms);
  handle(ok);
  return ok;
}

}  // namespace connection
