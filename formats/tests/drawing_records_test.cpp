// The drawing layer of the reader: payload decoding, id references, the
// clip stack, and bitmap bands read back to pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "bandcodec.h"
#include "byteorder.h"
#include "c_heap_allocator.h"
#include "journal_builder.h"
#include "journal_check.h"
#include "journal_writer.h"
#include "vector_sink.h"

namespace {

using namespace journal;
using Bytes = std::vector<uint8_t>;

using formats::kCHeapAllocator;
using journal_test::OnePage;
using journal_test::Words;

// Passes one parameter only when `b` is empty and the type is IMFR_FONT. Any other empty `b` still
// goes out as a second parameter with a null pointer and length 0. For example, Record2(w,
// IMFR_FONT, 1, Font()) writes one parameter, while a glyph always writes two.
void Record2(JournalWriter* w, uint32_t type, uint32_t value, const Bytes& a, const Bytes& b = {}) {
  const void* params[2] = {a.data(), b.empty() ? nullptr : b.data()};
  const uint32_t lengths[2] = {uint32_t(a.size()), uint32_t(b.size())};
  // A failed write is reported through EXPECT_TRUE, so the test goes on and the later check shows
  // what the journal then holds.
  EXPECT_TRUE(WriteRecord(w, type, value, b.empty() && type == IMFR_FONT ? 1 : 2, params, lengths));
}

// A zero-filled descriptor that carries its own size in its first word and 'F' as the first 16-bit
// unit of the face name. The zero bytes after that unit end the name.
Bytes Font() {
  Bytes d(kFontDescriptorSize, 0);
  bytes::Store32(d.data(), kFontDescriptorSize);
  bytes::Store16(d.data() + kFontFaceName, 'F');
  return d;
}

// A glyph header of an 8 x 2 glyph (one byte a row) of font `font`.
Bytes Glyph(uint32_t font) { return Words({font, 0x80, 'x', 9, 8, 2, 1, 1, 0, 2, 8, 0}); }

// `points` is taken by value, so `d.points` stays valid until WriteDrawOp returns. An empty
// `extra` is passed as a null pointer with size 0.
void Draw(JournalWriter* w, uint32_t op, uint32_t flags, std::vector<Point> points,
          const Bytes& extra = {}, uint32_t brush = 0, uint32_t glyph = 0,
          uint32_t fore = 0x000000) {
  DrawOperation d;
  d.op = op;
  d.fore = fore;
  d.flags = flags;
  d.brush = brush;
  d.glyph = glyph;
  d.points = points.data();
  d.point_count = uint32_t(points.size());
  d.extra = extra.empty() ? nullptr : extra.data();
  d.extra_size = uint32_t(extra.size());
  EXPECT_TRUE(WriteDrawOp(w, d));
}

// Unlike Draw, no foreground colour is set here. A clip written through Draw, whose `fore` is 0,
// is refused as a clip with a colour (see the "clip with a colour" case below).
void Clip(JournalWriter* w) {
  DrawOperation d;
  d.op = IMFOP_RECT;
  d.flags = kDrawFlagClip;
  // The clip rectangle runs from (0, 0) to (10, 10). The drawings inside the clips in the accepted
  // test stay within it.
  const Point corners[2] = {{0, 0}, {10, 10}};
  d.points = corners;
  d.point_count = 2;
  EXPECT_TRUE(WriteDrawOp(w, d));
}

// IMFR_ENDCLIP carries value 0 and no parameters. Each one closes the innermost clip still in
// force.
void EndClip(JournalWriter* w) { EXPECT_TRUE(WriteRecord(w, IMFR_ENDCLIP, 0, 0, nullptr, nullptr)); }

// A band of `rows` rows of `stride` bytes at 8 bits per pixel, `width`
// pixels of region from byte `offset`; `data` is attached as given.
Bytes BandHeader(uint32_t width, uint32_t rows, uint32_t stride, uint32_t offset, uint32_t flags,
                 uint32_t compressed_size, uint32_t bpp = 8, uint32_t first_pixel = 0,
                 uint32_t palette_entries = 0) {
  // The palette, 4 bytes an entry, follows the fixed header directly. This is why the palette
  // offset is kBandHeaderSize and the further offset lies past the palette.
  Bytes h(kBandHeaderSize + 4 * palette_entries, 0);
  uint8_t* p = h.data();
  bytes::Store16(p + kBandSize, kBandHeaderSize);
  bytes::Store16(p + kBandKind, kBandHeaderKind);
  // kBandAttached is always set, because Band always hands the rows over as attached data.
  bytes::Store32(p + kBandFlags, flags | kBandAttached);
  // The destination corner is fixed at (5, 6), and Band builds its point rectangle from the same
  // corner.
  bytes::Store32(p + kBandDestLeft, 5);
  bytes::Store32(p + kBandDestTop, 6);
  bytes::Store32(p + kBandDestWidth, width);
  bytes::Store32(p + kBandDestHeight, rows);
  bytes::Store32(p + kBandFirstPixel, first_pixel);
  bytes::Store32(p + kBandSourceWidth, width);
  bytes::Store32(p + kBandSourceRows, rows);
  // Counts the bytes from the region offset up to the last pixel, rounded up. For width 3 at 8
  // bits this is 3. For width 5 from pixel 1 at 4 bits it is ((1 + 5) * 4 + 7) / 8 = 3.
  bytes::Store32(p + kBandRegionBytes, ((first_pixel + width) * bpp + 7) / 8);
  bytes::Store32(p + kBandDataBytes, rows * stride);
  bytes::Store32(p + kBandRegionOffset, offset);
  // The bitmap width is however many pixels fit in one stride. A stride of 4 gives 4 at 8 bits and
  // 8 at 4 bits.
  bytes::Store32(p + kBandBitmap + kBitmapWidth, stride * 8 / bpp);
  bytes::Store32(p + kBandBitmap + kBitmapHeight, rows);
  bytes::Store32(p + kBandBitmap + kBitmapRowBytes, stride);
  bytes::Store16(p + kBandBitmap + kBitmapPlanes, 1);
  bytes::Store16(p + kBandBitmap + kBitmapBitsPerPixel, uint16_t(bpp));
  bytes::Store32(p + kBandPaletteEntries, palette_entries);
  // A compressed size of 0 means the rows are stored unpacked. Any other value marks the band as
  // packed.
  bytes::Store32(p + kBandCompressed, compressed_size != 0 ? 1 : 0);
  bytes::Store32(p + kBandCompressedSize, compressed_size);
  bytes::Store16(p + kBandPaletteBytes, uint16_t(4 * palette_entries));
  bytes::Store16(p + kBandPaletteOffset, kBandHeaderSize);
  bytes::Store16(p + kBandFurtherOffset, uint16_t(kBandHeaderSize + 4 * palette_entries));
  return h;
}

// Reads the destination size back out of the header so that the points always match it. Width 3
// and height 2 give the rectangle (5, 6) to (7, 7).
void Band(JournalWriter* w, const Bytes& header, const Bytes& rows) {
  const uint32_t width = bytes::Load32(header.data() + kBandDestWidth);
  const uint32_t height = bytes::Load32(header.data() + kBandDestHeight);
  // The attached rows are set before the drawing operation, so the writer puts them on that
  // operation's record.
  SetAttachedData(w, rows.data(), uint32_t(rows.size()));
  Draw(w, IMFOP_BITMAP, 0, {{5, 6}, {int32_t(5 + width - 1), int32_t(6 + height - 1)}}, header);
}

// The scan must pass first: CheckDrawing works from what CheckJournal found, and a scan fault
// would make the drawing result meaningless.
DrawingSummary Check(const Bytes& journal) {
  const JournalView view = {journal.data(), journal.size()};
  const ScanResult scan = CheckJournal(view);
  EXPECT_TRUE(scan.ok()) << Describe(scan.error);
  return CheckDrawing(view, scan);
}

TEST(DrawingCheck, AcceptsWhatTheDriverWrites) {
  const DrawingSummary s = Check(OnePage([](JournalWriter* w) {
    Record2(w, IMFR_FONT, 1, Font());
    // The glyph is 8 x 2 with one byte a row, so its bits take exactly 2 bytes.
    Record2(w, IMFR_GLYPH, 2, Glyph(1), Bytes(2, 0xF0));
    Record2(w, IMFR_FONT, 1, Font());  // the space width came: same id again
    Clip(w);
    Draw(w, IMFOP_GLYPH, 0, {{0, -2}, {8, 0}}, {}, 0, 2);
    // The first word is the number of entries used. Each three-word entry starts with its glyph
    // id, so this run places glyph 2 twice.
    Draw(w, IMFOP_GLYPHRUN, 0, {{0, -2}, {17, 0}}, Words({2, 0, 0, 2, 9, 0, 2, 0, 0}));
    // A second clip inside the first, which accounts for the maximum clip depth of 2 checked
    // below.
    Clip(w);
    // Its fourth word is the row size, 4, which matches the 4 bytes of bits. The "rows of 1 bytes"
    // case below shows that a row size that is not DWORD-aligned is refused.
    Record2(w, IMFR_BRUSH, 1, Words({0, 8, 1, 4, 0x00010001, 0}), Bytes(4, 0x55));
    Draw(w, IMFOP_RECT, kDrawFlagPatternBrush, {{0, 0}, {3, 3}}, {}, 1);
    EndClip(w);
    // Both clips are closed before the page ends. Leaving one open is reported as a fault.
    EndClip(w);
    // Width 3 from byte 1 uses bytes 1 to 3 of each 4-byte row, so the region fits. The 8 bytes of
    // rows equal 2 rows times a stride of 4.
    Band(w, BandHeader(3, 2, 4, 1, 0, 0), Bytes(8, 7));
  }));
  ASSERT_TRUE(s.ok()) << Describe(s.error);
  // Two font records count as two fonts even though both use id 1.
  EXPECT_EQ(s.fonts, 2u);
  EXPECT_EQ(s.glyphs, 1u);
  EXPECT_EQ(s.brushes, 1u);
  EXPECT_EQ(s.bands, 1u);
  EXPECT_EQ(s.max_clip_depth, 2u);
}

TEST(DrawingCheck, ReportsDrawingsThatDoNotFitOrNameWhatIsNotThere) {
  struct Case {
    const char* name;
    std::function<void(JournalWriter*)> page;
    Fault fault;
    const char* says;
  };
  // The header of its case claims 2 rows of 4 bytes packed into these 4 bytes.
  const Bytes packed_wrong = {0x00, 1, 0xFE, 2};  // one row of 4 bytes short
  const Case cases[] = {
      {"clip end without a clip", [](JournalWriter* w) { EndClip(w); }, Fault::kBadClip,
       "IMFR_ENDCLIP without a clip"},
      {"clip left at the end of the page", [](JournalWriter* w) { Clip(w); }, Fault::kBadClip,
       "the page ends with 1 clip in force"},
      {"clip with a colour",
       [](JournalWriter* w) { Draw(w, IMFOP_RECT, kDrawFlagClip, {{0, 0}, {1, 1}}); },
       Fault::kBadClip, "without colour or brush"},
      {"glyph of no font",
       [](JournalWriter* w) { Record2(w, IMFR_GLYPH, 2, Glyph(1), Bytes(2, 0)); },
       Fault::kUnknownId, "font 1, which is not defined"},
      {"glyph taking a font's id",
       [](JournalWriter* w) {
         Record2(w, IMFR_FONT, 1, Font());
         // Fonts and glyphs draw their ids from one pool, so a glyph cannot reuse font 1's id.
         Record2(w, IMFR_GLYPH, 1, Glyph(1), Bytes(2, 0));
       },
       Fault::kBadDrawData, "id 1 is taken"},
      {"glyph bits of the wrong size",
       [](JournalWriter* w) {
         Record2(w, IMFR_FONT, 1, Font());
         // An 8 x 2 glyph with one byte a row needs 2 bytes of bits, not 3.
         Record2(w, IMFR_GLYPH, 2, Glyph(1), Bytes(3, 0));
       },
       Fault::kBadDrawData, "has 3 bytes of bits"},
      {"glyph never defined",
       [](JournalWriter* w) { Draw(w, IMFOP_GLYPH, 0, {{0, 0}, {1, 1}}, {}, 0, 4); },
       Fault::kUnknownId, "glyph 4 is not defined"},
      {"run of an undefined glyph",
       [](JournalWriter* w) {
         Draw(w, IMFOP_GLYPHRUN, 0, {{0, 0}, {1, 1}}, Words({1, 0, 0, 9, 0, 0}));
       },
       Fault::kUnknownId, "names glyph 9"},
      {"run using more entries than it has",
       [](JournalWriter* w) {
         // The count asks for 2 entries, but only one three-word entry follows the three header
         // words.
         Draw(w, IMFOP_GLYPHRUN, 0, {{0, 0}, {1, 1}}, Words({2, 0, 0, 9, 0, 0}));
       },
       Fault::kBadDrawData, "uses 2 of its 1 entries"},
      {"undefined brush",
       [](JournalWriter* w) {
         Draw(w, IMFOP_RECT, kDrawFlagPatternBrush, {{0, 0}, {1, 1}}, {}, 3);
       },
       Fault::kUnknownId, "brush 3"},
      {"defined brush named without the pattern flag",
       [](JournalWriter* w) {
         Record2(w, IMFR_BRUSH, 1, Words({0, 8, 1, 4, 0x00010001, 0}), Bytes(4, 0x55));
         // Without kDrawFlagPatternBrush the brush id is not looked up among the defined brushes,
         // so brush 1 is reported as unknown.
         Draw(w, IMFOP_RECT, 0, {{0, 0}, {1, 1}}, {}, 1);
       },
       Fault::kUnknownId, "brush 1"},
      {"brush rows not DWORD-aligned",
       [](JournalWriter* w) {
         // The row size is 1 byte, which is not a multiple of 4.
         Record2(w, IMFR_BRUSH, 1, Words({0, 8, 1, 1, 0x00010001, 0}), Bytes(1, 0));
       },
       Fault::kBadDrawData, "rows of 1 bytes"},
      {"band rows that do not unpack",
       [&](JournalWriter* w) { Band(w, BandHeader(4, 2, 4, 0, 0, 4), packed_wrong); },
       Fault::kBadDrawData, "do not unpack to 2 rows"},
      {"band shorter than its rows",
       [](JournalWriter* w) { Band(w, BandHeader(4, 2, 4, 0, 0, 0), Bytes(7, 0)); },
       Fault::kBadDrawData, "carries 7 bytes of rows, expected 8"},
      {"region past the end of a row",
       [](JournalWriter* w) { Band(w, BandHeader(4, 2, 4, 1, 0, 0), Bytes(8, 0)); },
       Fault::kBadDrawData, "does not lie in rows of 4 bytes"},
      {"first pixel beyond its byte",
       [](JournalWriter* w) { Band(w, BandHeader(2, 1, 4, 0, 0, 0, 4, 2), Bytes(4, 0)); },
       Fault::kBadDrawData, "does not lie in rows"},
      {"attached data on a rectangle",
       [](JournalWriter* w) {
         const Bytes data(4, 0);
         // Attached data set before a rectangle, which cannot carry them.
         SetAttachedData(w, data.data(), 4);
         Draw(w, IMFOP_RECT, 0, {{0, 0}, {1, 1}});
       },
       Fault::kBadDrawData, "attached data go with bitmap bands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DrawingSummary s = Check(OnePage(c.page));
    EXPECT_EQ(s.error.fault, c.fault) << Describe(s.error);
    EXPECT_NE(s.error.message.find(c.says), std::string::npos) << s.error.message;
    // Every fault is reported at a record, so its offset lies past the 4-byte signature.
    EXPECT_GT(s.error.offset, 4u);
  }
}

// A 4-bit band of 5 pixels from the second pixel of byte 1 in rows of 4
// bytes, packed, bottom-up and mirrored, read back through its palette.
TEST(BitmapBandExpand, UndoesPackingRowOrderMirroringAndThePalette) {
  const uint32_t stride = 4, rows = 3;
  // Rows that differ in their last byte only, so that the band packs smaller.
  const Bytes raw = {0x34, 0x34, 0x34, 0x34, 0x34, 0x34, 0x34, 0x56, 0x34, 0x34, 0x34, 0x78};
  bandcodec::BandDescription desc = {rows, stride, raw.data()};
  bandcodec::ControlBlock control = {};
  control.size = bandcodec::kControlBlockSize;
  // The first call is made without an output buffer. It is expected to return 1 and to leave the
  // needed size in `output_capacity`.
  ASSERT_EQ(bandcodec::CompressBand(&desc, &control), 1u);
  Bytes packed(control.output_capacity), work(stride);
  control.output = packed.data();
  control.work_row = work.data();
  // The second call has the output buffer and a one-row work buffer. It returns the packed size,
  // and 0 means it failed.
  const uint32_t packed_size = bandcodec::CompressBand(&desc, &control);
  ASSERT_NE(packed_size, 0u);
  packed.resize(packed_size);

  // Width 5 from pixel 1 at 4 bits needs ((1 + 5) * 4 + 7) / 8 = 3 bytes from byte 1, which fits a
  // 4-byte row. A stride of 4 at 4 bits makes the bitmap 8 pixels wide.
  Bytes header = BandHeader(5, rows, stride, 1, kBandBottomUp | kBandMirrored, packed_size, 4, 1, 16);
  // A grey ramp in which palette index i maps to 0x010101 * i, so index 8 reads back as 0x080808.
  for (uint32_t i = 0; i < 16; ++i) bytes::Store32(&header[kBandHeaderSize + 4 * i], 0x010101 * i);
  const Bytes journal = OnePage([&](JournalWriter* w) { Band(w, header, packed); });
  const JournalView view = {journal.data(), journal.size()};
  const ScanResult scan = CheckJournal(view);
  ASSERT_TRUE(CheckDrawing(view, scan).ok());
  Record record;
  // The band is the only IMFR_DRAWDATA record on the page, so the latest one is the band.
  ASSERT_TRUE(ReadRecordAt(view, scan.latest[IMFR_DRAWDATA], &record, nullptr));
  DrawRecord draw;
  ASSERT_TRUE(DecodeDraw(record, &draw, nullptr));
  BitmapBand band;
  Error error;
  ASSERT_TRUE(DecodeBitmapBand(record, draw, &band, &error)) << Describe(error);
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(ExpandBitmapBand(band, &pixels, &error)) << Describe(error);
  // The band expands to 5 pixels a row times 3 rows.
  ASSERT_EQ(pixels.size(), 15u);
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      // For y 0 and x 0, the memory row is 2 and the pixel is 5. Pixel 5 lies in byte 1 + 5 / 2 =
      // 3 of that row, so it is raw[11] = 0x78. An odd pixel takes the low nibble, giving 8, and
      // the expected colour is 0x080808.
      const uint32_t memory_row = rows - 1 - y, pixel = 1 + (4 - x);  // flipped, mirrored
      const uint8_t byte = raw[memory_row * stride + 1 + pixel / 2];
      const uint32_t index = pixel % 2 ? byte & 15 : byte >> 4;
      EXPECT_EQ(pixels[y * 5 + x], 0x010101 * index) << x << ", " << y;
    }
  }
}

}  // namespace
