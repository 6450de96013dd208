// What the reply receiver keeps of a printer's bytes, for hostile shapes of
// reply played from a script: cut anywhere, without a form feed, nothing but
// form feeds, NULs, the no-data reply, and replies at the buffer's size and
// one byte past it, with what stays queued for the next reply.
#include "reply_receiver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "request.h"
#include "scripted_source.h"

namespace {

using connection::ReceiveStatus;
using connection::ReplyBuffer;
using connection::testing::Broken;
using connection::testing::Closed;
using connection::testing::Data;
using connection::testing::Pause;
using connection::testing::ScriptedSource;
using connection::testing::Step;

const std::string kStatus =
    "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"Ready\"\r\nONLINE=TRUE\r\n\f";
const std::string kUstatus = "@PJL USTATUS DEVICE\r\nCODE=40010\r\n\f";
const std::string kNoData = "@PJL INFO STATUS\r\nCODE=999999\r\n\f";

// A CONFIG reply of exactly `size` bytes, its form feed last when `ended`.
std::string Sized(size_t size, bool ended = true) {
  std::string text = "@PJL INFO CONFIG\r\n";
  text.resize(size, 'x');
  if (ended) text.back() = '\f';
  return text;
}

std::string WithoutFormFeed(std::string text) {
  text.pop_back();
  return text;
}

const connection::ReceiveLimits kLimits{10, 500, connection::kMaxDiscard};

// The monitor's receive into a buffer of `capacity` bytes, with a guard byte
// behind it.
struct MonitorReceive {
  MonitorReceive(const std::vector<Step>& steps, size_t capacity = connection::kReplyBufferSize,
      const connection::ReceiveLimits& limits = kLimits)
      : source(steps), storage(capacity + 1, '\x55'), reply{storage.data(), capacity} {
    connection::ResetReply(reply);
    outcome = connection::ReceiveUntilFormFeed(source, reply, limits);
    EXPECT_EQ(storage[capacity], '\x55') << "nothing lands past the buffer";
    EXPECT_EQ(storage[reply.length], '\0') << "the reply is terminated";
    EXPECT_FALSE(source.overasked);
  }
  std::string Text() const { return std::string(reply.data, reply.length); }

