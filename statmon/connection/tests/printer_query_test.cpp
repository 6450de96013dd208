// QueryPrinter over both channels: TCP to the printer stand-in, and the
// spooler channel through the port-monitor stand-in relaying to it.
#include "printer_query.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "port_monitor_standin.h"
#include "printer_standin.h"
#include "private_network.h"
#include "request.h"

namespace {

using connection::QueryTarget;
using connection::ReplyBuffer;
using standin::Fault;

// The printer object listens on this loopback address. UseTcp points both the channel and the port
// monitor object at it.
constexpr char kPrinterAddress[] = "127.0.0.2";
const std::string kUel = "\x1B%-12345X";
// The printer is expected to receive each command in this framing. For example, "@PJL INFO ID"
// becomes kUel + "@PJL INFO ID\r\n" + kUel.
std::string Frame(const std::string& command) { return kUel + command + "\r\n" + kUel; }

class Query : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(library_.started());
    printer_ = std::make_unique<standin::PrinterStandin>(kPrinterAddress);
    ASSERT_TRUE(printer_->Start());
    target_.channel = &channel_;
    target_.profile = connection::MonitorProfile(connection::OsFamily::kNt, false);
    // Short waits keep the failing cases quick. QueryCeiling's 200 ms case relies on the exchange
    // waiting longer than that.
    target_.profile.timing.reply_wait_ms = 250;
    target_.profile.timing.read_wait_ms = 250;
    target_.profile.timing.retry_wait_ms = 20;
    target_.profile.timing.port_change_wait_ms = 10;
    // The count of port changes is checked in APortChangeEndsTheCycle, which expects exactly one.
    target_.on_port_changed = [this] { ++port_changes_; };
  }
  // Disconnecting repeats until refcount reaches zero, so a test that leaves several references
  // still leaves no connection open. The printer is stopped only if SetUp got far enough to create
  // it.
  void TearDown() override {
    while (channel_.refcount > 0) connection::DisconnectChannel(channel_);
    if (printer_) printer_->Stop();
  }

  // The queue "IP_127.0.0.2" on a Standard TCP/IP port, connected.
  void UseTcp(const std::string& queue_port = "IP_127.0.0.2") {
    monitor_ = std::make_unique<standin::PortMonitorStandin>(queue_port, kPrinterAddress);
    target_.spooler = monitor_.get();
    channel_.kind = connection::kPortTcpip;
    // The address is filled in directly instead of through ResolvePortAddress, so resolved is set
    // by hand. NoDataReplyPassesTheBounds clears it again.
    channel_.resolved = true;
    channel_.port_name = queue_port;
    channel_.address.sin_family = AF_INET;
    channel_.address.sin_addr.s_addr = inet_addr(kPrinterAddress);
    // An ASSERT inside this void helper ends only the helper, not the calling test.
    ASSERT_TRUE(connection::ConnectChannel(channel_));
  }

  // A queue on a local port: requests go through the port monitor.
  void UseSpooler(const std::string& queue_port = "USB001") {
    monitor_ = std::make_unique<standin::PortMonitorStandin>(queue_port, kPrinterAddress);
    monitor_->SetReplyTimeout(1500);
    target_.spooler = monitor_.get();
    // No address is set and no connection is made. The kind comes from the port name, e.g.
    // "USB001" gives kPortUsb and "LPT1:" gives kPortLpt.
    channel_.kind = connection::ClassifyLocalPort(queue_port);
    channel_.port_name = queue_port;
  }

  // One query; the reply text, or "FAILED".
  std::string Ask(const std::string& request, uint32_t delay_ms = 0,
                  size_t capacity = connection::kReplyBufferSize) {
    // The extra last byte is a guard filled with 0x55. It must survive the query, which shows
    // nothing was written past the capacity.
    buffer_.assign(capacity + 1, '\x55');
    reply_ = ReplyBuffer{buffer_.data(), capacity};
    // A capacity of 0 passes no buffer at all, which is how a query that needs no reply is made.
    if (!connection::QueryPrinter(target_, request, capacity ? &reply_ : nullptr, delay_ms)) {
      return "FAILED";
    }
    EXPECT_EQ(buffer_[capacity], '\x55');
    return std::string(buffer_.data(), reply_.length);
  }

  connection::SocketLibrary library_;
  std::unique_ptr<standin::PrinterStandin> printer_;
  std::unique_ptr<standin::PortMonitorStandin> monitor_;
  connection::PrinterChannel channel_;
  QueryTarget target_;
  std::vector<char> buffer_;
  ReplyBuffer reply_{nullptr, 0};
  int port_changes_ = 0;
};

