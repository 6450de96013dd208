// The sample document: every page records, the journal reads back sound
// to its last drawing record, and no allocation that fails on the way
// leaves a leak or a damaged pool behind.
#include <fstream>
#include <sstream>

#include "drawing_fixture.h"

namespace {

using namespace journal;

std::string SampleScript() {
  std::ifstream in(std::string(DDIPLAY_SCRIPTS) + "/sample-document.ddi", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SampleDocument : public DrawingTest {
 protected:
  ddiplay::ScriptResult Play(gdiengine::Engine* engine, const std::string& script) {
    ddiplay::ScriptRunner runner(engine);
    runner.set_font_directory(DDIPLAY_FONTS);
    return runner.Run(script);
  }
  const std::string script_ = SampleScript();
};

TEST_F(SampleDocument, RecordsEveryPageAndReadsBackSound) {
  ASSERT_FALSE(script_.empty());
  const ddiplay::ScriptResult result = Play(&engine_, script_);
  ASSERT_TRUE(result.ok) << "line " << result.line << ": " << result.error;
  const std::vector<uint8_t>& bytes = engine_.output();
  const JournalView view = {bytes.data(), bytes.size()};
  const ScanResult scan = CheckJournal(view);
  ASSERT_TRUE(scan.ok()) << Describe(scan.error);
  EXPECT_TRUE(scan.complete);
  ASSERT_EQ(scan.pages.size(), 4u);
  EXPECT_FALSE(scan.trailer.no_color);
  const DrawingSummary drawing = CheckDrawing(view, scan);
  ASSERT_TRUE(drawing.ok()) << Describe(drawing.error);
  EXPECT_GT(drawing.glyphs, 100u);
  EXPECT_GE(drawing.fonts, 5u);
  EXPECT_GE(drawing.brushes, 3u);
  EXPECT_GE(drawing.bands, 15u);
  EXPECT_EQ(drawing.max_clip_depth, 2u);
  // Every kind of drawing record, and the landscape turn between pages.
  uint32_t kinds = 0;
  for (const RecordSummary& r : scan.records) kinds |= 1u << r.type;
  for (uint32_t type : {IMFR_FONT, IMFR_GLYPH, IMFR_DRAW, IMFR_DRAWDATA, IMFR_ENDCLIP, IMFR_BRUSH,
                        IMFR_DEVMODE}) {
    EXPECT_TRUE(kinds & (1u << type)) << RecordTypeName(type);
  }
}

// Each allocation the document makes is made to fail in turn. The call
// that meets the failure may fail (the script stops there and disables
// the device); nothing may leak, and the pool's guard bytes must hold.
TEST_F(SampleDocument, EveryAllocationFailureLeavesNoLeak) {
  uint64_t allocations;
  {
    gdiengine::Engine clean;
    ASSERT_TRUE(clean.Bind(&DrvEnableDriver));
    ASSERT_TRUE(Play(&clean, script_).ok);
    allocations = clean.allocation_count();
  }
  ASSERT_GT(allocations, 50u);
  for (uint64_t n = 1; n <= allocations; ++n) {
    gdiengine::Engine engine;
    ASSERT_TRUE(engine.Bind(&DrvEnableDriver));
    engine.FailAllocation(n);
    Play(&engine, script_);
    engine.CheckGuards();
    ASSERT_TRUE(engine.pool_errors().empty()) << "allocation " << n << ": "
                                              << engine.pool_errors().front();
    ASSERT_EQ(engine.live_blocks(), 0u) << "allocation " << n;
    ASSERT_EQ(engine.live_paths(), 0u) << "allocation " << n;
    ASSERT_EQ(engine.live_surfaces(), 0u) << "allocation " << n;
  }
}

}  // namespace
