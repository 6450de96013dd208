// QueryInstalledOptions on an extension context: the devmode's members
// read and written through the context, the reset through the core's
// standard defaults, the page told to refresh; the printer is scripted.
// The fixture first: windows.h would rename its GetProfileInt.
#include "devmode_fixture.h"

#include <gtest/gtest.h>

#include "win_installed_options_query.h"

namespace {

using settings_test::DevmodeBytes;
using settings_test::FakeWorld;
namespace L = devmode_layout;

// The channels scripted: an IPP queue whose printer answers `reply`.
class ScriptedQuery : public options_query::ContextQuery {
 public:
  using ContextQuery::ContextQuery;
  // The fake TCP exchange returns this text, and an empty text makes the exchange fail like a
  // printer that never answered.
  std::string reply;
  // AskBeforeReset returns this, and `asked` counts how often the question came up.
  bool answer_ok = true;
  int asked = 0;

  // An IPP port selects the TCP channel whatever the attributes, so attributes 0 still reach
  // TcpExchange.
  std::optional<options_query::QueueDescription> Queue() override {
    return options_query::QueueDescription{"http://127.0.0.9/ipp", 0};
  }
  connection::PortKind ResolvePort(const std::string&) override { return connection::kPortIpp; }
  bool TcpExchange(const char*, std::string* out) override {
    *out = reply;
    return !reply.empty();
  }
  bool AskBeforeReset() override {
    ++asked;
    return answer_ok;
  }
};

// Traced: 0x85 reported as 0x81 loses tray 2, so the question is asked once. On Cancel, 0x85 stays
// with no reset and no refresh. On OK, one reset, 0x81 stored and one refresh follow. Gaining
// duplex (0x01 to 0x81) stores and refreshes without asking. A missing reply changes nothing, and
// the first case, mdmOtherSettings 0, asks nothing.
TEST(ContextQuery, MembersOfTheContextFollowThePrinter) {
  const struct {
    const char* why;
    uint32_t other, installed;
    const char* reply;
    bool answer_ok;
    uint32_t expect_installed;
    int expect_asked, expect_resets, expect_refreshes;
  } cases[] = {
      {"automatic configuration off: nothing asked", 0x00, 0x01, "@PJL INFO CONFIG\r\nDUPLEX=INSTALLED\r\n\f", true,
       0x01, 0, 0, 0},
      {"a duplex unit added", 0x20, 0x01, "@PJL INFO CONFIG\r\nDUPLEX=INSTALLED\r\n\f", true, 0x81, 0, 0, 1},
      {"tray 2 removed, Cancel", 0x20, 0x85, "@PJL INFO CONFIG\r\nDUPLEX=INSTALLED\r\n\f", false, 0x85, 1, 0, 0},
      {"tray 2 removed, OK: reset, stored", 0x20, 0x85, "@PJL INFO CONFIG\r\nDUPLEX=INSTALLED\r\n\f", true, 0x81,
       1, 1, 1},
      {"no reply", 0x20, 0x85, "", true, 0x85, 0, 0, 0},
  };
  for (const auto& c : cases) {
    DevmodeBytes dm;
    FakeWorld world(dm);
    dm.Set(L::kMdmOtherSettings, c.other);
    dm.Set(L::kMdmInstalledOptions, c.installed);
    int refreshes = 0;
    options_query::QueryPage page;
    page.refresh_option_lists = [&] { ++refreshes; };
    ScriptedQuery query(world.context, page);
    query.reply = c.reply;
    query.answer_ok = c.answer_ok;
    options_query::QueryInstalledOptions(query);
    EXPECT_EQ(dm.Get(L::kMdmInstalledOptions), c.expect_installed) << c.why;
    EXPECT_EQ(query.asked, c.expect_asked) << c.why;
    EXPECT_EQ(world.std_default_calls, c.expect_resets) << c.why;
    EXPECT_EQ(refreshes, c.expect_refreshes) << c.why;
    // After the reset to the core's defaults, the automatic-configuration bit must still be set in
    // mdmOtherSettings.
    if (c.expect_resets > 0) {
      EXPECT_NE(dm.Get(L::kMdmOtherSettings) & L::kOtherAutoConfig, 0u) << "automatic configuration stays on";
    }
  }
}

TEST(ContextQuery, ADevmodeTooShortIsNeverAsked) {
  // The devmode is too short for either member.
  DevmodeBytes dm(0x100);  // ends before mdmInstalledOptions and mdmOtherSettings
  FakeWorld world(dm);
  bool changed = true;
  options_query::QueryPage page;
  // OtherSettings then falls back to 0, so automatic configuration reads as off. The query counts
  // as done (1) while `changed`, preset to true, is cleared.
  EXPECT_EQ(options_query::QueryInstalledOptions(world.context, page, &changed), 1);
  EXPECT_FALSE(changed);
}

}  // namespace
