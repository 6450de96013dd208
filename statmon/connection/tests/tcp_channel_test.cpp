// The TCP channel on the wire, against the printer stand-in on a loopback
// address: the exact bytes of every frame, reconnection, the no-data reply,
// reply bounds and the three programs' exchange styles.
#include "tcp_channel.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connection_profile.h"
#include "printer_standin.h"
#include "private_network.h"
#include "request.h"

namespace {

using connection::ConnectionProfile;
using connection::PrinterChannel;
using connection::ReplyBuffer;
using standin::Fault;
using standin::PrinterStandin;

constexpr char kPrinterAddress[] = "127.0.0.2";
const std::string kUel = "\x1B%-12345X";

std::string Frame(const std::string& command) { return kUel + command + "\r\n" + kUel; }

// The waits of the real profiles, shortened so that a test takes a moment.
connection::ExchangeTiming FastTiming() {
  connection::ExchangeTiming timing;
  timing.retry_wait_ms = 20;
  timing.reply_wait_ms = 250;
  timing.read_wait_ms = 250;
  timing.round_wait_ms = 50;
  timing.rounds = 20;
  timing.reply_timeout_ms = 1000;
  return timing;
}

class TcpChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(library_.started());
    printer_ = std::make_unique<PrinterStandin>(kPrinterAddress);
    ASSERT_TRUE(printer_->Start());
    channel_.kind = connection::kPortTcpip;
    channel_.resolved = true;
    channel_.address.sin_family = AF_INET;
    channel_.address.sin_addr.s_addr = inet_addr(kPrinterAddress);
    profile_ = connection::MonitorProfile(connection::OsFamily::kNt, false);
    profile_.timing = FastTiming();
  }
  void TearDown() override {
    while (channel_.refcount > 0) connection::DisconnectChannel(channel_);
    connection::DisconnectChannel(channel_);
    if (printer_) printer_->Stop();
  }

  // One exchange; the reply text, or "FAILED".
  std::string Exchange(const std::string& request, size_t capacity = connection::kReplyBufferSize) {
    buffer_.assign(capacity + 1, '\x55');
    reply_ = ReplyBuffer{buffer_.data(), capacity};
    if (!connection::TcpExchange(channel_, request, reply_, profile_)) return "FAILED";
    EXPECT_EQ(buffer_[reply_.length], '\0') << "replies are terminated";
    EXPECT_EQ(buffer_[capacity], '\x55') << "nothing lands past the buffer";
    return std::string(buffer_.data(), reply_.length);
  }

  std::vector<std::string> FrameBytes() {
    std::vector<std::string> bytes;
    for (const auto& frame : printer_->Frames()) bytes.push_back(frame.bytes);
    return bytes;
  }

  std::vector<int> FrameConnections() {
    std::vector<int> numbers;
    for (const auto& frame : printer_->Frames()) numbers.push_back(frame.connection);
    return numbers;
  }

  connection::SocketLibrary library_;
  std::unique_ptr<PrinterStandin> printer_;
  PrinterChannel channel_;
  ConnectionProfile profile_;
  std::vector<char> buffer_;
  ReplyBuffer reply_{nullptr, 0};
};

