// The request convention shared by the spooler channel and the TCP channel,
// and the bounds every reply is held to. Portable, no windows.h.
//
// A request is a short text in one of three forms:
//   "#GET#" LF command   send the PJL command, return the printer's reply
//   "#SET#" LF command   send the PJL command, expect no reply
//   "READ"               send nothing, return what the printer sent unasked
// Over TCP the command travels framed by the Universal Exit Language:
//   ESC "%-12345X" command CR LF ESC "%-12345X"
// Replies are PJL text ending in a form feed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace connection {

// A request name has at most 255 characters.
inline constexpr size_t kMaxRequestLength = 255;

// A frame, UEL to UEL, fits in 256 bytes; a longer one is never sent.
inline constexpr size_t kMaxFrameLength = 256;
inline constexpr char kUel[] = "\x1B%-12345X";
inline constexpr size_t kUelLength = sizeof kUel - 1;

// A reply counts only when it has 12 to 1284 bytes. Reply buffers hold the
// longest reply and a terminating NUL.
inline constexpr size_t kMinReplyLength = 12;
inline constexpr size_t kMaxReplyLength = 1284;
inline constexpr size_t kReplyBufferSize = kMaxReplyLength + 1;

// What the TCP channel answers to "#GET#" while no connection exists; a reply
// holding kNoDataCode means "nothing yet, ask again".
inline constexpr char kNoDataReply[] = "@PJL INFO STATUS\r\nCODE=999999\r\n\f";
inline constexpr size_t kNoDataReplyLength = sizeof kNoDataReply - 1;
static_assert(kNoDataReplyLength == 32);
// The buffer must be larger than this for the no-data reply to be given.
inline constexpr size_t kNoDataMinCapacity = 34;
inline constexpr std::string_view kNoDataCode = "CODE=999999";
inline constexpr std::string_view kNoConnectionCode = "CODE=111111";

enum class Verb {
  kNone,   // neither "#GET#" nor "#SET#" appears: nothing to do
  kGet,
  kSet,
  kRead,
  kOther,  // "#GET#" or "#SET#" appears, but the text before the separator is neither
};

struct Request {
  Verb verb = Verb::kNone;
  std::string_view command;  // the PJL command after the separator; empty when there is none
};

// Splits a request name. `separators` are the characters that may end the
// verb: "\n" for the monitor, " \n" for the settings extension.
Request ParseRequest(std::string_view name, std::string_view separators = "\n");

// Writes the UEL frame of `command` into `out` (capacity `capacity`) and
// returns its length, or 0 when it would not fit in kMaxFrameLength or in
// `capacity`.
size_t BuildFrame(std::string_view command, char* out, size_t capacity);

// Appends what fits of `data` to a NUL-terminated text of `length` bytes in
// a buffer of `capacity` bytes, always leaving room for the terminator.
// Returns the new length.
size_t AppendBounded(char* buffer, size_t capacity, size_t length, const char* data, size_t size);

bool IsValidReplyLength(size_t length);
bool HoldsNoData(std::string_view reply);
bool HoldsNoConnection(std::string_view reply);

}  // namespace connection
