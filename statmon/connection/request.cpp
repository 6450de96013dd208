/*
 * Parses request names into a verb and a PJL command, frames a command between two UELs for the
 * TCP channel, appends to NUL-terminated reply text within its buffer, and tests a reply's length
 * and its no-data and no-connection codes.
 */
#include "request.h"

#include <cstring>

#include "port_kind.h"

namespace connection {

Request ParseRequest(std::string_view name, std::string_view separators) {
  if (EqualsIgnoringCase(name, "READ")) return {Verb::kRead, {}};
  // If neither marker appears anywhere, the result is kNone. In "x#GET#\ny" a marker appears but
  // is not the verb, so the result is kOther.
  if (name.find("#SET#") == std::string_view::npos && name.find("#GET#") == std::string_view::npos) {
    return {Verb::kNone, {}};
  }
  // With no separator the whole name is the verb, so "#SET#" alone gives kSet with an empty
  // command.
  const size_t split = name.find_first_of(separators);
  const std::string_view verb = name.substr(0, split);
  const std::string_view command =
      split == std::string_view::npos ? std::string_view{} : name.substr(split + 1);
  if (verb == "#GET#") return {Verb::kGet, command};
  if (verb == "#SET#") return {Verb::kSet, command};
  return {Verb::kOther, command};
}

size_t BuildFrame(std::string_view command, char* out, size_t capacity) {
  const size_t length = kUelLength + command.size() + 2 + kUelLength;
  // Testing the command size first keeps the sum from wrapping round.
  if (command.size() > kMaxFrameLength || length > kMaxFrameLength || length > capacity) return 0;
  char* p = out;
  std::memcpy(p, kUel, kUelLength);
  p += kUelLength;
  std::memcpy(p, command.data(), command.size());
  p += command.size();
  *p++ = '\r';
  *p++ = '\n';
  std::memcpy(p, kUel, kUelLength);
  return length;
}

size_t AppendBounded(char* buffer, size_t capacity, size_t length, const char* data, size_t size) {
  if (capacity == 0) return 0;
  // For example, with capacity 8, length 5 and size 10, room is 2, two bytes are copied, the NUL
  // goes at index 7, and 7 is returned.
  if (length >= capacity) length = capacity - 1;
  const size_t room = capacity - 1 - length;
  const size_t n = size < room ? size : room;
  if (n != 0) std::memcpy(buffer + length, data, n);
  buffer[length + n] = '\0';
  return length + n;
}

bool IsValidReplyLength(size_t length) {
  return length >= kMinReplyLength && length <= kMaxReplyLength;
}

bool HoldsNoData(std::string_view reply) { return reply.find(kNoDataCode) != std::string_view::npos; }

bool HoldsNoConnection(std::string_view reply) {
  return reply.find(kNoConnectionCode) != std::string_view::npos;
}

}  // namespace connection
