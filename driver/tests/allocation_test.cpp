// The allocation-failure sweep: a document that reaches every point where
// the driver asks the engine for memory or for an engine object, played
// once for each such request with that request refused. No run may crash,
// leak or damage the pool; either a call reports the failure or the
// journal is whole.
#include <fstream>
#include <sstream>

#include "driver_fixture.h"
#include "journal_check.h"
#include "font_cache.h"
#include "pdev.h"
#include "pool.h"

namespace {

using gdiengine::Engine;
using Service = Engine::Service;

constexpr ULONG kAnyCall = 0xFFFFFFFE;
constexpr size_t kAnySize = ~size_t{0};

// The driver's allocation points, as the engine's ledger of requests tells
// them apart: the service asked, the driver call in progress, the pool tag
// and the size asked for. The first row that fits a request names it.
struct AllocationPoint {
  const char* name;
  Service service;
  ULONG call;
  ULONG tag;
  size_t min_size;
  size_t max_size;
};

constexpr ULONG kDcd = driver::kDriverTag;
constexpr ULONG kYtag = driver::kBlockTag;

const AllocationPoint kAllocationPoints[] = {
    {"PDEV", Service::kPool, INDEX_DrvEnablePDEV, kDcd, sizeof(driver::Pdev), sizeof(driver::Pdev)},
    {"logical address copy", Service::kPool, INDEX_DrvEnablePDEV, kDcd, 2, 64},
    {"devmode copy", Service::kPool, INDEX_DrvEnablePDEV, kDcd, 65, 0xFFFF},
    {"palette", Service::kPalette, INDEX_DrvEnablePDEV, 0, 0, 0},
    {"device surface", Service::kDeviceSurface, INDEX_DrvEnableSurface, 0, 0, 0},
    {"document information block", Service::kPool, INDEX_DrvStartDoc, kYtag, 0, kAnySize},
    {"spool buffer object", Service::kPool, INDEX_DrvStartDoc, kDcd, 1, 64},
    {"spool buffer", Service::kPool, INDEX_DrvStartDoc, kDcd, 0x10000, 0x10000},
    // A reset before the first page rebuilds the pending job header; one
    // between pages builds the devmode record.
    {"devmode blocks of a reset", Service::kPool, INDEX_DrvResetPDEV, kYtag, 0, kAnySize},
    {"page table growth at the eleventh page", Service::kPool, INDEX_DrvStartPage, kDcd, 20 * 8,
     20 * 8},
    {"page trailer block", Service::kPool, INDEX_DrvSendPage, kYtag, 0, kAnySize},
    {"realized brush", Service::kRealizedBrush, INDEX_DrvRealizeBrush, 0, 0, kAnySize},
    {"clip path", Service::kClipPath, INDEX_DrvFillPath, 0, 0, 0},
    {"path points", Service::kPool, kAnyCall, kDcd, 4096 * 8, 4096 * 8},
    {"16-bit colour table", Service::kPool, INDEX_DrvBitBlt, kDcd, 0x10000 * 4, 0x10000 * 4},
    {"24- and 32-bit byte colour tables", Service::kPool, INDEX_DrvBitBlt, kDcd, 3 * 256 * 4,
     4 * 256 * 4},
    {"image rows: converted, and copied on their way out", Service::kPool, INDEX_DrvBitBlt, kDcd,
     1, kAnySize},
    {"font cache", Service::kPool, INDEX_DrvTextOut, kDcd, 64 * sizeof(driver::FontEntry),
     64 * sizeof(driver::FontEntry)},
    {"glyph cache", Service::kPool, INDEX_DrvTextOut, kDcd, 64 * sizeof(driver::GlyphEntry),
     64 * sizeof(driver::GlyphEntry)},
    {"glyph cache growth", Service::kPool, INDEX_DrvTextOut, kDcd,
     128 * sizeof(driver::GlyphEntry), 128 * sizeof(driver::GlyphEntry)},
    // The script's string of 91 glyphs: more than the stack holds.
    {"glyph run list", Service::kPool, INDEX_DrvTextOut, kDcd, 12 + 12 * 91, 12 + 12 * 91},
    {"document trailer block", Service::kPool, INDEX_DrvEndDoc, kYtag, 0, kAnySize},
    {"document trailer tables", Service::kPool, INDEX_DrvEndDoc, kDcd, 64, 64 + 8 * 12},
    // Records are assembled in the spool buffer; one larger than the spool
    // buffer is assembled in a record buffer of its own size.
    {"record buffer", Service::kPool, kAnyCall, kDcd, 0x10001, kAnySize},
};

bool Fits(const AllocationPoint& p, const Engine::Request& r) {
  return p.service == r.service && (p.call == kAnyCall || p.call == r.call) && p.tag == r.tag &&
         r.size >= p.min_size && r.size <= p.max_size;
}

std::string Describe(const Engine::Request& r) {
  std::string text =
      std::string(Engine::ServiceName(r.service)) + " in " + Engine::CallName(r.call);
  if (r.service == Service::kPool) {
    const char tag[5] = {char(r.tag), char(r.tag >> 8), char(r.tag >> 16), char(r.tag >> 24), 0};
    text += std::string(", ") + tag + ", " + std::to_string(r.size) + " bytes";
  }
  return text;
}

// The shared script, with one page more before its end: a filled path of
// 9,000 points, whose record (72 KB of points) is larger than the spool
// buffer, and a 32-bit image whose rows are converted through byte colour
// tables (100 x 100 pixels: more than its tables have entries).
std::string EveryAllocationScript() {
  std::ifstream in(std::string(DDIPLAY_SCRIPTS) + "/every-allocation.ddi", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string script = text.str();
  std::string page =
      "bitmap name=deep format=32 width=100 height=100 fill=gradient\n"
      "startpage\nblit src=deep dest=100,3000,200,3100\nfill brush=ink path=\"M 100,100";
  for (int i = 1; i < 9000; ++i) {
    page += " L " + std::to_string(100 + i % 3000) + "," + std::to_string(100 + i / 3000 * 50 + i % 7);
  }
  page += " Z\"\nsendpage\n";
  const size_t end = script.rfind("enddoc");
  if (end == std::string::npos) return {};
  return script.insert(end, page);
}

ddiplay::ScriptResult Play(Engine* engine, const std::string& script) {
  ddiplay::ScriptRunner runner(engine);
  runner.set_font_directory(DDIPLAY_FONTS);
  return runner.Run(script);
}

TEST(AllocationSweep, EveryAllocationPointIsRefusedInTurnAndFailsCleanly) {
  const std::string script = EveryAllocationScript();
  ASSERT_FALSE(script.empty());
  uint64_t allocations, creations;
  {
    Engine clean;
    ASSERT_TRUE(clean.Bind(&DrvEnableDriver));
    const ddiplay::ScriptResult result = Play(&clean, script);
    ASSERT_TRUE(result.ok) << "line " << result.line << ": " << result.error;
    allocations = clean.allocation_count();
    creations = clean.creation_count();
    // Every request is one of the points above, and the document reaches
    // every one of them.
    std::vector<int> hits(std::size(kAllocationPoints));
    for (const Engine::Request& r : clean.requests()) {
      size_t i = 0;
      while (i < hits.size() && !Fits(kAllocationPoints[i], r)) ++i;
      if (i == hits.size()) {
        ADD_FAILURE() << "an allocation point the table does not name: " << Describe(r);
      } else {
        ++hits[i];
      }
    }
    for (size_t i = 0; i < hits.size(); ++i) {
      EXPECT_GT(hits[i], 0) << "the document does not reach: " << kAllocationPoints[i].name;
    }
  }

  for (bool objects : {false, true}) {
    const uint64_t count = objects ? creations : allocations;
    for (uint64_t n = 1; n <= count; ++n) {
      Engine engine;
      ASSERT_TRUE(engine.Bind(&DrvEnableDriver));
      if (objects) {
        engine.FailCreation(n);
      } else {
        engine.FailAllocation(n);
      }
      const ddiplay::ScriptResult result = Play(&engine, script);
      std::string refused = "nothing";
      for (const Engine::Request& r : engine.requests()) {
        if (r.failed) refused = Describe(r);
      }
      SCOPED_TRACE((objects ? "engine object " : "allocation ") + std::to_string(n) + ": " +
                   refused);
      engine.CheckGuards();
      ASSERT_TRUE(engine.pool_errors().empty()) << engine.pool_errors().front();
      ASSERT_EQ(engine.live_blocks(), 0u) << "leaked";
      ASSERT_EQ(engine.live_palettes(), 0u);
      ASSERT_EQ(engine.live_surfaces(), 0u);
      ASSERT_EQ(engine.live_paths(), 0u);
      if (result.ok) {
        const std::vector<uint8_t>& bytes = engine.output();
        const journal::ScanResult scan = journal::CheckJournal({bytes.data(), bytes.size()});
        ASSERT_TRUE(scan.ok()) << journal::Describe(scan.error);
        EXPECT_TRUE(scan.complete) << "every call succeeded, but the journal is not whole";
      }
    }
  }
}

}  // namespace