TEST_F(Query, ReplyLengthBoundsOverTcp) {
  UseTcp();
  const struct {
    size_t length;
    bool ok;
  } cases[] = {{11, false}, {12, true}, {1284, true}, {1285, false}, {1500, false}};
  for (const auto& c : cases) {
    printer_->Fail(Fault::kLength, 1, 0, c.length);
    const std::string reply = Ask("#GET#\n@PJL INFO STATUS");
    EXPECT_EQ(reply != "FAILED", c.ok) << c.length;
    if (c.ok) {
      EXPECT_EQ(reply.size(), c.length);
      // A valid reply is NUL-terminated just past its last byte.
      EXPECT_EQ(buffer_[c.length], '\0');
    }
  }
  // "#SET#" and queries without a buffer need no reply.
  EXPECT_EQ(Ask("#SET#\n@PJL USTATUS DEVICE=ON"), "");
  EXPECT_EQ(Ask("#SET#\n@PJL USTATUS JOB=ON", 0, 0), "");
  // Silence is no reply.
  printer_->Fail(Fault::kSilent);
  // A silent printer fails a GET query even though a SET needs no reply.
  EXPECT_EQ(Ask("#GET#\n@PJL INFO STATUS"), "FAILED");
}

TEST_F(Query, NoDataReplyPassesTheBounds) {
  UseTcp();
  channel_.resolved = false;
  // With resolved cleared, the query succeeds with the no-data reply, whose length passes the same
  // bounds.
  EXPECT_EQ(Ask("#GET#\n@PJL INFO DSTATUS"), connection::kNoDataReply);
}

TEST_F(Query, QueryCeiling) {
  UseTcp();
  target_.profile.timing.query_ceiling_ms = 5000;
  EXPECT_NE(Ask("#GET#\n@PJL INFO ID"), "FAILED");
  // The exchange itself waits longer than this ceiling.
  target_.profile.timing.query_ceiling_ms = 200;
  EXPECT_EQ(Ask("#GET#\n@PJL INFO ID"), "FAILED");
  // The delay before the exchange does not count.
  target_.profile.timing.query_ceiling_ms = 1000;
  // The 1200 ms delay alone is longer than the 1000 ms ceiling, yet the query succeeds.
  EXPECT_NE(Ask("#GET#\n@PJL INFO ID", 1200), "FAILED");
}

TEST_F(Query, NeedsAnOpenQueueOrAnAddressAndAParser) {
  UseTcp();
  // Without an open queue the query fails even though the channel is connected. address_mode lets
  // it go through, and a missing parser fails it again.
  target_.spooler = nullptr;
  EXPECT_EQ(Ask("#GET#\n@PJL INFO ID"), "FAILED");
  target_.address_mode = true;
  EXPECT_NE(Ask("#GET#\n@PJL INFO ID"), "FAILED");
  target_.parser_exists = [] { return false; };
  EXPECT_EQ(Ask("#GET#\n@PJL INFO ID"), "FAILED");
}

TEST_F(Query, APortChangeEndsTheCycle) {
  // The whole pooled list is compared, without regard to case. Only a different list counts as a
  // port change: it calls on_port_changed once and fails the query.
  UseTcp("IP_127.0.0.2,IP_127.0.0.9");
  EXPECT_NE(Ask("#GET#\n@PJL INFO ID"), "FAILED") << "a pooled port is compared whole";
  monitor_->SetQueuePort("ip_127.0.0.2,IP_127.0.0.9");
  EXPECT_NE(Ask("#GET#\n@PJL INFO ID"), "FAILED") << "in any case";
  EXPECT_EQ(port_changes_, 0);
  monitor_->SetQueuePort("IP_127.0.0.2");
  EXPECT_EQ(Ask("#GET#\n@PJL INFO ID"), "FAILED");
  EXPECT_EQ(port_changes_, 1);
}

TEST_F(Query, SpoolerChannelThroughThePortMonitor) {
  UseSpooler();
  EXPECT_EQ(Ask("#SET#\n@PJL USTATUS DEVICE=ON"), "");
  EXPECT_EQ(Ask("#GET#\n@PJL INFO ID"), "@PJL INFO ID\r\n\"tintora 7110DN\"\r\n\f");
  // Waiting for both frames before changing the printer's state makes sure the unsolicited message
  // comes after DEVICE=ON was enabled. The sleep gives the printer time to send it before READ.
  ASSERT_TRUE(printer_->WaitForFrames(2));
  printer_->Update([](standin::PrinterState& s) { s.code = 10023; });
  Sleep(200);
  const std::string unsolicited = Ask("READ");
  EXPECT_EQ(unsolicited.substr(0, 31), "@PJL USTATUS DEVICE\r\nCODE=10023");
  EXPECT_EQ(Ask("READ"), "FAILED") << "nothing unsolicited left: an empty reply is no reply";

  EXPECT_EQ(monitor_->Written(),
            (std::vector<std::string>{"#SET#\n@PJL USTATUS DEVICE=ON", "#GET#\n@PJL INFO ID", "READ",
                                      "READ"}));
  // Every request written to the monitor was also read back, in the same order. The READ requests
  // reach no printer frame.
  EXPECT_EQ(monitor_->Read(), monitor_->Written());
  const auto frames = printer_->Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].bytes, Frame("@PJL USTATUS DEVICE=ON"));
  EXPECT_EQ(frames[1].bytes, Frame("@PJL INFO ID"));
}

