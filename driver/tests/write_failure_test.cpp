// Writes the spooler refuses or takes only in part. From the first one on
// the journal would have a hole: the call that met it fails, every later
// call that records fails, nothing more reaches the spooler and the end of
// the document fails, so no page is reported written that was not.
#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "driver_fixture.h"
#include "journal_format.h"

namespace {

using Bytes = std::vector<uint8_t>;
using gdiengine::Engine;

bool IsPrefix(const Bytes& part, const Bytes& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// An image of noise: its rows do not pack, so each band of it is larger
// than the 64 KiB spool buffer and goes straight to the spooler.
std::unique_ptr<gdiengine::Bitmap> Noise(LONG width, LONG height) {
  auto bitmap = std::make_unique<gdiengine::Bitmap>(BMF_24BPP, width, height);
  uint32_t seed = 1;
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      bitmap->SetPixel(x, y, seed >> 8);
    }
  }
  return bitmap;
}

// Three pages, each with a fill and an image, played call by call the way
// an application that never looks at the results would: every call is made
// whatever became of the one before. The results of the calls, in order
// (every one of them records).
std::vector<bool> PlayIgnoringFailures(Engine* engine) {
  gdiengine::DevmodeOptions options;
  options.private_size = 0x4000;  // every page trailer carries 16 KiB of devmode
  Engine::Device* device = engine->EnableDevice(gdiengine::BuildDevmode(options), L"LPT1:");
  if (device == nullptr) return {};
  const auto photo = Noise(400, 150);
  auto ink = gdiengine::BrushObject::Solid(0x222222);
  gdiengine::PathObject square;
  square.AddRectangle(100, 100, 900, 900);
  auto swap = gdiengine::XlateObject::Function(gdiengine::XlateObject::Kind::kSwap);

  std::vector<bool> results;
  results.push_back(engine->StartDoc(device, L"Refused", 3));
  for (int page = 0; page < 3; ++page) {
    results.push_back(engine->StartPage(device));
    results.push_back(engine->FillPath(device, square, nullptr, ink.get(), 0x0D0D, 0));
    results.push_back(engine->BitBlt(device, photo.get(), nullptr, &swap,
                                     RECTL{100, 1000, 500, 1150}, POINTL{0, 0}, nullptr, 0xCCCC));
    results.push_back(engine->SendPage(device));
  }
  results.push_back(engine->EndDoc(device, 0));
  engine->DisableDevice(device);
  return results;
}

void ExpectNoLeak(Engine& engine) {
  engine.CheckGuards();
  for (const std::string& error : engine.pool_errors()) ADD_FAILURE() << error;
  EXPECT_EQ(engine.live_blocks(), 0u) << "leaked";
  EXPECT_EQ(engine.live_palettes(), 0u);
  EXPECT_EQ(engine.live_surfaces(), 0u);
}

// Every write of the document is refused in turn, and taken only in part in
// turn, with and without the spool buffer (without it every record is a
// write of its own, the signature first).
TEST_F(DriverTest, AfterARefusedOrShortWriteEveryCallFailsAndNothingMoreIsWritten) {
  for (bool buffered : {true, false}) {
    SCOPED_TRACE(buffered ? "spool buffer" : "no spool buffer");
    Bytes clean;
    std::vector<uint32_t> writes;
    {
      Engine engine;
      ASSERT_TRUE(engine.Bind(&DrvEnableDriver));
      if (!buffered) engine.FailAllocationsOver(0xFFFF);
      for (bool ok : PlayIgnoringFailures(&engine)) ASSERT_TRUE(ok);
      clean = engine.output();
      writes = engine.write_sizes();
    }
    ASSERT_GE(writes.size(), buffered ? 6u : 30u);

    for (uint64_t n = 1; n <= writes.size(); ++n) {
      for (bool short_write : {false, true}) {
        SCOPED_TRACE((short_write ? "short write " : "refused write ") + std::to_string(n));
        Engine engine;
        ASSERT_TRUE(engine.Bind(&DrvEnableDriver));
        if (!buffered) engine.FailAllocationsOver(0xFFFF);
        if (short_write) {
          engine.ShortWrite(n, writes[n - 1] - 1);
        } else {
          engine.FailWrite(n);
        }
        const std::vector<bool> results = PlayIgnoringFailures(&engine);
        ASSERT_FALSE(results.empty());
        size_t first_failure = results.size();
        for (size_t i = 0; i < results.size(); ++i) {
          if (!results[i] && first_failure == results.size()) first_failure = i;
          EXPECT_FALSE(results[i] && i > first_failure) << "call " << i << " after a failed write";
        }
        EXPECT_FALSE(results.back()) << "DrvEndDoc succeeded";
        // Nothing after the hole: what the spooler has is the journal's start.
        EXPECT_EQ(engine.write_sizes().size(), short_write ? n : n - 1);
        EXPECT_TRUE(IsPrefix(engine.output(), clean));
        ExpectNoLeak(engine);
      }
    }
  }
}

