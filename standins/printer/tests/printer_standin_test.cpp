// The printer stand-in as a PJL peer sees it, through plain sockets: what
// it answers, what it sends unasked while subscribed, and where it binds.
#include "printer_standin.h"

#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "private_network.h"

namespace {

const std::string kUel = "\x1B%-12345X";

class PjlPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    started_ = true;
    ASSERT_TRUE(printer_.Start());
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(9100);
    address.sin_addr.s_addr = inet_addr("127.0.0.2");
    ASSERT_EQ(connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  void TearDown() override {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    printer_.Stop();
    if (started_) WSACleanup();
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(send(socket_, bytes.data(), int(bytes.size()), 0), int(bytes.size()));
  }

  // Everything received until `messages` form feeds have come or `ms` pass.
  std::string Receive(int messages, int ms = 3000) {
    std::string text;
    const DWORD start = GetTickCount();
    while (int(std::count(text.begin(), text.end(), '\f')) < messages &&
           GetTickCount() - start < DWORD(ms)) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(socket_, &readable);
      timeval wait = {0, 50000};
      if (select(0, &readable, nullptr, nullptr, &wait) != 1) continue;
      char buffer[4096];
      const int n = recv(socket_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      text.append(buffer, n);
    }
    return text;
  }

  bool started_ = false;
  standin::PrinterStandin printer_{"127.0.0.2"};
  SOCKET socket_ = INVALID_SOCKET;
};

TEST_F(PjlPeer, AnswersQueriesFromItsState) {
  printer_.Update([](standin::PrinterState& s) {
    s.warnings = {{"W1TRAY2EMPTY", 30102}, {"W1TONERCNEAREMPTY", 30221}};
    s.errors = "40010,40021";
  });
  // Two commands in one frame, a frame cut in two, lower case.
  Send(kUel + "@PJL INFO MEMORY\r\n@PJL INFO WARNINGLIST\r\n" + kUel + kUel + "@pjl inq");
  Sleep(100);
  Send("uire job name\r\n" + kUel);
  EXPECT_EQ(Receive(3),
            "@PJL INFO MEMORY\r\nTOTAL=134217728\r\nLARGEST=67108864\r\n\f"
            "@PJL INFO WARNINGLIST\r\nWARNINGLIST [2 ENUMERATED]\r\n\tW1TRAY2EMPTY=30102\r\n"
            "\tW1TONERCNEAREMPTY=30221\r\n\f"
            "@PJL INQUIRE JOB NAME\r\nreport.doc\r\n\f");
  Send(kUel + "@PJL INFO DSTATUS\r\n" + kUel);
  const std::string dstatus = Receive(1);
  EXPECT_EQ(dstatus.substr(0, 49), "@PJL INFO DSTATUS\r\nCODE=10001\r\nCONSUMETONERK=80\r\n");
  EXPECT_NE(dstatus.find("ERRORS=\"40010,40021\"\r\n\f"), std::string::npos);
  // Unknown queries are not answered.
  Send(kUel + "@PJL INFO FROBS\r\n" + kUel);
  EXPECT_EQ(Receive(1, 300), "");
  ASSERT_TRUE(printer_.WaitForFrames(4));
  EXPECT_EQ(printer_.Frames()[1].bytes, kUel + "@pjl inquire job name\r\n" + kUel);
}

TEST_F(PjlPeer, SendsUnsolicitedStatusWhileSubscribed) {
  Send(kUel + "@PJL USTATUS DEVICE=ON\r\n@PJL USTATUS JOB=ON\r\n@PJL USTATUS PAGE = ON\r\n" +
       "@PJL USTATUS TIMED=1\r\n" + kUel);
  ASSERT_TRUE(printer_.WaitForFrames(1));
  printer_.Update([](standin::PrinterState& s) { s.code = 10023; });
  printer_.RunJob("a.doc", 2, "OK");
  EXPECT_EQ(Receive(5),
            "@PJL USTATUS DEVICE\r\nCODE=10023\r\nDISPLAY=\"Ready\"\r\nONLINE=TRUE\r\n\f"
            "@PJL USTATUS JOB\r\nSTART\r\nNAME=\"a.doc\"\r\n\f"
            "@PJL USTATUS PAGE\r\n1\r\n\f@PJL USTATUS PAGE\r\n2\r\n\f"
            "@PJL USTATUS JOB\r\nEND\r\nNAME=\"a.doc\"\r\nPAGES=2\r\nRESULT=OK\r\n\f");
  EXPECT_EQ(Receive(1, 2000).substr(0, 30), "@PJL USTATUS TIMED\r\nCODE=10023");
  Send(kUel + "@PJL USTATUSOFF\r\n" + kUel);
  Sleep(1200);  // a timed message already on its way may still come
  Receive(1, 100);
  printer_.Update([](standin::PrinterState& s) { s.code = 10001; });
  EXPECT_EQ(Receive(1, 1500), "");
}

// A client's last frame followed at once by the end of its sending (as a
// monitor says USTATUSOFF and closes) still counts as received.
TEST_F(PjlPeer, RecordsTheLastFrameBeforeTheClientsEnd) {
  Send(kUel + "@PJL USTATUSOFF\r\n" + kUel);
  ASSERT_EQ(shutdown(socket_, SD_SEND), 0);
  ASSERT_TRUE(printer_.WaitForFrames(1));
  EXPECT_EQ(printer_.Frames()[0].bytes, kUel + "@PJL USTATUSOFF\r\n" + kUel);
}

TEST(PrinterStandin, BindsOnlyToLoopbackAddresses) {
  REQUIRE_PRIVATE_NETWORK();
  standin::PrinterStandin outside("10.0.0.1");
  EXPECT_FALSE(outside.Start());
  standin::PrinterStandin broadcast("255.255.255.255");
  EXPECT_FALSE(broadcast.Start());
}

}  // namespace
