// The document-script runner refuses scripts it cannot play with a clear
// error on the right line, and never with a crash.
#include "script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "byteorder.h"
#include "devmode_builder.h"
#include "devmode_layout.h"

namespace {

TEST(ScriptRunner, BadScriptsFailOnTheirLineWithAReason) {
  struct Case {
    const char* name;
    const char* script;
    int line;
    const char* error;
  };
  const Case cases[] = {
      {"an unknown command", "\nfrob x=1\n", 2, "unknown command 'frob'"},
      {"a call before enable", "startdoc\n", 1, "no device is enabled"},
      {"an unterminated quote", "enable address=\"LPT1:\n", 1, "unterminated quoted value"},
      {"a bad number", "devmode dpi=6OO\n", 1, "bad number for dpi: '6OO'"},
      {"an expected failure that succeeds", "expect-failure\ndevmode\n", 2,
       "devmode succeeded but was expected to fail"},
      // Sizes whose sum wraps would build a devmode shorter than its parts.
      {"devmode sizes that wrap", "devmode private=0xFFFFFFFF info=1\n", 1,
       "devmode values out of range"},
      {"devmode sizes past 16 bits", "devmode private=0xFFFF info=1\n", 1,
       "devmode values out of range"},
      // An escape's output buffer is allocated: a huge one is refused.
      {"a huge escape output", "enable\nescape code=20 out=0xFFFFFFFF\n", 2,
       "out= is at most 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gdiengine::Engine engine;
    ASSERT_TRUE(engine.Bind(&DrvEnableDriver));
    const ddiplay::ScriptResult result = ddiplay::ScriptRunner(&engine).Run(c.script);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.line, c.line);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(engine.live_blocks(), 0u);
  }
}

// A devmode file for ddiplay --devmode is taken only whole: exactly
// dmSize + dmDriverExtra bytes, a wide public part, and an information
// block the driver can read behind the private part.
TEST(ScriptRunner, DevmodeFilesAreCheckedBeforeTheDeviceGetsThem) {
  namespace layout = devmode_layout;
  const std::vector<uint8_t> good = gdiengine::BuildDevmode({});
  auto with = [&](auto change) {
    std::vector<uint8_t> d = good;
    change(d);
    return d;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;  // empty: taken
  };
  const std::vector<Case> cases = {
      {"as the builder makes it", good, ""},
      {"too short for dmDriverExtra", std::vector<uint8_t>(good.begin(), good.begin() + 71),
       "71 bytes: too short for dmSize and dmDriverExtra"},
      {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1),
       "dmSize 220 and dmDriverExtra 1536 make 1756 bytes, but there are 1755"},
      {"one byte over", with([](std::vector<uint8_t>& d) { d.push_back(0); }),
       "dmSize 220 and dmDriverExtra 1536 make 1756 bytes, but there are 1757"},
      {"an ANSI public part", with([](std::vector<uint8_t>& d) {
         bytes::Store16(&d[layout::kSize], 156);
         bytes::Store16(&d[layout::kDriverExtra], 1600);
       }),
       "not a wide devmode (dmSize 156)"},
      // The private part's length word covers all of dmDriverExtra.
      {"no information block", with([](std::vector<uint8_t>& d) {
         bytes::Store32(&d[layout::kPublicSize + layout::kPrivLength], 1536);
       }),
       "no device-module information block the driver can read behind the private part"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::vector<uint8_t> taken = ddiplay::CheckDevmode(c.bytes, &error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(taken.empty(), *c.error != 0);
  }
}

TEST(ScriptRunner, AGivenDevmodeEnablesTheDevice) {
  gdiengine::DevmodeOptions options;
  options.copies = 7;
  gdiengine::Engine engine;
  ASSERT_TRUE(engine.Bind(&DrvEnableDriver));
  ddiplay::ScriptRunner runner(&engine);
  runner.set_devmode(gdiengine::BuildDevmode(options));
  const ddiplay::ScriptResult result = runner.Run("enable\nstartdoc\nstartpage\nsendpage\nenddoc\n");
  ASSERT_TRUE(result.ok) << result.error;
  // The journal's document block carries the devmode copy: 7 copies.
  const std::vector<uint8_t>& journal = engine.output();
  std::vector<uint8_t> name;
  for (char c : std::string("tintora 7110DN")) name.insert(name.end(), {uint8_t(c), 0});
  const auto at = std::search(journal.begin(), journal.end(), name.begin(), name.end());
  ASSERT_NE(at, journal.end());
  const size_t devmode = static_cast<size_t>(at - journal.begin());
  ASSERT_LT(devmode + devmode_layout::kPublicSize, journal.size());
  EXPECT_EQ(bytes::Load16(&journal[devmode + devmode_layout::kCopies]), 7);
}

}  // namespace
