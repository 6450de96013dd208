/*
 * Tests the request helpers with tables and boundary values. ParseRequest splits a request name
 * into a verb and a PJL command at the given separators, and BuildFrame wraps a command in UEL
 * escapes within a frame limit. AppendBounded keeps room for a terminator, and the reply checks
 * cover length bounds and marks.
 */
#include "request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using connection::Verb;

TEST(Request, NamesSplitIntoVerbAndCommand) {
  const struct {
    const char* name;
    const char* separators;
    Verb verb;
    const char* command;
  } cases[] = {
      {"#GET#\n@PJL INFO DSTATUS", "\n", Verb::kGet, "@PJL INFO DSTATUS"},
      {"#SET#\n@PJL USTATUS DEVICE=ON", "\n", Verb::kSet, "@PJL USTATUS DEVICE=ON"},
      {"READ", "\n", Verb::kRead, ""},
      {"read", "\n", Verb::kRead, ""},
      {"READ\n", "\n", Verb::kNone, ""},
      {"@PJL INFO ID", "\n", Verb::kNone, ""},
      {"", "\n", Verb::kNone, ""},
      {"#get#\n@PJL INFO ID", "\n", Verb::kNone, ""},  // the marks are case-sensitive
      {"X#GET#\n@PJL INFO ID", "\n", Verb::kOther, "@PJL INFO ID"},
      {"#GET#", "\n", Verb::kGet, ""},
      {"#GET#\n", "\n", Verb::kGet, ""},
      // The monitor splits at the line feed only; the settings extension also
      // at a blank.
      {"#GET# @PJL INFO CONFIG", "\n", Verb::kOther, ""},
      {"#GET# @PJL INFO CONFIG", " \n", Verb::kGet, "@PJL INFO CONFIG"},
      {"#GET#\n@PJL INFO CONFIG", " \n", Verb::kGet, "@PJL INFO CONFIG"},
  };
  // Each case prints its name on failure, so a broken row can be found in the table.
  for (const auto& c : cases) {
    const connection::Request r = connection::ParseRequest(c.name, c.separators);
    EXPECT_EQ(r.verb, c.verb) << c.name;
    EXPECT_EQ(r.command, c.command) << c.name;
  }
}

TEST(Request, FramesAreUelBracketedAndBounded) {
  // The extra 8 bytes let a frame of exactly kMaxFrameLength fit, with room to spare.
  char frame[connection::kMaxFrameLength + 8];
  const size_t length = connection::BuildFrame("@PJL INFO ID", frame, sizeof frame);
  EXPECT_EQ(std::string(frame, length), "\x1B%-12345X@PJL INFO ID\r\n\x1B%-12345X");

  // The longest command that fits: 256 bytes in all.
  const std::string longest(connection::kMaxFrameLength - 20, 'A');
  EXPECT_EQ(connection::BuildFrame(longest, frame, sizeof frame), 256u);
  // The 0x55 fill shows whether a refused build wrote anything at all.
  std::memset(frame, 0x55, sizeof frame);
  EXPECT_EQ(connection::BuildFrame(longest + "A", frame, sizeof frame), 0u);
  EXPECT_EQ(frame[0], 0x55) << "a frame that does not fit is not written";
  // Nor one larger than the caller's buffer.
  EXPECT_EQ(connection::BuildFrame("@PJL INFO ID", frame, 31), 0u);
  EXPECT_EQ(connection::BuildFrame("@PJL INFO ID", frame, 32), 32u);
}

TEST(Request, AppendKeepsRoomForTheTerminator) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  size_t length = connection::AppendBounded(buffer, sizeof buffer, 0, "abc", 3);
  EXPECT_EQ(length, 3u);
  // An 8-byte buffer holds 7 characters plus the terminator, so only "defg" of "defghij" is kept
  // after "abc".
  length = connection::AppendBounded(buffer, sizeof buffer, length, "defghij", 7);
  EXPECT_EQ(length, 7u);
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_EQ(connection::AppendBounded(buffer, sizeof buffer, length, "z", 1), 7u);
  EXPECT_EQ(connection::AppendBounded(buffer, 0, 0, "z", 1), 0u);
  // A length past the buffer (a caller's slip) is pulled back, never used.
  EXPECT_EQ(connection::AppendBounded(buffer, sizeof buffer, 100, "z", 1), 7u);
}

TEST(Request, ReplyBoundsAndMarks) {
  // Accepted reply lengths run from 12 through 1284 inclusive.
  EXPECT_FALSE(connection::IsValidReplyLength(11));
  EXPECT_TRUE(connection::IsValidReplyLength(12));
  EXPECT_TRUE(connection::IsValidReplyLength(1284));
  EXPECT_FALSE(connection::IsValidReplyLength(1285));
  EXPECT_TRUE(connection::HoldsNoData(connection::kNoDataReply));
  EXPECT_FALSE(connection::HoldsNoConnection(connection::kNoDataReply));
  EXPECT_TRUE(connection::HoldsNoConnection("@PJL INFO DSTATUS\r\nCODE=111111\r\n\f"));
}

}  // namespace
