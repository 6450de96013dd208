/*
 * QueryPrinter runs the whole query under the target's recursive lock. It checks the request and
 * the channel, and in queue mode it checks that the queue's port has not changed. It then writes
 * the request for spooler ports and waits the delay. Next it exchanges over TCP or reads the
 * spooler's reply. Finally it applies the time ceiling, the parser check and the length check on
 * the reply.
 */
#include "printer_query.h"

#include <windows.h>

#include <string>

#include "port_kind.h"
#include "request.h"

namespace connection {

bool QueryPrinter(QueryTarget& target, std::string_view request, ReplyBuffer* reply,
                  uint32_t delay_ms) {
  std::lock_guard<std::recursive_mutex> hold(target.lock);
  ReplyBuffer none{nullptr, 0};
  // With no reply, a zero-capacity buffer stands in, so each later step tests capacity rather than
  // a pointer.
  ReplyBuffer& out = reply != nullptr ? *reply : none;
  ResetReply(out);

  if (target.channel == nullptr || request.size() > kMaxRequestLength) return false;
  PrinterChannel& channel = *target.channel;
  if (!target.address_mode && target.spooler == nullptr) return false;

  if (!target.address_mode) {
    // Compared whole: a queue on several pooled ports keeps its port text.
    std::string port;
    // If the port name cannot be read, the check is skipped and the query goes ahead.
    if (target.spooler->QueuePortName(&port) && !EqualsIgnoringCase(port, channel.port_name)) {
      if (target.on_port_changed) target.on_port_changed();
      Sleep(target.profile.timing.port_change_wait_ms);
      return false;
    }
  }

  const bool network = IsNetworkKind(channel.kind);
  const std::string name(request);
  if (!network) {
    if (target.spooler == nullptr) return false;
    // The port monitor sends the command when the value is written; whether
    // the write worked shows in the read.
    if (target.profile.resolution.os_family == OsFamily::kNt &&
        target.spooler->CanWriteRequests()) {
      target.spooler->WriteRequest(name);
    }
  }
  if (delay_ms != 0) Sleep(delay_ms);

  const DWORD start = GetTickCount();
  bool ok = false;
  if (network) {
    ok = TcpExchange(channel, request, out, target.profile);
  } else {
    size_t length = 0;
    // One byte is kept back for the NUL written at the end.
    const size_t room = out.capacity != 0 ? out.capacity - 1 : 0;
    ok = target.spooler->ReadReply(name, out.data, room, &length) && length <= room;
    out.length = ok ? length : 0;
  }
  // Unsigned subtraction gives the right elapsed time even when the tick count wraps between the
  // two reads.
  ok = ok && GetTickCount() - start < target.profile.timing.query_ceiling_ms;

  // This is checked after the exchange, so a reply that arrived still fails once the parser is
  // gone.
  if (target.parser_exists && !target.parser_exists()) return false;
  const bool is_set = ParseRequest(request, target.profile.verb_separators).verb == Verb::kSet;
  if (ok && out.capacity != 0 && (request.empty() || !is_set)) {
    ok = CountsAsReply(out);
  }
  // In bounds because length is at most capacity - 1 on both paths.
  if (out.capacity != 0 && out.length != 0) out.data[out.length] = '\0';
  return ok;
}

}  // namespace connection
