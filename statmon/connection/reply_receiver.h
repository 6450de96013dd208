// How a reply is gathered from a printer connection: what is kept, when a
// reply is complete, and what becomes of a reply too long for its buffer.
// Portable, no windows.h: the connection is a ByteSource, which the TCP
// channel implements over its socket (tcp_channel.cpp) and tests and the
// fuzz target implement over a script.
//
// A reply is PJL text ending in a form feed (0x0C), which the printer may
// send in pieces of any size, with pauses between them. Every byte is
// untrusted: NULs and any other bytes are kept as they are, and nothing is
// ever written past the buffer.
//
// The reply buffer holds at most capacity - 1 bytes and a terminating NUL.
// A full buffer whose last byte is not a form feed holds only the start of a
// longer reply: the reply is flagged too long (it counts as none) and the
// rest of it, up to and including its form feed, is taken from the
// connection and dropped, so that it is not read as the next reply. What
// follows that form feed stays queued for the next receive. If the form feed
// is not found (more than kMaxDiscard bytes, the waits run out, or the
// connection ends) the connection is out of step: no later reply on it can be
// told from the tail of this one, and the caller must drop the connection.
#pragma once

#include <cstddef>
#include <cstdint>

namespace connection {

// A reply buffer: at most capacity - 1 bytes of text and a NUL.
struct ReplyBuffer {
  char* data;
  size_t capacity;
  size_t length = 0;
  // The printer sent more than the buffer holds: the reply counts as none.
  bool too_long = false;
};

// The most that is dropped while looking for the form feed of a reply that
// did not fit. A printer that sends more without one is out of step.
inline constexpr size_t kMaxDiscard = 64 * 1024;

enum class ReceiveStatus {
  kData,        // bytes arrived
  kWouldBlock,  // nothing there yet
  kClosed,      // the peer closed the connection
  kBroken,      // the connection failed
  kNoRoom,      // the buffer was already full; nothing was asked for
};

struct Received {
  ReceiveStatus status;
  size_t size;  // bytes given, with kData: 1 to the size asked for
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Gives at most `size` bytes (size >= 1) into `buffer`. With `peek` the
  // bytes stay queued and the next receive gives them again.
  virtual Received Receive(char* buffer, size_t size, bool peek) = 0;
  // A pause before the next receive.
  virtual void Wait(uint32_t ms) = 0;
};

struct ReceiveLimits {
  uint32_t max_waits;  // pauses allowed while a reply is incomplete
  uint32_t wait_ms;
  size_t max_discard = kMaxDiscard;
};

// What a receive ended with.
struct ReceiveOutcome {
  ReceiveStatus last;   // the status of the last receive made
  bool in_step = true;  // false: the connection must be dropped
};

void ResetReply(ReplyBuffer& reply);
bool IsFull(const ReplyBuffer& reply);
bool EndsWithFormFeed(const ReplyBuffer& reply);
// A reply that was not too long and has 12 to 1284 bytes.
bool CountsAsReply(const ReplyBuffer& reply);

// The no-data reply (request.h) in place of a reply, when the buffer is
// larger than kNoDataMinCapacity - 1 bytes. False, with the buffer empty,
// otherwise.
bool PutNoDataReply(ReplyBuffer& reply);

// One receive appended to the reply, kept NUL-terminated.
Received ReceiveInto(ByteSource& source, ReplyBuffer& reply);

// For a reply that stopped growing: flags it too long when it filled the
// buffer without its form feed, and then drops its rest through the form
// feed. False when that form feed was not found.
bool FinishReply(ByteSource& source, ReplyBuffer& reply, const ReceiveLimits& limits);

// The monitor's receive. Appends until the last byte is a form feed, the
// buffer is full, or the connection ends; while nothing is there, pauses
// (at most max_waits times in all) once something has arrived, and stops at
// once when nothing has. Then FinishReply.
ReceiveOutcome ReceiveUntilFormFeed(ByteSource& source, ReplyBuffer& reply,
                                    const ReceiveLimits& limits);

// The settings extension's receive: up to `rounds` receives `round_wait_ms`
// apart, appending, until a piece holds a form feed or the buffer is full
// (then FinishReply). The reply is emptied when no form feed came in all the
// rounds or the connection ended first.
ReceiveOutcome ReceiveInRounds(ByteSource& source, ReplyBuffer& reply, uint32_t rounds,
                               uint32_t round_wait_ms, const ReceiveLimits& limits);

// The settings extension's "READ": one receive, made again at once after a
// closed or broken connection, up to `attempts` times; then FinishReply.
ReceiveOutcome ReceiveRepeated(ByteSource& source, ReplyBuffer& reply, uint32_t attempts,
                               const ReceiveLimits& limits);

}  // namespace connection
