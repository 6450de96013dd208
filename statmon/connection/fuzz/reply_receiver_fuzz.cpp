// libFuzzer target for the reply receiver: whatever answers on a printer's
// port decides how its bytes are cut, paused and ended. The first three
// input bytes choose the buffer size, the receive style with its wait budget
// and the discard bound; the rest is a script of pieces, pauses, floods and
// ends of connection. Replies are received one after another from the same
// stream, and each is checked against the bytes the script sent.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "reply_receiver.h"
#include "scripted_source.h"

namespace {

using connection::ReceiveStatus;
using connection::testing::Step;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<Step> Script(const uint8_t* data, size_t size, std::string* sent) {
  std::vector<Step> steps;
  size_t i = 0;
  while (i < size) {
    const uint8_t op = data[i++];
    const size_t n = op / 5 + 1;
    switch (op % 5) {
      case 0: {  // a piece of the input's own bytes
        const size_t take = n < size - i ? n : size - i;
        steps.push_back(connection::testing::Data(
            std::string(reinterpret_cast<const char*>(data + i), take)));
        i += take;
        break;
      }
      case 1:
        steps.push_back(connection::testing::Pause());
        break;
      case 2:
        steps.push_back(connection::testing::Closed());
        return steps;
      case 3:
        steps.push_back(connection::testing::Broken());
        return steps;
      default: {  // a flood of one byte
        const char byte = i < size ? static_cast<char>(data[i++]) : 'x';
        steps.push_back(connection::testing::Data(std::string(n * 64, byte)));
        break;
      }
    }
    if (steps.back().kind == Step::kData) *sent += steps.back().bytes;
  }
  return steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static constexpr size_t kCapacities[] = {2, 3, 16, 34, 1285};
  static constexpr size_t kDiscards[] = {0, 1, 7, 100, connection::kMaxDiscard};
  const size_t capacity = kCapacities[data[0] % 5];
  const uint32_t style = data[1] % 3;
  const connection::ReceiveLimits limits{data[1] / 3 % 4u, 500, kDiscards[data[2] % 5]};
  constexpr uint32_t kRounds = 4;

  std::string sent;
  connection::testing::ScriptedSource source(Script(data + 3, size - 3, &sent));
  std::vector<char> storage(capacity + 1);

  for (int replies = 0; replies < 16; ++replies) {
    storage.assign(capacity + 1, '\x55');
    connection::ReplyBuffer reply{storage.data(), capacity};
    connection::ResetReply(reply);
    const size_t before = source.taken;
    const uint32_t waits_before = source.waits;
    connection::ReceiveOutcome outcome{};
    switch (style) {
      case 0:
        outcome = connection::ReceiveUntilFormFeed(source, reply, limits);
        Check(source.waits - waits_before <= 2 * limits.max_waits);
        // Only a full buffer stops a reply short of its form feed without
        // a pause or an end of the connection.
        if (reply.length != 0 && reply.data[reply.length - 1] != '\f' &&
            outcome.last == ReceiveStatus::kData) {
          Check(connection::IsFull(reply));
        }
        break;
      case 1:
        outcome = connection::ReceiveInRounds(source, reply, kRounds, 250, limits);
        Check(source.waits - waits_before <= kRounds - 1 + limits.max_waits);
        break;
      default:
        outcome = connection::ReceiveRepeated(source, reply, kRounds, limits);
        Check(source.waits - waits_before <= limits.max_waits);
        break;
    }
    Check(!source.overasked);
    Check(storage[capacity] == '\x55');
    Check(reply.length < capacity && storage[reply.length] == '\0');
    Check(source.taken <= sent.size());
    // What is kept is what came, from where the last reply ended.
    Check(reply.length == 0 || std::memcmp(reply.data, sent.data() + before, reply.length) == 0);
    if (reply.too_long) {
      Check(connection::IsFull(reply) && reply.data[reply.length - 1] != '\f');
      const size_t dropped = source.taken - before - reply.length;
      Check(dropped <= limits.max_discard);
      // The drop ends at the first form feed behind the kept bytes, or
      // finds none and leaves the stream out of step.
      const char* rest = sent.data() + before + reply.length;
      const void* form_feed = std::memchr(rest, '\f', dropped);
      if (outcome.in_step) {
        Check(dropped > 0 && form_feed == rest + dropped - 1);
      } else {
        Check(form_feed == nullptr);
      }
    } else {
      Check(outcome.in_step);
    }
    if (!outcome.in_step || outcome.last == ReceiveStatus::kClosed ||
        outcome.last == ReceiveStatus::kBroken) {
      break;
    }
  }
  return 0;
}