  ScriptedSource source;
  std::vector<char> storage;
  ReplyBuffer reply;
  connection::ReceiveOutcome outcome{};
};

struct ReceiveCase {
  const char* name;
  std::vector<Step> steps;
  std::string reply;
  bool too_long;
  bool in_step;
  uint32_t waits;
  std::string rest;  // what the next receive sees
};

TEST(ReplyReceiver, HostileRepliesKeepWhatFitsAndStayInStep) {
  static const char kNuls[] = "@PJL INFO STATUS\r\n\0CODE=10001\r\n\0\f";
  const std::string nuls(kNuls, sizeof kNuls - 1);
  const std::string flood(100000, 'x');
  const ReceiveCase cases[] = {
      {"one piece", {Data(kStatus)}, kStatus, false, true, 0, ""},
      {"pieces with a pause between", {Data(kStatus.substr(0, 9)), Pause(), Data(kStatus.substr(9))},
       kStatus, false, true, 1, ""},
      {"a message in a later piece stays queued", {Data(kStatus), Data(kUstatus)}, kStatus, false,
       true, 0, kUstatus},
      // The receive stops at a piece that ends in a form feed, whatever it holds.
      {"two messages in one piece are one reply", {Data(kStatus + kUstatus)}, kStatus + kUstatus,
       false, true, 0, ""},
      {"no form feed, then silence", {Data(WithoutFormFeed(kStatus))}, WithoutFormFeed(kStatus),
       false, true, 10, ""},
      {"no form feed, then the peer closes", {Data(WithoutFormFeed(kStatus)), Closed()},
       WithoutFormFeed(kStatus), false, true, 0, ""},
      {"a form feed alone", {Data("\f")}, "\f", false, true, 0, ""},
      {"form feeds only", {Data("\f\f\f")}, "\f\f\f", false, true, 0, ""},
      {"form feeds only, one a piece", {Data("\f"), Data("\f")}, "\f", false, true, 0, "\f"},
      {"nothing yet: no waiting", {}, "", false, true, 0, ""},
      {"reset before anything", {Broken()}, "", false, true, 0, ""},
      {"NULs are kept as bytes", {Data(nuls)}, nuls, false, true, 0, ""},
      {"the no-data reply", {Data(kNoData), Data(kStatus)}, kNoData, false, true, 0, kStatus},
      {"1284 bytes: the longest that fits", {Data(Sized(1284)), Data(kStatus)}, Sized(1284), false,
       true, 0, kStatus},
      {"1285 bytes: too long, its last byte dropped", {Data(Sized(1285)), Data(kStatus)},
       Sized(1285).substr(0, 1284), true, true, 0, kStatus},
      {"1284 bytes without a form feed, which comes next", {Data(Sized(1284, false)), Data("\f")},
       Sized(1284, false), true, true, 0, ""},
      {"too long: the message behind its form feed is kept", {Data(Sized(1300) + kUstatus)},
       Sized(1284, false), true, true, 0, kUstatus},
      // A complete message does not make a full buffer a reply: it still
      // holds the start of the next one.
      {"full with a form feed inside", {Data(Sized(1000) + Sized(600))}, Sized(1000) + Sized(284, false),
       true, true, 0, ""},
      {"too long: its rest after pauses", {Data(Sized(1300, false)), Pause(), Pause(), Data("tail\f"),
       Data(kStatus)}, Sized(1284, false), true, true, 2, kStatus},
      {"too long without a form feed: out of step", {Data(flood)}, flood.substr(0, 1284), true,
       false, 0, flood.substr(1284 + connection::kMaxDiscard)},
      {"too long, then the peer closes: out of step", {Data(Sized(1400, false)), Closed()},
       Sized(1284, false), true, false, 0, ""},
      {"too long, then silence: out of step", {Data(Sized(1400, false))}, Sized(1284, false), true,
       false, 10, ""},
  };
  for (const ReceiveCase& c : cases) {
    MonitorReceive run(c.steps);
    EXPECT_EQ(run.Text(), c.reply) << c.name;
    EXPECT_EQ(run.reply.too_long, c.too_long) << c.name;
    EXPECT_EQ(run.outcome.in_step, c.in_step) << c.name;
    EXPECT_EQ(run.source.waits, c.waits) << c.name;
    EXPECT_EQ(run.source.Rest(), c.rest) << c.name;
    EXPECT_EQ(connection::CountsAsReply(run.reply),
              !c.too_long && connection::IsValidReplyLength(c.reply.size()))
        << c.name;
  }
}

// However the bytes are cut into pieces, with or without a pause at the
// cut, the same reply is kept and the same rest stays queued.
TEST(ReplyReceiver, RepliesCutAnywhereGiveTheSameReply) {
  const std::string inputs[] = {kStatus + kUstatus, Sized(1284) + kStatus,
                                Sized(1285) + kUstatus, Sized(1500) + kNoData};
  for (const std::string& input : inputs) {
    const MonitorReceive whole({Data(input)});
    for (size_t cut = 1; cut < input.size(); ++cut) {
      for (bool pause : {false, true}) {
        std::vector<Step> steps = {Data(input.substr(0, cut))};
        if (pause) steps.push_back(Pause());
        steps.push_back(Data(input.substr(cut)));
        MonitorReceive run(steps);
        // A piece ending in a form feed ends the receive: a cut right behind
        // the first message's form feed leaves the rest queued.
        const bool at_message_end = input[cut - 1] == '\f' && cut < whole.reply.length;
        const std::string reply = at_message_end ? input.substr(0, cut) : whole.Text();
        ASSERT_EQ(run.Text(), reply) << input.size() << " cut at " << cut << " pause " << pause;
        ASSERT_EQ(run.reply.too_long, whole.reply.too_long) << cut;
        ASSERT_TRUE(run.outcome.in_step) << cut;
        ASSERT_EQ(run.source.Rest(), input.substr(at_message_end ? cut : input.size() -
                                                                         whole.source.Rest().size()))
            << cut;
      }
    }
  }
}

// The drop of a reply's rest stops after max_discard bytes: a rest of
// exactly that many, form feed included, is found; one more byte is not.
TEST(ReplyReceiver, DroppingTheRestIsBounded) {
  const connection::ReceiveLimits limits{10, 500, 100};
  for (size_t rest : {size_t{100}, size_t{101}}) {
    const std::string text = std::string(15, 'a') + std::string(rest - 1, 'b') + "\f";
    MonitorReceive run({Data(text), Data(kUstatus)}, 16, limits);
    EXPECT_TRUE(run.reply.too_long) << rest;
    EXPECT_EQ(run.outcome.in_step, rest == 100) << rest;
    EXPECT_EQ(run.source.taken, 15 + std::min<size_t>(rest, 100)) << rest;
  }
}

TEST(ReplyReceiver, TheSettingsExtensionReadsInRounds) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::string reply;
    bool too_long;
    ReceiveStatus last;
    uint32_t waits;
  } cases[] = {
      {"form feed in a later round", {Pause(), Data(kStatus.substr(0, 20)), Data(kStatus.substr(20))},
       kStatus, false, ReceiveStatus::kData, 2},
      {"no form feed in all the rounds", {Data(WithoutFormFeed(kStatus))}, "", false,
       ReceiveStatus::kWouldBlock, 4},
      {"closed before the form feed", {Data(WithoutFormFeed(kStatus)), Closed()}, "", false,
       ReceiveStatus::kClosed, 1},
      {"too long", {Data(Sized(1290))}, Sized(1284, false), true, ReceiveStatus::kData, 0},
  };
  for (const auto& c : cases) {
    ScriptedSource source(c.steps);
    std::vector<char> storage(connection::kReplyBufferSize);
    ReplyBuffer reply{storage.data(), storage.size()};
    const auto outcome = connection::ReceiveInRounds(source, reply, 5, 250, kLimits);
    EXPECT_EQ(std::string(reply.data, reply.length), c.reply) << c.name;
    EXPECT_EQ(reply.too_long, c.too_long) << c.name;
    EXPECT_EQ(outcome.last, c.last) << c.name;
    EXPECT_EQ(source.waits, c.waits) << c.name;
    EXPECT_TRUE(outcome.in_step) << c.name;
  }
}

