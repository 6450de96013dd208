#include "reply_receiver.h"

#include <cstring>

#include "request.h"

namespace connection {
namespace {

bool IsEnded(ReceiveStatus status) {
  return status == ReceiveStatus::kClosed || status == ReceiveStatus::kBroken;
}

// Drops the rest of a reply through its form feed. The queued bytes are
// looked at first and only those up to the form feed are taken, so the next
// message, already queued behind it, is kept. While nothing is there the
// rest may still be on its way: that is waited for as long as for a reply.
bool DiscardThroughFormFeed(ByteSource& source, const ReceiveLimits& limits) {
  char scratch[512];
  size_t discarded = 0;
  uint32_t waits = 0;
  while (discarded < limits.max_discard) {
    const size_t room = limits.max_discard - discarded;
    const size_t want = room < sizeof scratch ? room : sizeof scratch;
    const Received peeked = source.Receive(scratch, want, true);
    if (peeked.status == ReceiveStatus::kWouldBlock && waits < limits.max_waits) {
      ++waits;
      source.Wait(limits.wait_ms);
      continue;
    }
    if (peeked.status != ReceiveStatus::kData || peeked.size == 0 || peeked.size > want) {
      return false;
    }
    const void* form_feed = std::memchr(scratch, '\f', peeked.size);
    const size_t take =
        form_feed != nullptr ? static_cast<const char*>(form_feed) - scratch + 1 : peeked.size;
    // Take exactly what was looked at; a source that gives less leaves the
    // rest queued and it is looked at again.
    size_t taken = 0;
    while (taken < take) {
      const Received got = source.Receive(scratch, take - taken, false);
      if (got.status != ReceiveStatus::kData || got.size == 0 || got.size > take - taken) {
        return false;
      }
      taken += got.size;
    }
    discarded += taken;
    if (form_feed != nullptr) return true;
  }
  return false;
}

}  // namespace

void ResetReply(ReplyBuffer& reply) {
  reply.length = 0;
  reply.too_long = false;
  if (reply.capacity != 0) reply.data[0] = '\0';
}

bool IsFull(const ReplyBuffer& reply) { return reply.length + 1 >= reply.capacity; }

bool EndsWithFormFeed(const ReplyBuffer& reply) {
  return reply.length > 0 && reply.data[reply.length - 1] == '\f';
}

bool CountsAsReply(const ReplyBuffer& reply) {
  return !reply.too_long && IsValidReplyLength(reply.length);
}

bool PutNoDataReply(ReplyBuffer& reply) {
  if (reply.capacity < kNoDataMinCapacity) {
    ResetReply(reply);
    return false;
  }
  std::memcpy(reply.data, kNoDataReply, kNoDataReplyLength + 1);
  reply.length = kNoDataReplyLength;
  reply.too_long = false;
  return true;
}

Received ReceiveInto(ByteSource& source, ReplyBuffer& reply) {
  if (IsFull(reply)) return {ReceiveStatus::kNoRoom, 0};
  const size_t room = reply.capacity - 1 - reply.length;
  Received got = source.Receive(reply.data + reply.length, room, false);
  if (got.status != ReceiveStatus::kData) return {got.status, 0};
  // A source that claims nothing or more than it was asked for is broken;
  // the bytes past the room were never handed to it.
  if (got.size == 0 || got.size > room) return {ReceiveStatus::kBroken, 0};
  reply.length += got.size;
  reply.data[reply.length] = '\0';
  return got;
}

bool FinishReply(ByteSource& source, ReplyBuffer& reply, const ReceiveLimits& limits) {
  if (!IsFull(reply) || EndsWithFormFeed(reply)) return true;
  reply.too_long = true;
  return DiscardThroughFormFeed(source, limits);
}

ReceiveOutcome ReceiveUntilFormFeed(ByteSource& source, ReplyBuffer& reply,
                                    const ReceiveLimits& limits) {
  ReceiveOutcome outcome{ReceiveStatus::kNoRoom, true};
  uint32_t waits = 0;
  while (!IsFull(reply)) {
    const Received got = ReceiveInto(source, reply);
    outcome.last = got.status;
    if (got.status == ReceiveStatus::kData) {
      if (EndsWithFormFeed(reply)) break;
      continue;
    }
    if (got.status == ReceiveStatus::kWouldBlock && reply.length > 0 && waits < limits.max_waits) {
      ++waits;
      source.Wait(limits.wait_ms);
      continue;
    }
    break;
  }
  // A connection that ended in the middle of a reply has no rest to drop.
  if (!IsEnded(outcome.last)) outcome.in_step = FinishReply(source, reply, limits);
  return outcome;
}

ReceiveOutcome ReceiveInRounds(ByteSource& source, ReplyBuffer& reply, uint32_t rounds,
                               uint32_t round_wait_ms, const ReceiveLimits& limits) {
  ReceiveOutcome outcome{ReceiveStatus::kNoRoom, true};
  for (uint32_t round = 0; round < rounds; ++round) {
    if (round != 0) source.Wait(round_wait_ms);
    const size_t before = reply.length;
    const Received got = ReceiveInto(source, reply);
    outcome.last = got.status;
    if (got.status == ReceiveStatus::kData) {
      if (std::memchr(reply.data + before, '\f', got.size) != nullptr) return outcome;
      if (IsFull(reply)) {
        outcome.in_step = FinishReply(source, reply, limits);
        return outcome;
      }
      continue;
    }
    // Nothing more can come over a closed or broken connection.
    if (got.status != ReceiveStatus::kWouldBlock) break;
  }
  ResetReply(reply);
  return outcome;
}

ReceiveOutcome ReceiveRepeated(ByteSource& source, ReplyBuffer& reply, uint32_t attempts,
                               const ReceiveLimits& limits) {
  ReceiveOutcome outcome{ReceiveStatus::kNoRoom, true};
  for (uint32_t attempt = 0; attempt < attempts; ++attempt) {
    const Received got = ReceiveInto(source, reply);
    outcome.last = got.status;
    if (got.status == ReceiveStatus::kData) {
      outcome.in_step = FinishReply(source, reply, limits);
      return outcome;
    }
    if (!IsEnded(got.status)) return outcome;
  }
  return outcome;
}

}  // namespace connection
