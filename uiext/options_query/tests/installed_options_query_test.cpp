/*
 * Drives QueryInstalledOptions through FakeQueryWorld, which keeps the devmode values, queue and
 * replies in public fields and logs each outside call in order. Each test changes a field, runs
 * the query, and compares the result, the stored options and the exact call log; `cursor_depth`
 * must end at zero. By default automatic configuration is on and the port resolves to TCP/IP with
 * bidi set, so the spooler channel is used.
 */
#include "installed_options_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace options_query;
using Calls = std::vector<std::string>;

// Base 0x01 plus tray 2 (0x04) and duplex (0x80) gives 0x85; the next reply reports only duplex,
// giving 0x81.
const char kConfig85[] = "@PJL INFO CONFIG\r\nTRAY2=INSTALLED\r\nDUPLEX=INSTALLED\r\n\f";
const char kConfig81[] = "@PJL INFO CONFIG\r\nDUPLEX=INSTALLED\r\n\f";
// Its content is not parsed; the query only needs it to be non-empty before asking for CONFIG.
const char kDstatus[] = "@PJL INFO DSTATUS\r\nCODE=10001\r\n\f";

// A page's settings, a queue and a printer that answers through the spooler
// or over TCP, with a log of the calls that reach the outside.
class FakeQueryWorld : public QueryWorld {
 public:
  uint32_t other = kAutoConfiguration;
  uint32_t installed = 0x01;
  uint32_t default_installed = 0x01;
  std::optional<QueueDescription> queue = QueueDescription{"IP_10.0.0.5", kAttributeEnableBidi};
  connection::PortKind resolved = connection::kPortTcpip;
  bool full_access = true;
  bool use_access = true;
  bool writes_fail = false;
  // Replies are keyed by request string; erasing one makes ReadReply fail for that request.
  std::map<std::string, std::string> replies{{kDstatusRequest, kDstatus}, {kConfigRequest, kConfig85}};
  std::string tcp_reply = kConfig85;
  bool answer_ok = true;
  int cursor_depth = 0;
  Calls calls;

  uint32_t OtherSettings() override { return other; }
  void SetOtherSettings(uint32_t value) override { other = value; }
  uint32_t InstalledOptions() override { return installed; }
  void StoreInstalledOptions(uint32_t value) override { installed = value; }
  void ResetToDefaults() override {
    calls.push_back("reset");
    // Clearing `other` lets a test see whether the query sets automatic configuration again after
    // a reset.
    other = 0;
    installed = default_installed;
  }
  std::optional<QueueDescription> Queue() override { return queue; }
  connection::PortKind ResolvePort(const std::string& port) override {
    calls.push_back("resolve " + port);
    return resolved;
  }
  void ShowWaitCursor() override { ++cursor_depth; }
  void RestoreCursor() override { --cursor_depth; }
  bool TcpExchange(const char* request, std::string* reply) override {
    calls.push_back(std::string("tcp ") + request);
    *reply = tcp_reply;
    // An empty TCP reply makes the exchange fail.
    return !tcp_reply.empty();
  }
  bool OpenQueue(bool full) override {
    calls.push_back(full ? "open full" : "open use");
    return full ? full_access : use_access;
  }
  bool WriteRequest(const char* name) override {
    calls.push_back(std::string("write ") + name);
    return !writes_fail;
  }
  bool ReadReply(const char* name, std::string* reply) override {
    calls.push_back(std::string("read ") + name);
    auto it = replies.find(name);
    if (it == replies.end()) return false;
    *reply = it->second;
    return true;
  }
  void CloseQueue() override { calls.push_back("close"); }
  bool AskBeforeReset() override {
    calls.push_back("ask");
    return answer_ok;
  }
  void RefreshOptionLists() override { calls.push_back("refresh"); }
};

const std::string kWriteDstatus = std::string("write ") + kDstatusRequest;
const std::string kReadDstatus = std::string("read ") + kDstatusRequest;
const std::string kWriteConfig = std::string("write ") + kConfigRequest;
const std::string kReadConfig = std::string("read ") + kConfigRequest;

TEST(InstalledOptionsQueryRun, SpoolerChannelAsksDstatusThenConfig) {
  FakeQueryWorld w;
  const QueryResult r = QueryInstalledOptions(w);
  EXPECT_TRUE(r.done);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(w.installed, 0x85u);
  EXPECT_EQ(w.calls, (Calls{"resolve IP_10.0.0.5", "open full", kWriteDstatus, kReadDstatus, kWriteConfig,
                            kReadConfig, "close", "refresh"}));
  EXPECT_EQ(w.cursor_depth, 0);
}

TEST(InstalledOptionsQueryRun, UseOnlyAccessReadsWithoutWriting) {
  FakeQueryWorld w;
  w.full_access = false;
  EXPECT_TRUE(QueryInstalledOptions(w).changed);
  // After the full open fails, the use-only open succeeds and neither request is written.
  EXPECT_EQ(w.calls, (Calls{"resolve IP_10.0.0.5", "open full", "open use", kReadDstatus, kReadConfig, "close",
                            "refresh"}));
}

