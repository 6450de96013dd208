// Reading documents: which drawings may name a pattern brush. A journal and
// the same records as the player hands them over follow one rule.
#include "document.h"

#include <gtest/gtest.h>

#include <vector>

#include "byteorder.h"
#include "c_heap_allocator.h"
#include "journal_writer.h"
#include "vector_sink.h"

namespace {

using namespace journal;
using Bytes = std::vector<uint8_t>;

using formats::kCHeapAllocator;

Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes out;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
  }
  return out;
}

// A one-page journal: brush 1 defined when `define_brush`, then a
// rectangle that names brush `brush` with flags `flags`.
Bytes BrushPage(bool define_brush, uint32_t brush, uint32_t flags) {
  Bytes out;
  JournalWriter w;
  InitWriter(&w, kCHeapAllocator, kCHeapAllocator);
  ytag::Block* docinfo = ytag::CreateBlock(kCHeapAllocator, BLOCK_DOCINFO, 0);
  const Bytes devmode(kDevmodeMinSize, 0);
  EXPECT_TRUE(ytag::AddElement(docinfo, kDocInfoDevmode, YTAG_UINT, 2, devmode.data(),
                               uint32_t(devmode.size())));
  EXPECT_TRUE(BeginJournal(&w, VectorSink(&out), nullptr, 1, docinfo));
  EXPECT_TRUE(StartPage(&w));
  if (define_brush) {
    const Bytes header = Words({0, 8, 8, 4, 0x00010001, 0});
    const Bytes bits(32, 0x55);
    const void* params[2] = {header.data(), bits.data()};
    const uint32_t lengths[2] = {uint32_t(header.size()), uint32_t(bits.size())};
    EXPECT_TRUE(WriteRecord(&w, IMFR_BRUSH, 1, 2, params, lengths));
  }
  DrawOperation d;
  d.op = IMFOP_RECT;
  d.fore = 0x0000FF;
  d.back = 0xFFFFFF;
  d.flags = flags | (kMixCopyPen << kDrawMixShift);
  d.brush = brush;
  const Point corners[2] = {{10, 10}, {99, 99}};
  d.points = corners;
  d.point_count = 2;
  EXPECT_TRUE(WriteDrawOp(&w, d));
  EXPECT_TRUE(EndPage(&w, nullptr, 0));
  EXPECT_TRUE(EndDocument(&w));
  ReleaseWriter(&w);
  return out;
}

// The journal's records without its signature: what the player hands the
// renderer for a document played in stream order.
Bytes Played(const Bytes& journal) {
  return Bytes(journal.begin() + kSignatureSize, journal.end());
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
    const Bytes journal = BrushPage(c.define_brush, c.brush, c.flags);
    for (const Bytes& bytes : {journal, Played(journal)}) {
      SCOPED_TRACE(std::string(c.what) +
                   (bytes.size() == journal.size() ? ", journal" : ", played"));
      imfrender::Document document;
      std::string error;
      const bool read = imfrender::ReadDocument({bytes.data(), bytes.size()}, &document, &error);
      if (c.refusal == nullptr) {
        EXPECT_TRUE(read) << error;
        EXPECT_EQ(document.pages.size(), 1u);
      } else {
        EXPECT_FALSE(read);
        EXPECT_EQ(error.rfind("offset ", 0), 0u) << error;
        EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
      }
    }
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
