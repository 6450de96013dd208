// Reading documents: which pattern brushes and glyphs a drawing may name. A
// journal and the same records as the player hands them over follow one
// rule.
#include "document.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "byteorder.h"
#include "c_heap_allocator.h"
#include "journal_builder.h"
#include "journal_writer.h"
#include "vector_sink.h"

namespace {

using namespace journal;
using Bytes = std::vector<uint8_t>;

using formats::kCHeapAllocator;
using journal_test::OnePage;
using journal_test::Words;

void Record2(JournalWriter* w, uint32_t type, uint32_t value, const Bytes& a, const Bytes& b) {
  const void* params[2] = {a.data(), b.data()};
  const uint32_t lengths[2] = {uint32_t(a.size()), uint32_t(b.size())};
  EXPECT_TRUE(WriteRecord(w, type, value, 2, params, lengths));
}

// A one-page journal: brush 1 defined when `define_brush`, then a
// rectangle that names brush `brush` with flags `flags`.
Bytes BrushPage(bool define_brush, uint32_t brush, uint32_t flags) {
  return OnePage([&](JournalWriter* w) {
    if (define_brush) Record2(w, IMFR_BRUSH, 1, Words({0, 8, 8, 4, 0x00010001, 0}), Bytes(32, 0x55));
    DrawOperation d;
    d.op = IMFOP_RECT;
    d.fore = 0x0000FF;
    d.back = 0xFFFFFF;
    d.flags = flags | (kMixCopyPen << kDrawMixShift);
    d.brush = brush;
    const Point corners[2] = {{10, 10}, {99, 99}};
    d.points = corners;
    d.point_count = 2;
    EXPECT_TRUE(WriteDrawOp(w, d));
  });
}

// A one-page journal: font 1 and its 8 x 2 glyph 2, then a single glyph
// that names `single` and a run of glyph 2 and glyph `second`.
Bytes GlyphPage(uint32_t single, uint32_t second) {
  return OnePage([&](JournalWriter* w) {
    Bytes font(kFontDescriptorSize, 0);
    bytes::Store32(font.data(), kFontDescriptorSize);
    const void* params[1] = {font.data()};
    const uint32_t lengths[1] = {uint32_t(font.size())};
    EXPECT_TRUE(WriteRecord(w, IMFR_FONT, 1, 1, params, lengths));
    Record2(w, IMFR_GLYPH, 2, Words({1, 0x80, 'x', 9, 8, 2, 1, 1, 0, 2, 8, 0}), Bytes(2, 0xF0));
    DrawOperation d;
    d.op = IMFOP_GLYPH;
    d.fore = 0;
    d.back = NO_COLOR;
    d.flags = kMixCopyPen << kDrawMixShift;
    d.glyph = single;
    const Point pen = {100, 100};
    d.reference = &pen;
    const Point box[2] = {{100, 98}, {108, 100}};
    d.points = box;
    d.point_count = 2;
    EXPECT_TRUE(WriteDrawOp(w, d));
    const Bytes run = Words({2, 100, 0, 2, 9, 0, second, 0, 0});
    d.op = IMFOP_GLYPHRUN;
    d.glyph = 0;
    const Point run_box[2] = {{100, 98}, {117, 100}};
    d.points = run_box;
    d.extra = run.data();
    d.extra_size = uint32_t(run.size());
    EXPECT_TRUE(WriteDrawOp(w, d));
  });
}

// The journal's records without its signature: what the player hands the
// renderer for a document played in stream order.
Bytes Played(const Bytes& journal) {
  return Bytes(journal.begin() + kSignatureSize, journal.end());
}

// Reads `journal`, and its records as the player hands them over: both
// are read, or both are refused with `refusal` in the message.
void ExpectRead(const Bytes& journal, const char* refusal) {
  for (const Bytes& bytes : {journal, Played(journal)}) {
    SCOPED_TRACE(bytes.size() == journal.size() ? "journal" : "played");
    imfrender::Document document;
    std::string error;
    const bool read = imfrender::ReadDocument({bytes.data(), bytes.size()}, &document, &error);
    if (refusal == nullptr) {
      EXPECT_TRUE(read) << error;
      EXPECT_EQ(document.pages.size(), 1u);
    } else {
      EXPECT_FALSE(read);
      EXPECT_EQ(error.rfind("offset ", 0), 0u) << error;
      EXPECT_NE(error.find(refusal), std::string::npos) << error;
    }
  }
}

TEST(DocumentBrushes, ADrawingNamesOnlyAPatternBrushDefinedBeforeIt) {
  struct Case {
    const char* what;
    bool define_brush;
    uint32_t brush;
    uint32_t flags;
    const char* refusal;  // in the error, or null when the document is read
  };
  const Case kCases[] = {
      {"no brush", false, 0, 0, nullptr},
      {"the brush defined before it", true, 1, kDrawFlagPatternBrush, nullptr},
      {"a brush no record defines", true, 2, kDrawFlagPatternBrush, "brush 2"},
      {"a brush and no brush record at all", false, 1, kDrawFlagPatternBrush, "brush 1"},
      {"a defined brush without the pattern flag", true, 1, 0, "brush 1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ExpectRead(BrushPage(c.define_brush, c.brush, c.flags), c.refusal);
  }
}

// A glyph no record defines is refused, not left out of the page: the
// driver never names one, so the journal is broken.
TEST(DocumentGlyphs, ADrawingNamesOnlyGlyphsDefinedBeforeIt) {
  struct Case {
    const char* what;
    uint32_t single, second;
    const char* refusal;
  };
  const Case kCases[] = {
      {"every glyph defined", 2, 2, nullptr},
      {"a single glyph no record defines", 4, 2, "glyph 4 is not defined"},
      {"a run entry no record defines", 2, 5, "entry 1 of the glyph run names glyph 5"},
      {"a run entry naming the font", 2, 1, "names glyph 1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ExpectRead(GlyphPage(c.single, c.second), c.refusal);
  }
}

TEST(DocumentDevmodes, PlayedRecordsWhoseDevmodeDoesNotDecodeAreRefused) {
  // A journal's records are checked whole before they are read; played
  // records only one by one, so a document information block of the wrong
  // kind must not pass as a page without its devmode.
  Bytes played = Played(BrushPage(false, 0, 0));
  const uint32_t docinfo = bytes::Load32(played.data() + kRecSize);  // behind IMFR_JOB
  ASSERT_EQ(bytes::Load32(played.data() + docinfo + kRecType), uint32_t{IMFR_DOCINFO});
  // The block's first element, tag 0 with the kind as its immediate value.
  const uint32_t kind_at = docinfo + kRecOffsetTable + 8;
  ASSERT_EQ(played[kind_at], BLOCK_DOCINFO);
  played[kind_at] = BLOCK_DEVMODE;
  imfrender::Document document;
  std::string error;
  EXPECT_FALSE(imfrender::ReadDocument({played.data(), played.size()}, &document, &error));
  EXPECT_EQ(error.rfind("offset " + std::to_string(docinfo) + ": ", 0), 0u) << error;
}

}  // namespace
