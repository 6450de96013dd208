// The status model fed by real exchanges with the printer stand-in, the way
// a polling cycle asks: over TCP, and over the spooler channel through the
// port-monitor stand-in.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "address_resolution.h"
#include "port_monitor_standin.h"
#include "printer_query.h"
#include "printer_standin.h"
#include "private_network.h"
#include "recording_display.h"
#include "request.h"
#include "status_model.h"
#include "windows_status.h"

namespace {

// printer_ listens on this loopback address, and the TCP test resolves it.
constexpr char kPrinterAddress[] = "127.0.0.2";

// Places name beside the running test program. If the path has no backslash, rfind gives npos,
// npos + 1 wraps to 0, and name comes back alone.
std::string BuiltFile(const char* name) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  const std::string path = exe;
  return path.substr(0, path.rfind('\\') + 1) + name;
}

class StatusOnTheWire : public ::testing::Test {
 protected:
  void SetUp() override {
    // The socket library must be started before printer_ can listen.
    REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(library_.started());
    ASSERT_TRUE(printer_.Start());
    status::StatusIdentity identity;
    identity.data_file = data_.path();
    // The model keeps data_, display_ and host_, which are members declared before it.
    model_ = std::make_unique<status::StatusModel>(data_, display_, host_, identity);
    ASSERT_TRUE(model_->CreateParser());
    target_.channel = &channel_;
    target_.profile = connection::MonitorProfile(connection::OsFamily::kNt, true);
    // Short waits keep each exchange of the test brief.
    target_.profile.timing.reply_wait_ms = 250;
    target_.profile.timing.read_wait_ms = 250;
    target_.profile.timing.retry_wait_ms = 20;
    // Once the parser is destroyed this returns false, and from then on queries fail.
    target_.parser_exists = [this] { return model_->HasParser(); };
  }
  void TearDown() override {
    while (channel_.refcount > 0) connection::DisconnectChannel(channel_);
    printer_.Stop();
  }

  // A query and the feeding of its reply, as one step.
  bool Ask(const std::string& request, uint32_t delay_ms = 0) {
    std::vector<char> data(connection::kReplyBufferSize);
    connection::ReplyBuffer reply{data.data(), data.size()};
    return connection::QueryAndHandle(target_, request, &reply, delay_ms, [&](bool ok) {
      // The model is fed only a reply that came back ok, with exactly reply.length bytes.
      if (ok) model_->FeedReply(std::string_view(reply.data, reply.length));
    });
  }

  // "READ" until the model shows `done`, as the listening state does.
  template <typename Condition>
  bool ReadUntil(Condition done) {
    // At most 20 READs are sent, and the final check decides the result.
    for (int round = 0; round < 20 && !done(); ++round) Ask("READ");
    return done();
  }

  // Members are built in declaration order and torn down in reverse, so model_ goes before the
  // objects it uses.
  connection::SocketLibrary library_;
  standin::PrinterStandin printer_{kPrinterAddress};
  status::IniStatusData data_{BuiltFile("STWTCH03.INI")};
  status::RecordingDisplay display_;
  status::WindowsStatusHost host_;
  std::unique_ptr<status::StatusModel> model_;
  connection::PrinterChannel channel_;
  connection::QueryTarget target_;
};

TEST_F(StatusOnTheWire, PollingCycleOverTcp) {
  // Address mode: the printer was given by address.
  target_.address_mode = true;
  sockaddr_in address = {};
  ASSERT_TRUE(connection::ResolveHostAddress(kPrinterAddress, &address, {}));
  channel_.kind = connection::kPortTcpip;
  channel_.resolved = true;
  channel_.address = address;
  ASSERT_TRUE(connection::ConnectChannel(channel_));

  printer_.Update([](standin::PrinterState& s) {
    s.warnings = {{"W1TONERCNEAREMPTY", 30221}};
    s.consumables.toner_c = 12;
  });
  // The cycle opens as the polling start state does, with status pushing turned off.
  EXPECT_TRUE(Ask("#SET#\n@PJL USTATUSOFF"));
  EXPECT_TRUE(Ask("#GET#\n@PJL INFO DSTATUS"));
  EXPECT_EQ(model_->fields().code, 10001u);
  EXPECT_EQ(model_->fields().toner_c, 12);
  EXPECT_EQ(display_.supplies_dialogs, 1) << "cyan is below the threshold";
  EXPECT_TRUE(Ask("#GET#\n@PJL INFO CONFIG", 50));
  EXPECT_EQ(model_->fields().options, 0x4040u);
  EXPECT_TRUE(Ask("#GET#\n@PJL INFO WARNINGLIST"));
  EXPECT_EQ(display_.warnings.size(), 1u);

  for (const char* subscription : {"DDEVICE=ON", "JOB=ON", "PAGE=ON"}) {
    EXPECT_TRUE(Ask(std::string("#SET#\n@PJL USTATUS ") + subscription));
  }
  // Seven requests have been sent: USTATUSOFF, DSTATUS, CONFIG, WARNINGLIST and three
  // subscriptions.
  ASSERT_TRUE(printer_.WaitForFrames(7));
  printer_.RunJob("report.doc", 2, "OK");
  EXPECT_TRUE(ReadUntil([&] { return model_->fields().job_finished; }));
  EXPECT_EQ(display_.Field(status::StatusField::kJobName), "report.doc");
  EXPECT_EQ(display_.Field(status::StatusField::kPageNumber), "2");

  printer_.Update([](standin::PrinterState& s) {
    s.code = 49999;
    s.errors = "40010,40021";
  });
  EXPECT_TRUE(ReadUntil([&] { return model_->fields().code == 49999u; }));
  // "40010,40021" comes out in reverse order.
  EXPECT_EQ(model_->fields().multi_errors, (std::vector<uint32_t>{40021, 40010}));
  model_->ShowStatus(true);
  EXPECT_EQ(display_.picture,
            (std::vector<std::string>{"IDB_FRAME", "IDB_TRAY1", "IDB_DUPLEX", "IDB_ERRCOVER"}));

  // The printer has no data yet.
  printer_.Fail(standin::Fault::kNoData);
  EXPECT_TRUE(Ask("#GET#\n@PJL INFO DSTATUS"));
  EXPECT_EQ(model_->fields().code, status::kCodeNoData);
}

TEST_F(StatusOnTheWire, SpoolerChannelOnAUsbQueue) {
  standin::PortMonitorStandin monitor("USB001", kPrinterAddress);
  target_.spooler = &monitor;
  // A local port name is classified rather than resolved, and queries go through monitor.
  channel_.kind = connection::ClassifyLocalPort("USB001");
  channel_.port_name = "USB001";
  printer_.Update([](standin::PrinterState& s) { s.code = 40021; });
  EXPECT_TRUE(Ask("#GET#\n@PJL INFO DSTATUS"));
  EXPECT_EQ(model_->fields().code, 40021u);
  EXPECT_TRUE(Ask("#SET#\n@PJL USTATUS DEVICE=ON"));
  // The two frames are the DSTATUS query and the DEVICE subscription.
  ASSERT_TRUE(printer_.WaitForFrames(2));
  printer_.Update([](standin::PrinterState& s) { s.code = 10001; });
  // This gives printer_ time to push the changed code before the READs begin.
  Sleep(100);
  EXPECT_TRUE(ReadUntil([&] { return model_->fields().code == 10001u; }));
  // The window is closing: no more queries.
  model_->DestroyParser();
  EXPECT_FALSE(Ask("#GET#\n@PJL INFO DSTATUS"));
}

}  // namespace
