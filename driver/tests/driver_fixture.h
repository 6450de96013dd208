// A graphics engine bound to the recording driver, for the driver's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byteorder.h"
#include "devmode_builder.h"
#include "engine.h"
#include "script.h"

class DriverTest : public ::testing::Test {
 protected:
  // Binding the engine to DrvEnableDriver is asserted, so a driver that refuses to bind stops the
  // test before its body runs.
  void SetUp() override { ASSERT_TRUE(engine_.Bind(&DrvEnableDriver)); }

  void TearDown() override {
    // TearDown checks guards, reports each pool error, then requires that no blocks, palettes,
    // surfaces or clip paths remain, so every device a test enables must be disabled before the
    // test ends.
    engine_.CheckGuards();
    for (const std::string& error : engine_.pool_errors()) ADD_FAILURE() << error;
    EXPECT_EQ(engine_.live_blocks(), 0u) << "pool blocks left behind";
    EXPECT_EQ(engine_.live_palettes(), 0u);
    EXPECT_EQ(engine_.live_surfaces(), 0u);
    EXPECT_EQ(engine_.live_paths(), 0u) << "clip paths not deleted";
  }

  // Plays a script and returns the spooled journal.
  std::vector<uint8_t> Play(const std::string& script) {
    ddiplay::ScriptRunner runner(&engine_);
    const ddiplay::ScriptResult result = runner.Run(script);
    EXPECT_TRUE(result.ok) << "line " << result.line << ": " << result.error;
    return engine_.output();
  }

  static uint32_t Word(const std::vector<uint8_t>& bytes, size_t offset) {
    // Fewer than four bytes left at `offset` gives a fixed marker value instead of a read past the
    // end, so a short stream shows up as a mismatch.
    return offset + 4 <= bytes.size() ? bytes::Load32(bytes.data() + offset) : 0xBAADF00D;
  }

  gdiengine::Engine engine_;
};