TEST(ReplyReceiver, TheSettingsExtensionRepeatsAFailedRead) {
  std::vector<char> storage(connection::kReplyBufferSize);
  {
    ScriptedSource source(std::vector<Step>{Closed()});
    ReplyBuffer reply{storage.data(), storage.size()};
    EXPECT_EQ(connection::ReceiveRepeated(source, reply, 60, kLimits).last, ReceiveStatus::kClosed);
    EXPECT_EQ(source.receives, 60u);
  }
  {
    ScriptedSource source(std::vector<Step>{Data(Sized(2000))});
    ReplyBuffer reply{storage.data(), storage.size()};
    const auto outcome = connection::ReceiveRepeated(source, reply, 60, kLimits);
    EXPECT_EQ(outcome.last, ReceiveStatus::kData);
    EXPECT_TRUE(reply.too_long);
    EXPECT_TRUE(outcome.in_step);
    EXPECT_EQ(source.Rest(), "");
  }
}

TEST(ReplyReceiver, NoDataReplyNeedsThirtyFourBytes) {
  for (size_t capacity : {size_t{33}, size_t{34}}) {
    std::vector<char> storage(capacity + 1, '\x55');
    ReplyBuffer reply{storage.data(), capacity};
    reply.too_long = true;
    EXPECT_EQ(connection::PutNoDataReply(reply), capacity == 34) << capacity;
    EXPECT_EQ(std::string(reply.data, reply.length), capacity == 34 ? kNoData : "") << capacity;
    EXPECT_FALSE(reply.too_long);
    EXPECT_EQ(storage[capacity], '\x55');
    EXPECT_EQ(connection::HoldsNoData(reply.data), capacity == 34);
  }
}

}  // namespace