TEST_F(TcpChannel, SendsExactFramesAndReadsReplies) {
  ASSERT_TRUE(connection::ConnectChannel(channel_));
  EXPECT_EQ(Exchange("#SET#\n@PJL USTATUS DEVICE=ON"), "");
  EXPECT_EQ(Exchange("#GET#\n@PJL INFO ID"), "@PJL INFO ID\r\n\"tintora 7110DN\"\r\n\f");
  EXPECT_EQ(Exchange("#GET#\n@PJL INFO STATUS"),
            "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"Ready\"\r\nONLINE=TRUE\r\n\f");
  EXPECT_EQ(Exchange("#SET#\n@PJL USTATUSOFF"), "");
  // Requests that are not GET or SET send nothing and succeed.
  EXPECT_EQ(Exchange("@PJL INFO ID"), "");
  EXPECT_EQ(Exchange("X#GET#\n@PJL INFO ID"), "");
  ASSERT_TRUE(printer_->WaitForFrames(4));
  EXPECT_EQ(FrameBytes(),
            (std::vector<std::string>{Frame("@PJL USTATUS DEVICE=ON"), Frame("@PJL INFO ID"),
                                      Frame("@PJL INFO STATUS"), Frame("@PJL USTATUSOFF")}));
  EXPECT_EQ(FrameConnections(), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(printer_->ConnectionsAccepted(), 1);
}

TEST_F(TcpChannel, RequestsThatDoNotFitAreRefusedUnsent) {
  ASSERT_TRUE(connection::ConnectChannel(channel_));
  // 236 command bytes make a 256-byte frame; one more does not fit.
  const std::string fits = "@PJL ECHO " + std::string(226, 'x');
  EXPECT_EQ(Exchange("#SET#\n" + fits), "");
  EXPECT_EQ(Exchange("#SET#\n" + fits + "x"), "FAILED");
  // A request name longer than 255 characters is refused, not cut.
  EXPECT_EQ(Exchange("#SET#\n@PJL ECHO " + std::string(250, 'y')), "FAILED");
  Sleep(300);
  EXPECT_EQ(FrameBytes(), std::vector<std::string>{Frame(fits)});
}

TEST_F(TcpChannel, WithoutAConnectionGetAnswersNoData) {
  channel_.resolved = false;
  EXPECT_FALSE(connection::ConnectChannel(channel_));
  EXPECT_EQ(Exchange("#GET#\n@PJL INFO DSTATUS", 34), connection::kNoDataReply);
  EXPECT_EQ(reply_.length, 32u);
  EXPECT_EQ(Exchange("#GET#\n@PJL INFO DSTATUS", 33), "FAILED");
  EXPECT_EQ(Exchange("#SET#\n@PJL USTATUS DEVICE=ON"), "");
  EXPECT_EQ(Exchange("READ"), "");
  Sleep(100);
  EXPECT_EQ(printer_->ConnectionsAccepted(), 0);
}

TEST_F(TcpChannel, ReconnectsOnceAfterAResetAndSendsTheFrameAgain) {
  ASSERT_TRUE(connection::ConnectChannel(channel_));
  ASSERT_TRUE(connection::ConnectChannel(channel_));  // a dialog holds it too
  ASSERT_EQ(Exchange("#GET#\n@PJL INFO ID").substr(0, 12), "@PJL INFO ID");
  printer_->Fail(Fault::kReset);
  EXPECT_EQ(Exchange("#SET#\n@PJL USTATUS JOB=ON"), "");  // reset when it arrives
  ASSERT_TRUE(printer_->WaitForOpenConnections(0));

  EXPECT_EQ(Exchange("#GET#\n@PJL INFO PAGECOUNT"), "@PJL INFO PAGECOUNT\r\nPAGECOUNT=1234\r\n\f");
  EXPECT_FALSE(channel_.eof);
  EXPECT_EQ(channel_.refcount, 2u) << "the references survive the reconnection";
  EXPECT_EQ(FrameBytes(), (std::vector<std::string>{Frame("@PJL INFO ID"),
                                                    Frame("@PJL USTATUS JOB=ON"),
                                                    Frame("@PJL INFO PAGECOUNT")}));
  EXPECT_EQ(FrameConnections(), (std::vector<int>{1, 1, 2}));
}

TEST_F(TcpChannel, AClosedConnectionSetsEofUntilTheNextConnect) {
  ASSERT_TRUE(connection::ConnectChannel(channel_));
  printer_->Fail(Fault::kClose);
  EXPECT_EQ(Exchange("#SET#\n@PJL USTATUS PAGE=ON"), "");
  ASSERT_TRUE(printer_->WaitForOpenConnections(0));
  EXPECT_EQ(Exchange("READ"), "FAILED");
  EXPECT_TRUE(channel_.eof);

  // The next cycle starts with the count at 0 and connects afresh.
  while (channel_.refcount > 0) connection::DisconnectChannel(channel_);
  ASSERT_TRUE(connection::ConnectChannel(channel_));
  EXPECT_FALSE(channel_.eof);
  EXPECT_EQ(Exchange("#GET#\n@PJL INFO ID").substr(0, 12), "@PJL INFO ID");
}

TEST_F(TcpChannel, RefusedConnectionLeavesTheChannelClosed) {
  printer_->RefuseConnections(true);
  EXPECT_FALSE(connection::ConnectChannel(channel_));
  EXPECT_EQ(channel_.refcount, 0u);
  EXPECT_EQ(channel_.socket, INVALID_SOCKET);
  printer_->RefuseConnections(false);
  EXPECT_TRUE(connection::ConnectChannel(channel_));
}

TEST_F(TcpChannel, ReferenceCountedOpenAndClose) {
  ASSERT_TRUE(connection::ConnectChannel(channel_));
  ASSERT_TRUE(connection::ConnectChannel(channel_));
  EXPECT_EQ(channel_.refcount, 2u);
  ASSERT_TRUE(printer_->WaitForOpenConnections(1));
  EXPECT_TRUE(connection::DisconnectChannel(channel_));
  EXPECT_NE(channel_.socket, INVALID_SOCKET);
  EXPECT_TRUE(connection::DisconnectChannel(channel_));
  EXPECT_EQ(channel_.socket, INVALID_SOCKET);
  EXPECT_TRUE(printer_->WaitForOpenConnections(0));
  EXPECT_EQ(printer_->ConnectionsAccepted(), 1);
}

TEST_F(TcpChannel, ReplyShapes) {
  ASSERT_TRUE(connection::ConnectChannel(channel_));
  const std::string page_count = "@PJL INFO PAGECOUNT\r\nPAGECOUNT=1234\r\n\f";

  // Silence is an empty reply, not a failure; a late reply is read later.
  printer_->Fail(Fault::kLate, 1, 600);
  EXPECT_EQ(Exchange("#GET#\n@PJL INFO PAGECOUNT"), "");
  Sleep(600);
  EXPECT_EQ(Exchange("READ"), page_count);

  printer_->Fail(Fault::kSilent);
  EXPECT_EQ(Exchange("#GET#\n@PJL INFO PAGECOUNT"), "");

  // Without a form feed the receive waits for more, then takes what came.
  printer_->Fail(Fault::kNoFormFeed);
  EXPECT_EQ(Exchange("#GET#\n@PJL INFO PAGECOUNT"), page_count.substr(0, page_count.size() - 1));

  printer_->Fail(Fault::kNoData);
  EXPECT_EQ(Exchange("#GET#\n@PJL INFO PAGECOUNT"), "@PJL INFO PAGECOUNT\r\nCODE=999999\r\n\f");

  // The buffer keeps room for its terminator: 1284 bytes fit in 1285.
  printer_->Fail(Fault::kLength, 1, 0, 1284);
  EXPECT_EQ(Exchange("#GET#\n@PJL INFO PAGECOUNT").size(), 1284u);
  EXPECT_FALSE(reply_.too_long);

  // One more byte does not: the reply is flagged and its rest discarded,
  // so the next reply is read cleanly.
  printer_->Fail(Fault::kLength, 1, 0, 1285);
  EXPECT_EQ(Exchange("#GET#\n@PJL INFO PAGECOUNT").size(), 1284u);
  EXPECT_TRUE(reply_.too_long);
  EXPECT_EQ(Exchange("#GET#\n@PJL INFO PAGECOUNT"), page_count);
}

// A printer that answers with text that never ends in a form feed: the reply
// is too long, no end of it can be found, and the held connection is
// dropped; the next query of the cycle connects afresh and is answered.
TEST_F(TcpChannel, EndlessReplyWithoutFormFeedDropsTheHeldConnection) {
  ASSERT_TRUE(connection::ConnectChannel(channel_));
  printer_->Fail(Fault::kFlood);
  EXPECT_EQ(Exchange("#GET#\n@PJL INFO STATUS").size(), connection::kMaxReplyLength);
  EXPECT_TRUE(reply_.too_long);
  EXPECT_TRUE(channel_.eof);
  EXPECT_TRUE(printer_->WaitForOpenConnections(0));

  for (int query = 0; query < 2; ++query) {
    EXPECT_EQ(Exchange("#GET#\n@PJL INFO PAGECOUNT").substr(0, 40),
              "@PJL INFO PAGECOUNT\r\nPAGECOUNT=1234\r\n\f");
    EXPECT_FALSE(reply_.too_long);
  }
  EXPECT_FALSE(channel_.eof);
  EXPECT_EQ(channel_.refcount, 1u);
  EXPECT_EQ(FrameConnections(), (std::vector<int>{1, 2, 2}));
}

TEST_F(TcpChannel, UnsolicitedStatusIsReadWithRead) {
  ASSERT_TRUE(connection::ConnectChannel(channel_));
  EXPECT_EQ(Exchange("#SET#\n@PJL USTATUS DEVICE=ON"), "");
  ASSERT_TRUE(printer_->WaitForFrames(1));
  printer_->Update([](standin::PrinterState& s) {
    s.code = 40010;
    s.display = "Paper out";
    s.online = false;
  });
  EXPECT_EQ(Exchange("READ"),
            "@PJL USTATUS DEVICE\r\nCODE=40010\r\nDISPLAY=\"Paper out\"\r\nONLINE=FALSE\r\n\f");
  EXPECT_EQ(Exchange("READ"), "") << "nothing more was sent";
}

// A peer that takes nothing: sending fills the socket buffers, the retries
// run out, and what went out in part is a failure.
TEST_F(TcpChannel, PartOfAFrameSentIsAFailure) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(connection::kRawPrintPort);
  address.sin_addr.s_addr = inet_addr("127.0.0.3");
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  channel_.address = address;
  ASSERT_TRUE(connection::ConnectChannel(channel_));
  SOCKET peer = accept(listener, nullptr, nullptr);

  const std::vector<char> huge(64 << 20, 'x');
  size_t sent = 0;
  profile_.timing.max_waits = 2;
  EXPECT_FALSE(connection::SendAll(channel_, huge.data(), huge.size(), &sent, profile_.timing));
  EXPECT_GT(sent, 0u);
  EXPECT_LT(sent, huge.size());
  EXPECT_EQ(channel_.last_error, WSAEWOULDBLOCK);
  EXPECT_FALSE(channel_.eof);
  closesocket(peer);
  closesocket(listener);
}

