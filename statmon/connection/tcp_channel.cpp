#include "tcp_channel.h"

#include <windows.h>

#include <climits>
#include <cstring>

#include "request.h"

namespace connection {
namespace {

// What a broken connection reports; SendWithReconnect reconnects after these.
bool IsBrokenConnection(int error) {
  switch (error) {
    case WSAENOTSOCK:
    case WSAECONNABORTED:
    case WSAECONNRESET:
    case WSAENOTCONN:
    case WSAESHUTDOWN:
      return true;
    default:
      return false;
  }
}

// A receive of 0 bytes: the peer closed the connection. The socket layer
// reports no error for it, so the channel records this one.
constexpr int kPeerClosed = WSAEDISCON;

// After a reply that did not fit, whatever of it has already arrived (up to
// its form feed) is discarded, so that its tail is not read as the next
// reply. Bounded: a peer that keeps sending cannot hold the caller here.
constexpr size_t kMaxDiscard = 64 * 1024;

int ClampToInt(size_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

bool SetBlocking(SOCKET socket, bool blocking) {
  u_long mode = blocking ? 0 : 1;
  return ioctlsocket(socket, FIONBIO, &mode) == 0;
}

// One receive into the rest of the buffer. Returns the byte count, or -1 with
// channel.last_error set (eof for anything but WSAEWOULDBLOCK).
int ReceiveOnce(PrinterChannel& channel, ReplyBuffer& reply) {
  if (reply.length + 1 >= reply.capacity) {
    channel.last_error = WSAEMSGSIZE;  // no room: nothing is received
    return -1;
  }
  const size_t room = reply.capacity - 1 - reply.length;
  const int n = recv(channel.socket, reply.data + reply.length, ClampToInt(room), 0);
  if (n == SOCKET_ERROR) {
    channel.last_error = WSAGetLastError();
    if (channel.last_error != WSAEWOULDBLOCK) channel.eof = true;
    return -1;
  }
  if (n == 0) {
    channel.last_error = kPeerClosed;
    channel.eof = true;
    return -1;
  }
  reply.length += static_cast<size_t>(n);
  reply.data[reply.length] = '\0';
  return n;
}

bool EndsWithFormFeed(const ReplyBuffer& reply) {
  return reply.length > 0 && reply.data[reply.length - 1] == '\f';
}

bool IsFull(const ReplyBuffer& reply) { return reply.length + 1 >= reply.capacity; }

void DiscardRestOfReply(PrinterChannel& channel) {
  char scratch[512];
  size_t discarded = 0;
  while (discarded < kMaxDiscard) {
    const int n = recv(channel.socket, scratch, sizeof scratch, 0);
    if (n <= 0) return;
    discarded += static_cast<size_t>(n);
    if (std::memchr(scratch, '\f', static_cast<size_t>(n)) != nullptr) return;
  }
}

// A full buffer whose last byte is not the form feed holds the start of a
// longer reply.
void CheckOverflow(PrinterChannel& channel, ReplyBuffer& reply) {
  if (IsFull(reply) && !EndsWithFormFeed(reply)) {
    reply.too_long = true;
    DiscardRestOfReply(channel);
  }
}

void ResetReply(ReplyBuffer& reply) {
  reply.length = 0;
  reply.too_long = false;
  if (reply.capacity != 0) reply.data[0] = '\0';
}

// One send of the whole frame. With `would_block_is_success` a full socket
// buffer sends nothing and is not an error. Sending only part of the frame
// is a failure: the printer would read a cut command.
bool SendOnce(PrinterChannel& channel, const char* bytes, size_t length, size_t* sent,
              bool would_block_is_success) {
  *sent = 0;
  if (!channel.resolved) return true;
  const int n = send(channel.socket, bytes, ClampToInt(length), 0);
  if (n == SOCKET_ERROR) {
    channel.last_error = WSAGetLastError();
    if (channel.last_error == WSAEWOULDBLOCK) return would_block_is_success;
    channel.eof = true;
    return false;
  }
  *sent = static_cast<size_t>(n);
  return *sent == length;
}

bool SendFrame(PrinterChannel& channel, const char* frame, size_t length, size_t* sent,
               const ConnectionProfile& profile) {
  switch (profile.send) {
    case SendStyle::kAllWithRetry:
      return SendWithReconnect(channel, frame, length, sent, profile.timing);
    case SendStyle::kOnceNonBlocking:
      return SendOnce(channel, frame, length, sent, true);
    case SendStyle::kOnce:
      return SendOnce(channel, frame, length, sent, false);
  }
  return false;
}

// The monitor's read: one ReceiveReply; nothing there yet is an empty reply.
bool ReceiveUntilFormFeed(PrinterChannel& channel, ReplyBuffer& reply,
                          const ExchangeTiming& timing) {
  if (ReceiveReply(channel, reply, timing)) return true;
  return channel.last_error == WSAEWOULDBLOCK;
}

// The settings extension's read: rounds a fixed time apart, appending, until
// a piece holds a form feed. Without one the reply is empty.
bool ReceiveInRounds(PrinterChannel& channel, ReplyBuffer& reply, const ExchangeTiming& timing) {
  for (uint32_t round = 0; round < timing.rounds; ++round) {
    if (round != 0) Sleep(timing.round_wait_ms);
    const size_t before = reply.length;
    const int n = ReceiveOnce(channel, reply);
    if (n > 0) {
      if (std::memchr(reply.data + before, '\f', static_cast<size_t>(n)) != nullptr) return true;
      if (IsFull(reply)) {
        CheckOverflow(channel, reply);
        return true;
      }
      continue;
    }
    // Nothing more can come over a closed or broken connection.
    if (channel.last_error != WSAEWOULDBLOCK) break;
  }
  ResetReply(reply);
  return channel.last_error == WSAEWOULDBLOCK;
}

// The center's read: the first piece that arrives within the reply timeout.
bool ReceiveFirstChunk(PrinterChannel& channel, ReplyBuffer& reply, const ExchangeTiming& timing) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (ReceiveOnce(channel, reply) > 0) {
      CheckOverflow(channel, reply);
      return true;
    }
    if (channel.last_error != WSAEWOULDBLOCK) return false;
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timing.reply_timeout_ms) return false;
    const DWORD left = timing.reply_timeout_ms - elapsed;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(channel.socket, &readable);
    timeval wait = {static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
    select(0, &readable, nullptr, nullptr, &wait);
  }
}

// "READ" in the settings extension: one receive, repeated at once after a
// failure.
bool ReceiveRepeated(PrinterChannel& channel, ReplyBuffer& reply, const ExchangeTiming& timing) {
  if (!channel.resolved) return true;
  for (uint32_t attempt = 0; attempt < timing.rounds; ++attempt) {
    if (ReceiveOnce(channel, reply) > 0) {
      CheckOverflow(channel, reply);
      return true;
    }
    if (channel.last_error == WSAEWOULDBLOCK) return true;
  }
  return false;
}

bool ExchangeRead(PrinterChannel& channel, ReplyBuffer& reply, const ConnectionProfile& profile) {
  if (profile.reply == ReplyStyle::kRounds) return ReceiveRepeated(channel, reply, profile.timing);
  Sleep(profile.timing.read_wait_ms);
  return ReceiveUntilFormFeed(channel, reply, profile.timing);
}

bool ExchangeGet(PrinterChannel& channel, std::string_view command, ReplyBuffer& reply,
                 const ConnectionProfile& profile) {
  char frame[kMaxFrameLength];
  const size_t length = BuildFrame(command, frame, sizeof frame);
  if (length == 0) return false;
  size_t sent = 0;
  if (!SendFrame(channel, frame, length, &sent, profile)) return false;
  if (sent == 0 && profile.no_data_reply) {
    // Nothing went out because there is no connection: "no data yet".
    if (reply.capacity < kNoDataMinCapacity) return false;
    std::memcpy(reply.data, kNoDataReply, kNoDataReplyLength + 1);
    reply.length = kNoDataReplyLength;
    return true;
  }
  Sleep(profile.timing.reply_wait_ms);
  switch (profile.reply) {
    case ReplyStyle::kUntilFormFeed:
      return ReceiveUntilFormFeed(channel, reply, profile.timing);
    case ReplyStyle::kRounds:
      return ReceiveInRounds(channel, reply, profile.timing);
    case ReplyStyle::kFirstChunk:
      return ReceiveFirstChunk(channel, reply, profile.timing);
  }
  return false;
}

bool ExchangeSet(PrinterChannel& channel, std::string_view command,
                 const ConnectionProfile& profile) {
  char frame[kMaxFrameLength];
  const size_t length = BuildFrame(command, frame, sizeof frame);
  if (length == 0) return false;
  size_t sent = 0;
  return SendFrame(channel, frame, length, &sent, profile);
}

}  // namespace