TEST(InstalledOptionsQueryRun, FailuresLeaveTheSettingsAndRestoreTheCursor) {
  const struct {
    const char* why;
    void (*setup)(FakeQueryWorld&);
    Calls tail;  // the calls after resolving the port
  } cases[] = {
      {"the queue cannot be opened", [](FakeQueryWorld& w) { w.full_access = w.use_access = false; },
       {"open full", "open use"}},
      {"the request cannot be written", [](FakeQueryWorld& w) { w.writes_fail = true; },
       {"open full", kWriteDstatus, "close"}},
      {"no DSTATUS reply: CONFIG is never asked", [](FakeQueryWorld& w) { w.replies.erase(kDstatusRequest); },
       {"open full", kWriteDstatus, kReadDstatus, "close"}},
      {"an empty DSTATUS reply", [](FakeQueryWorld& w) { w.replies[kDstatusRequest] = ""; },
       {"open full", kWriteDstatus, kReadDstatus, "close"}},
      {"a CONFIG reply without its end",
       [](FakeQueryWorld& w) { w.replies[kConfigRequest] = "@PJL INFO CONFIG\r\nTRAY2=INSTALLED"; },
       {"open full", kWriteDstatus, kReadDstatus, kWriteConfig, kReadConfig, "close"}},
      {"the form feed beyond the 1023 bytes kept",
       [](FakeQueryWorld& w) {
         // The header and tray text take 33 bytes, so the form feed sits at index 1043, past the
         // 1023 bytes kept, and the cut reply has no end.
         w.replies[kConfigRequest] = "@PJL INFO CONFIG\r\nTRAY2=INSTALLED" + std::string(1010, ' ') + "\f";
       },
       {"open full", kWriteDstatus, kReadDstatus, kWriteConfig, kReadConfig, "close"}},
  };
  for (const auto& c : cases) {
    FakeQueryWorld w;
    c.setup(w);
    Calls expected{"resolve IP_10.0.0.5"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    const QueryResult r = QueryInstalledOptions(w);
    EXPECT_FALSE(r.done) << c.why;
    EXPECT_FALSE(r.changed) << c.why;
    // Every failure leaves the stored options at their starting value.
    EXPECT_EQ(w.installed, 0x01u) << c.why;
    EXPECT_EQ(w.calls, expected) << c.why;
    EXPECT_EQ(w.cursor_depth, 0) << c.why;
  }
}

TEST(InstalledOptionsQueryRun, ChannelChoiceReachesTheWorld) {
  {  // automatic configuration off: nothing is asked, nothing had to be done
    FakeQueryWorld w;
    w.other = 0;
    const QueryResult r = QueryInstalledOptions(w);
    EXPECT_TRUE(r.done);
    EXPECT_TRUE(w.calls.empty());
  }
  {  // a USB queue without bidi is never asked, nor resolved
    FakeQueryWorld w;
    // "USB001" is classified as USB without ResolvePort, and with attributes 0 there is no
    // channel.
    w.queue = QueueDescription{"USB001", 0};
    EXPECT_FALSE(QueryInstalledOptions(w).done);
    EXPECT_TRUE(w.calls.empty());
  }
  {  // an IPP port goes over TCP, with the first port of a pooled queue
    FakeQueryWorld w;
    // Only the part before the comma is resolved, and the IPP kind picks TCP even with attributes
    // 0.
    w.queue = QueueDescription{"http://127.0.0.7/ipp,LPT1:", 0};
    w.resolved = connection::kPortIpp;
    EXPECT_TRUE(QueryInstalledOptions(w).changed);
    EXPECT_EQ(w.calls, (Calls{"resolve http://127.0.0.7/ipp", std::string("tcp ") + kConfigRequest, "refresh"}));
  }
  {  // no queue information
    FakeQueryWorld w;
    w.queue.reset();
    EXPECT_FALSE(QueryInstalledOptions(w).done);
  }
}

TEST(InstalledOptionsQueryRun, ARemovedOptionIsAskedAbout) {
  {  // Cancel keeps 0x85
    FakeQueryWorld w;
    // The reply drops tray 2 from 0x85, so the user is asked; Cancel returns done and unchanged,
    // and no call follows the question.
    w.installed = 0x85;
    w.tcp_reply = kConfig81;
    w.resolved = connection::kPortIpp;
    w.answer_ok = false;
    const QueryResult r = QueryInstalledOptions(w);
    EXPECT_TRUE(r.done);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(w.installed, 0x85u);
    EXPECT_EQ(w.calls.back(), "ask");
  }
  {  // OK resets to defaults, keeps automatic configuration on, stores 0x81
    FakeQueryWorld w;
    // Bit 0x10 is not one the reply speaks for. Without the reset the merge would keep it and give
    // 0x91, so 0x81 shows the merge ran against the defaults.
    w.installed = 0x85 | 0x10;
    w.default_installed = 0x01;
    w.tcp_reply = kConfig81;
    w.resolved = connection::kPortIpp;
    const QueryResult r = QueryInstalledOptions(w);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(w.installed, 0x81u);
    EXPECT_EQ(w.other, kAutoConfiguration);
    EXPECT_EQ(w.calls, (Calls{"resolve IP_10.0.0.5", std::string("tcp ") + kConfigRequest, "ask", "reset",
                              "refresh"}));
  }
  {  // an added duplex unit is stored without asking
    FakeQueryWorld w;
    // From 0x01 the reply only adds duplex, so nothing is removed and no question is asked.
    w.tcp_reply = kConfig81;
    w.resolved = connection::kPortIpp;
    EXPECT_TRUE(QueryInstalledOptions(w).changed);
    EXPECT_EQ(w.installed, 0x81u);
    EXPECT_EQ(std::count(w.calls.begin(), w.calls.end(), "ask"), 0);
  }
}

}  // namespace