class OtherPrograms : public TcpChannel {};

TEST_F(OtherPrograms, CenterOpensAConnectionPerQueryAndTakesTheFirstChunk) {
  profile_ = connection::CenterProfile(connection::OsFamily::kNt, 800);
  const connection::ExchangeTiming fast = FastTiming();
  profile_.timing.reply_wait_ms = fast.reply_wait_ms;
  EXPECT_EQ(Exchange("#GET#\n@PJL INFO DSTATUS").substr(0, 31), "@PJL INFO DSTATUS\r\nCODE=10001\r\n");
  // A reply within the query timeout is waited for.
  printer_->Fail(Fault::kLate, 1, 500);
  EXPECT_EQ(Exchange("#GET#\n@PJL INFO PAGECOUNT"), "@PJL INFO PAGECOUNT\r\nPAGECOUNT=1234\r\n\f");
  // One beyond it fails.
  printer_->Fail(Fault::kLate, 1, 1600);
  EXPECT_EQ(Exchange("#GET#\n@PJL INFO PAGECOUNT"), "FAILED");
  EXPECT_EQ(channel_.refcount, 0u);
  ASSERT_TRUE(printer_->WaitForFrames(3));
  EXPECT_EQ(FrameConnections(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(FrameBytes()[0], Frame("@PJL INFO DSTATUS"));
}

TEST_F(OtherPrograms, SettingsExtensionReadsInRoundsUntilAFormFeed) {
  profile_ = connection::ExtensionProfile(connection::OsFamily::kNt);
  profile_.timing = FastTiming();
  printer_->Fail(Fault::kLate, 1, 400);
  EXPECT_EQ(Exchange("#GET# @PJL INFO CONFIG").substr(0, 18), "@PJL INFO CONFIG\r\n");
  ASSERT_TRUE(printer_->WaitForFrames(1));
  EXPECT_EQ(FrameBytes()[0], Frame("@PJL INFO CONFIG"));

  // No form feed in all the rounds: an empty reply, which counts as done.
  printer_->Fail(Fault::kNoFormFeed);
  EXPECT_EQ(Exchange("#GET#\n@PJL INFO CONFIG"), "");
  // A printer that is not there.
  printer_->RefuseConnections(true);
  EXPECT_EQ(Exchange("#GET#\n@PJL INFO CONFIG"), "FAILED");
}

}  // namespace
