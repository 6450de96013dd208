#include "tcp_channel.h"

#include <windows.h>

#include <climits>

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

int ClampToInt(size_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

bool SetBlocking(SOCKET socket, bool blocking) {
  u_long mode = blocking ? 0 : 1;
  return ioctlsocket(socket, FIONBIO, &mode) == 0;
}

// The channel's socket as the reply receiver sees it. Failures land in
// channel.last_error; anything but WSAEWOULDBLOCK, and the peer closing,
// set eof.
class SocketSource final : public ByteSource {
 public:
  explicit SocketSource(PrinterChannel& channel) : channel_(channel) {}

  Received Receive(char* buffer, size_t size, bool peek) override {
    const int n = recv(channel_.socket, buffer, ClampToInt(size), peek ? MSG_PEEK : 0);
    if (n == SOCKET_ERROR) {
      channel_.last_error = WSAGetLastError();
      if (channel_.last_error == WSAEWOULDBLOCK) return {ReceiveStatus::kWouldBlock, 0};
      channel_.eof = true;
      return {ReceiveStatus::kBroken, 0};
    }
    if (n == 0) {
      channel_.last_error = kPeerClosed;
      channel_.eof = true;
      return {ReceiveStatus::kClosed, 0};
    }
    return {ReceiveStatus::kData, static_cast<size_t>(n)};
  }

  void Wait(uint32_t ms) override { Sleep(ms); }

 private:
  PrinterChannel& channel_;
};

ReceiveLimits Limits(const ExchangeTiming& timing) {
  return ReceiveLimits{timing.max_waits, timing.retry_wait_ms, kMaxDiscard};
}

// A connection whose replies can no longer be told apart (a reply too long
// for the buffer whose form feed never came) is closed. The references stay:
// the next send finds no socket and SendWithReconnect connects afresh, so
// the rest of the cycle gets a clean stream.
void DropConnection(PrinterChannel& channel) {
  if (channel.socket != INVALID_SOCKET) closesocket(channel.socket);
  channel.socket = INVALID_SOCKET;
  channel.last_error = WSAECONNABORTED;
  channel.eof = true;
}

void KeepInStep(PrinterChannel& channel, const ReceiveOutcome& outcome) {
  if (!outcome.in_step) DropConnection(channel);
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
bool ReadUntilFormFeed(PrinterChannel& channel, ReplyBuffer& reply,
                          const ExchangeTiming& timing) {
  if (ReceiveReply(channel, reply, timing)) return true;
  return channel.last_error == WSAEWOULDBLOCK;
}

// The settings extension's read: rounds a fixed time apart, appending, until
// a piece holds a form feed. Without one the reply is empty.
bool ReadInRounds(PrinterChannel& channel, ReplyBuffer& reply, const ExchangeTiming& timing) {
  SocketSource source(channel);
  const ReceiveOutcome outcome =
      ReceiveInRounds(source, reply, timing.rounds, timing.round_wait_ms, Limits(timing));
  KeepInStep(channel, outcome);
  if (reply.length > 0) return true;
  return channel.last_error == WSAEWOULDBLOCK;
}

// The center's read: the first piece that arrives within the reply timeout.
bool ReadFirstChunk(PrinterChannel& channel, ReplyBuffer& reply, const ExchangeTiming& timing) {
  SocketSource source(channel);
  const DWORD start = GetTickCount();
  for (;;) {
    const Received got = ReceiveInto(source, reply);
    if (got.status == ReceiveStatus::kData) {
      KeepInStep(channel, {got.status, FinishReply(source, reply, Limits(timing))});
      return true;
    }
    if (got.status != ReceiveStatus::kWouldBlock) return false;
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
bool ReadRepeated(PrinterChannel& channel, ReplyBuffer& reply, const ExchangeTiming& timing) {
  if (!channel.resolved) return true;
  SocketSource source(channel);
  const ReceiveOutcome outcome = ReceiveRepeated(source, reply, timing.rounds, Limits(timing));
  KeepInStep(channel, outcome);
  return outcome.last == ReceiveStatus::kData || outcome.last == ReceiveStatus::kWouldBlock;
}

bool ExchangeRead(PrinterChannel& channel, ReplyBuffer& reply, const ConnectionProfile& profile) {
  if (profile.reply == ReplyStyle::kRounds) return ReadRepeated(channel, reply, profile.timing);
  Sleep(profile.timing.read_wait_ms);
  return ReadUntilFormFeed(channel, reply, profile.timing);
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
    return PutNoDataReply(reply);
  }
  Sleep(profile.timing.reply_wait_ms);
  switch (profile.reply) {
    case ReplyStyle::kUntilFormFeed:
      return ReadUntilFormFeed(channel, reply, profile.timing);
    case ReplyStyle::kRounds:
      return ReadInRounds(channel, reply, profile.timing);
    case ReplyStyle::kFirstChunk:
      return ReadFirstChunk(channel, reply, profile.timing);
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
  SocketSource source(channel);
  KeepInStep(channel, ReceiveUntilFormFeed(source, reply, Limits(timing)));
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