// The document trailer does not fit in what is left of the spool buffer,
// so writing it flushes the buffer first, and the spooler refuses that
// flush: the pages in the buffer are lost, and DrvEndDoc must say so.
TEST_F(DriverTest, ARefusedFlushForTheDocumentTrailerFailsTheDocument) {
  // One page whose records fill the buffer to just short of the trailer's
  // end: the private part of the devmode (carried by the job header and
  // by the page trailer) sets the size.
  auto play = [](Engine* engine, uint32_t private_size, bool refuse) {
    gdiengine::DevmodeOptions options;
    options.private_size = private_size;
    Engine::Device* device = engine->EnableDevice(gdiengine::BuildDevmode(options), L"LPT1:");
    EXPECT_NE(device, nullptr);
    EXPECT_TRUE(engine->StartDoc(device, L"Trailer", 3));
    EXPECT_TRUE(engine->StartPage(device));
    EXPECT_TRUE(engine->SendPage(device));
    if (refuse) engine->FailWrite(1);
    const BOOL ended = engine->EndDoc(device, 0);
    engine->DisableDevice(device);
    return ended;
  };
  auto record_size = [](const Bytes& journal, uint32_t type) {
    for (size_t at = 4; at + journal::kRecordHeaderSize <= journal.size();
         at += bytes::Load32(&journal[at + journal::kRecSize])) {
      if (bytes::Load32(&journal[at + journal::kRecType]) == type) {
        return std::pair<size_t, uint32_t>(at, bytes::Load32(&journal[at + journal::kRecSize]));
      }
    }
    return std::pair<size_t, uint32_t>(0, 0);
  };
  // Where the trailer starts grows by two bytes per byte of private part.
  const uint32_t probe_size = 0x400;
  uint32_t private_size;
  {
    Engine engine;
    ASSERT_TRUE(engine.Bind(&DrvEnableDriver));
    ASSERT_TRUE(play(&engine, probe_size, false));
    const auto [at, size] = record_size(engine.output(), journal::IMFR_DOCTRAILER);
    ASSERT_NE(at, 0u);
    const uint32_t target = 0x10000 - size / 2;  // the trailer straddles the buffer's end
    private_size = probe_size + (target - static_cast<uint32_t>(at)) / 2;
  }
  Engine layout;
  ASSERT_TRUE(layout.Bind(&DrvEnableDriver));
  ASSERT_TRUE(play(&layout, private_size, false));
  const auto [trailer_at, trailer_size] = record_size(layout.output(), journal::IMFR_DOCTRAILER);
  const std::vector<uint32_t> flushes = {uint32_t(trailer_at),
                                         trailer_size + journal::kRecordHeaderSize};
  ASSERT_EQ(layout.write_sizes(), flushes) << "the trailer's record flushes the buffer";

  Engine engine;
  ASSERT_TRUE(engine.Bind(&DrvEnableDriver));
  EXPECT_FALSE(play(&engine, private_size, true));
  EXPECT_TRUE(engine.output().empty());
  EXPECT_TRUE(engine.write_sizes().empty()) << "nothing is written after the refused flush";
  ExpectNoLeak(engine);
}

// The sample scripts of refused writes play as they say, and what the
// spooler got is the start of the journal the same script writes when
// nothing is refused.
TEST_F(DriverTest, RefusedWriteScriptsEndTheirDocumentsWithoutAHole) {
  for (const char* name : {"write-fails-mid-document.ddi", "write-fails-at-trailer.ddi"}) {
    SCOPED_TRACE(name);
    std::ifstream in(std::string(DDIPLAY_SCRIPTS) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string script = text.str();
    ASSERT_NE(script.find("fail-write"), std::string::npos);
    // The same document with nothing refused and nothing expected to fail.
    std::string undisturbed;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("fail-write", 0) != 0 && line.rfind("expect-failure", 0) != 0) {
        undisturbed += line + "\n";
      }
    }
    Bytes clean;
    {
      Engine engine;
      ASSERT_TRUE(engine.Bind(&DrvEnableDriver));
      const ddiplay::ScriptResult result = ddiplay::ScriptRunner(&engine).Run(undisturbed);
      ASSERT_TRUE(result.ok) << "line " << result.line << ": " << result.error;
      clean = engine.output();
    }
    Engine engine;
    ASSERT_TRUE(engine.Bind(&DrvEnableDriver));
    const ddiplay::ScriptResult result = ddiplay::ScriptRunner(&engine).Run(script);
    EXPECT_TRUE(result.ok) << "line " << result.line << ": " << result.error;
    EXPECT_FALSE(engine.output().empty()) << "the first page reached the spooler";
    EXPECT_LT(engine.output().size(), clean.size());
    EXPECT_TRUE(IsPrefix(engine.output(), clean));
    ExpectNoLeak(engine);
  }
}

}  // namespace
