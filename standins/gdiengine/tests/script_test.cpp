// The document-script runner refuses scripts it cannot play with a clear
// error on the right line, and never with a crash.
#include "script.h"

#include <gtest/gtest.h>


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

}  // namespace