SocketLibrary::SocketLibrary() {
  WSADATA data;
  started_ = WSAStartup(MAKEWORD(1, 1), &data) == 0;
}

SocketLibrary::~SocketLibrary() {
  if (started_) WSACleanup();
}

bool ConnectChannel(PrinterChannel& channel) {
  if (channel.refcount > 0) {
    ++channel.refcount;
    channel.eof = false;
    return true;
  }
  // A socket left open without references (a reconnection made outside a
  // cycle) is not leaked.
  if (channel.socket != INVALID_SOCKET) closesocket(channel.socket);
  channel.socket = INVALID_SOCKET;
  if (!channel.resolved) return false;
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    channel.last_error = WSAGetLastError();
    return false;
  }
  channel.address.sin_family = AF_INET;
  channel.address.sin_port = htons(kRawPrintPort);
  if (connect(s, reinterpret_cast<const sockaddr*>(&channel.address), sizeof channel.address) ==
      SOCKET_ERROR) {
    channel.last_error = WSAGetLastError();
    closesocket(s);
    return false;
  }
  if (!SetBlocking(s, false)) {
    channel.last_error = WSAGetLastError();
    closesocket(s);
    return false;
  }
  channel.socket = s;
  ++channel.refcount;
  channel.eof = false;
  return true;
}