TEST_F(Query, SpoolerChannelFailures) {
  UseSpooler("LPT1:");
  // A reply larger than the buffer is not read.
  printer_->Fail(Fault::kLength, 1, 0, 1285);
  EXPECT_EQ(Ask("#GET#\n@PJL INFO STATUS"), "FAILED");
  printer_->Fail(Fault::kLength, 1, 0, 11);
  EXPECT_EQ(Ask("#GET#\n@PJL INFO STATUS"), "FAILED");
  // The monitor reads even when the write failed.
  monitor_->FailWrites(true);
  // A failed write does not fail the query, because the monitor still reads the reply.
  EXPECT_NE(Ask("#GET#\n@PJL INFO STATUS"), "FAILED");
  monitor_->FailWrites(false);
  monitor_->FailReads(true);
  EXPECT_EQ(Ask("#GET#\n@PJL INFO STATUS"), "FAILED");
  monitor_->FailReads(false);
  // On the 9x family nothing is written: the port monitor sends on the read.
  target_.profile.resolution.os_family = connection::OsFamily::kWin9x;
  const size_t written = monitor_->Written().size();
  EXPECT_NE(Ask("#GET#\n@PJL INFO ID"), "FAILED");
  EXPECT_EQ(monitor_->Written().size(), written);
}

TEST_F(Query, CenterSpoolerRequestsNeedTheWriteAndAReply) {
  UseSpooler();
  const auto center = connection::CenterProfile(connection::OsFamily::kNt, 1000);
  std::vector<char> data(2048);
  ReplyBuffer reply{data.data(), data.size()};
  // Called directly with the center's profile, SpoolerExchange fails on a failed write or an empty
  // reply. QueryPrinter tolerates the failed write.
  EXPECT_TRUE(connection::SpoolerExchange(*monitor_, "#GET#\n@PJL INFO DSTATUS", reply, center));
  EXPECT_EQ(std::string(reply.data, 17), "@PJL INFO DSTATUS");
  // The reply is NUL-terminated at its length, inside the 2048-byte buffer.
  EXPECT_EQ(reply.data[reply.length], '\0');
  monitor_->FailWrites(true);
  EXPECT_FALSE(connection::SpoolerExchange(*monitor_, "#GET#\n@PJL INFO DSTATUS", reply, center));
  monitor_->FailWrites(false);
  EXPECT_FALSE(connection::SpoolerExchange(*monitor_, "READ", reply, center)) << "empty reply";
  // A queue opened for use only: the request is read, never written.
  monitor_->SetCanWrite(false);
  const size_t written = monitor_->Written().size();
  EXPECT_TRUE(connection::SpoolerExchange(*monitor_, "#GET#\n@PJL INFO CONFIG", reply, center));
  EXPECT_EQ(monitor_->Written().size(), written);
}

// A query and the handling of its reply are one step: another thread's
// query waits for both.
TEST_F(Query, QueryAndItsHandlingDoNotOverlapAnotherQuery) {
  UseTcp();
  std::mutex log_mutex;
  std::vector<std::string> log;
  auto note = [&](const std::string& event) {
    std::lock_guard<std::mutex> hold(log_mutex);
    log.push_back(event);
  };
  std::atomic<bool> handling{false};
  std::thread first([&] {
    std::vector<char> data(connection::kReplyBufferSize);
    ReplyBuffer reply{data.data(), data.size()};
    connection::QueryAndHandle(target_, "#GET#\n@PJL INFO ID", &reply, 0, [&](bool ok) {
      handling = true;
      note(ok ? "first handled" : "first failed");
      Sleep(400);
      note("first done");
    });
  });
  while (!handling) Sleep(1);
  std::vector<char> data(connection::kReplyBufferSize);
  ReplyBuffer reply{data.data(), data.size()};
  const bool ok = connection::QueryPrinter(target_, "#GET#\n@PJL INFO PAGECOUNT", &reply, 0);
  note("second queried");
  first.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(log, (std::vector<std::string>{"first handled", "first done", "second queried"}));
}

}  // namespace
