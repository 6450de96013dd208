// The installed-options query over TCP, reached through an IPP port name,
// against the printer stand-in on a loopback address: the port resolves to
// the stand-in's address, "@PJL INFO CONFIG" goes to port 9100 and the
// trays and duplex unit it reports reach mdmInstalledOptions.
#include "win_query_channels.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "printer_standin.h"
#include "private_network.h"

namespace {

constexpr char kPrinterAddress[] = "127.0.0.7";

// The settings half as the options page keeps it, and an IPP queue.
class QueryOnIppQueue : public options_query::WinQueryChannels {
 public:
  QueryOnIppQueue() : WinQueryChannels(nullptr, "unused", nullptr, nullptr) {
    profile().timing.round_wait_ms = 50;
    profile().timing.rounds = 40;
    profile().timing.reply_wait_ms = 50;
  }
  uint32_t other = options_query::kAutoConfiguration;
  uint32_t installed = 0x01;
  int refreshed = 0;

  std::optional<options_query::QueueDescription> Queue() override {
    return options_query::QueueDescription{std::string("http://") + kPrinterAddress + "/ipp", 0};
  }
  uint32_t OtherSettings() override { return other; }
  void SetOtherSettings(uint32_t value) override { other = value; }
  uint32_t InstalledOptions() override { return installed; }
  void StoreInstalledOptions(uint32_t value) override { installed = value; }
  void ResetToDefaults() override {}
  void RefreshOptionLists() override { ++refreshed; }
};

TEST(InstalledOptionsTcp, IppPortAsksThePrinterOverTcp) {
  REQUIRE_PRIVATE_NETWORK();
  standin::PrinterStandin printer(kPrinterAddress);
  ASSERT_TRUE(printer.Start());
  printer.Update([](standin::PrinterState& s) { s.config = "TRAY2=INSTALLED\r\nDUPLEX=INSTALLED\r\n"; });

  QueryOnIppQueue query;
  const options_query::QueryResult r = options_query::QueryInstalledOptions(query);
  EXPECT_TRUE(r.done);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(query.installed, 0x85u);
  EXPECT_EQ(query.refreshed, 1);
  ASSERT_FALSE(printer.Frames().empty());
  EXPECT_NE(printer.Frames().front().bytes.find("@PJL INFO CONFIG"), std::string::npos);
  printer.Stop();

  // With the printer gone the settings stay.
  QueryOnIppQueue unanswered;
  unanswered.installed = 0x85;
  EXPECT_FALSE(options_query::QueryInstalledOptions(unanswered).done);
  EXPECT_EQ(unanswered.installed, 0x85u);
}

}  // namespace