bool DisconnectChannel(PrinterChannel& channel) {
  if (channel.refcount > 0) {
    --channel.refcount;
    if (channel.refcount > 0) return true;
  }
  bool ok = true;
  if (channel.socket != INVALID_SOCKET) {
    // Blocking again, so that closing sends what is still queued. The socket
    // is closed either way: a failed switch must not leak it.
    ok = SetBlocking(channel.socket, true);
    closesocket(channel.socket);
  }
  channel.socket = INVALID_SOCKET;
  return ok;
}

bool SendAll(PrinterChannel& channel, const char* bytes, size_t length, size_t* sent,
             const ExchangeTiming& timing) {
  *sent = 0;
  if (!channel.resolved) return true;
  uint32_t waits = 0;
  while (*sent < length) {
    const int n = send(channel.socket, bytes + *sent, ClampToInt(length - *sent), 0);
    if (n == SOCKET_ERROR) {
      channel.last_error = WSAGetLastError();
      if (channel.last_error == WSAEWOULDBLOCK && waits < timing.max_waits) {
        ++waits;
        Sleep(timing.retry_wait_ms);
        continue;
      }
      if (channel.last_error != WSAEWOULDBLOCK) channel.eof = true;
      break;
    }
    if (n == 0) {
      channel.last_error = kPeerClosed;
      channel.eof = true;
      break;
    }
    *sent += static_cast<size_t>(n);
  }
  // Part of a frame is not a frame: only a complete send succeeds.
  return *sent == length;
}

bool SendWithReconnect(PrinterChannel& channel, const char* bytes, size_t length, size_t* sent,
                       const ExchangeTiming& timing) {
  if (SendAll(channel, bytes, length, sent, timing)) return true;
  if (!IsBrokenConnection(channel.last_error)) return false;
  const uint32_t references = channel.refcount;
  channel.refcount = 0;
  if (channel.socket != INVALID_SOCKET) {
    SetBlocking(channel.socket, true);
    closesocket(channel.socket);
    channel.socket = INVALID_SOCKET;
  }
  const bool connected = ConnectChannel(channel);
  channel.refcount = references;
  if (!connected) return false;
  return SendAll(channel, bytes, length, sent, timing);
}

bool ReceiveReply(PrinterChannel& channel, ReplyBuffer& reply, const ExchangeTiming& timing) {
  ResetReply(reply);
  if (reply.capacity < 2) return false;
  if (!channel.resolved) return true;
  uint32_t waits = 0;
  while (!IsFull(reply)) {
    if (ReceiveOnce(channel, reply) < 0) {
      if (channel.last_error == WSAEWOULDBLOCK && reply.length > 0 && waits < timing.max_waits) {
        ++waits;
        Sleep(timing.retry_wait_ms);
        continue;
      }
      break;
    }
    if (EndsWithFormFeed(reply)) break;
  }
  CheckOverflow(channel, reply);
  return reply.length > 0;
}

bool TcpExchange(PrinterChannel& channel, std::string_view request, ReplyBuffer& reply,
                 const ConnectionProfile& profile) {
  ResetReply(reply);
  if (request.size() > kMaxRequestLength) return false;
  const Request parsed = ParseRequest(request, profile.verb_separators);
  if (parsed.verb == Verb::kNone || parsed.verb == Verb::kOther) return true;

  // Replies need room for a byte and the terminator.
  if (parsed.verb != Verb::kSet && reply.capacity < 2) return false;

  const bool per_request = profile.connect == ConnectStyle::kPerRequest;
  if (per_request && !ConnectChannel(channel)) return false;
  bool ok = false;
  switch (parsed.verb) {
    case Verb::kRead:
      ok = ExchangeRead(channel, reply, profile);
      break;
    case Verb::kGet:
      ok = ExchangeGet(channel, parsed.command, reply, profile);
      break;
    case Verb::kSet:
      ok = ExchangeSet(channel, parsed.command, profile);
      break;
    default:
      ok = true;
      break;
  }
  if (per_request) DisconnectChannel(channel);
  return ok;
}

}  // namespace connection
