// Bitmaps and brushes: block transfers recorded as rectangles, brush
// records and bitmap bands, and bands read back to pixels.
#include "drawing_fixture.h"

namespace {

using namespace journal;
using gdiengine::Bitmap;
using gdiengine::BrushObject;
using gdiengine::ClipObject;
using gdiengine::XlateObject;
using Kind = gdiengine::XlateObject::Kind;
using Ints = std::vector<int32_t>;
using TypeList = std::vector<uint32_t>;

// One bitmap band decoded from a draw record, with its pixels expanded so they can be compared
// with the source.
struct Band {
  BitmapBand header;
  std::vector<uint32_t> pixels;  // as the destination shows them
};

// Decodes every IMFR_DRAWDATA record of a page as a bitmap band and skips all other record types.
// A decode failure is reported with EXPECT, not ASSERT, so the band is still pushed and the later
// count and pixel checks show the damage.
std::vector<Band> Bands(const std::vector<Record>& page) {
  std::vector<Band> bands;
  for (const Record& r : page) {
    if (r.type != IMFR_DRAWDATA) continue;
    DrawRecord draw;
    Band band;
    Error error;
    EXPECT_TRUE(DecodeDraw(r, &draw, &error));
    EXPECT_TRUE(DecodeBitmapBand(r, draw, &band.header, &error)) << Describe(error);
    EXPECT_TRUE(ExpandBitmapBand(band.header, &band.pixels, &error)) << Describe(error);
    bands.push_back(std::move(band));
  }
  return bands;
}

// Pixel values that do not repeat in any pattern the packer could exploit,
// over the top rows; the rest flat, so that some bands pack and some not.
uint32_t Noise(uint32_t x, uint32_t y) {
  // Multiplies each coordinate by a different odd constant and mixes the bits with xor-shifts and
  // a further multiply, so neighbouring pixels differ in most bits.
  uint32_t v = x * 0x9E3779B1u ^ y * 0x85EBCA77u;
  v ^= v >> 15;
  v *= 0x2C1B3C6Du;
  return v ^ (v >> 12);
}

// Fills a bitmap of the given format. Rows 0 to 139 come from Noise, and later rows from a
// gradient that changes every 4 columns and 64 rows, which leaves runs for the packer. Each value
// is masked to the format's depth, and formats of 8 bits or fewer get a palette of 2^bpp entries.
std::unique_ptr<Bitmap> MakeBitmap(ULONG format, LONG width, LONG height, bool top_down) {
  auto bitmap = std::make_unique<Bitmap>(format, width, height, top_down);
  const uint32_t bpp = bitmap->bits_per_pixel();
  // Shifting 1u by 32 is undefined, so the full mask is chosen directly for 32 bits; 4 bits gives
  // 0xF and 24 bits gives 0xFFFFFF.
  const uint32_t mask = bpp == 32 ? 0xFFFFFFFF : (1u << bpp) - 1;
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      // The step count times 0x010203 raises each channel at its own rate; for x=8 and y=200, 2 +
      // 3 = 5 steps give 0x050A0F.
      const uint32_t v = y < 140 ? Noise(x, y) : (x / 4 + y / 64) * 0x010203;
      bitmap->SetPixel(x, y, v & mask);
    }
  }
  if (bpp <= 8) {
    // Only indexed formats get a palette, and XlateObject::Table reads it in the round-trip test.
    for (uint32_t i = 0; i < (1u << bpp); ++i) bitmap->palette.push_back(Noise(i, 7) & 0xFFFFFF);
  }
  return bitmap;
}

// One case of the blit round trip: the source format and row order, the colour translation, and
// how the destination rectangle is flipped or stretched.
struct RoundTrip {
  const char* name;
  ULONG format;
  bool top_down;
  Kind translation;
  bool expose_table;  // else the table comes through XLATEOBJ_piVector
  bool mirrored;      // destination reversed horizontally
  bool upside_down;   // destination reversed vertically
  int height_scale;   // destination height / source height
  uint32_t band_bits; // bits per pixel the bands must carry
};

// Lets gtest name a failing parameter by its case name instead of dumping its bytes.
void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.name; }

class BitmapRoundTrip : public DrawingTest, public testing::WithParamInterface<RoundTrip> {};

// A region of a 300 x 300 bitmap, blitted and read back from the journal,
// equals the source region translated to device colours, in the
// destination's orientation. The region starts inside a byte below 8 bits
// per pixel and has more pixels than a 16-bit source has values.
TEST_P(BitmapRoundTrip, BandsReadBackAsTheSourcePixels) {
  const RoundTrip& c = GetParam();
  Open();
  auto source = MakeBitmap(c.format, 300, 300, c.top_down);
  // Builds the translation the case names: a palette table that is either exposed or reached
  // through the vector, the identity, or a fixed function such as a channel swap or an inversion.
  const XlateObject translation = c.translation == Kind::kTable
                                      ? XlateObject::Table(source->palette, c.expose_table)
                                  : c.translation == Kind::kTrivial
                                      ? XlateObject::Trivial()
                                      : XlateObject::Function(c.translation);
  // The region is 290 x 290 = 84,100 pixels, more than the 65,536 values of a 16-bit source, and
  // its left edge x=3 falls inside a byte for 1 and 4 bits per pixel.
  const RECTL from = {3, 5, 293, 295};
  // Only the height scales: with height_scale 2 the destination is 290 wide and 580 tall.
  const LONG width = from.right - from.left, height = (from.bottom - from.top) * c.height_scale;
  RECTL to = {100, 200, 100 + width, 200 + height};
  // Swapped edges make the rectangle run right to left or bottom to top, and the driver must read
  // this as a flip; the expected-pixel loop below mirrors the source index in the same way.
  if (c.mirrored) std::swap(to.left, to.right);
  if (c.upside_down) std::swap(to.top, to.bottom);
  // The engine is given a copy, so the expected colours are computed from an object the call never
  // received.
  XlateObject given = translation;
  ASSERT_TRUE(engine_.StretchBlt(device_, source.get(), nullptr, &given, to, from));
  const std::vector<Band> bands = Bands(Close());

  // Counts source rows (290), not destination rows; a stretched band still carries only the source
  // rows.
  const uint32_t rows = from.bottom - from.top;
  const bool banded = c.height_scale == 1;
  // At the source's own height the 290 rows split into bands of 128, 128 and 34; a stretched blit
  // is one band.
  ASSERT_EQ(bands.size(), banded ? 3u : 1u);
  // Every pixel starts as a marker value, so a row that no band covered shows up as a mismatch.
  std::vector<uint32_t> shown(size_t(width) * rows, 0xDEADBEEF);
  uint32_t next_top = 200;
  for (const Band& band : bands) {
    const BitmapBand& h = band.header;
    EXPECT_EQ(h.bits_per_pixel, c.band_bits);
    EXPECT_EQ(h.dest_left, 100);
    EXPECT_EQ(h.dest_width, uint32_t(width));
    EXPECT_EQ(h.dest_top, int32_t(next_top)) << "bands fill the destination top down";
    // Unscaled, a band covers as many destination rows as it carries; a stretched band spans all
    // 580 destination rows with its 290 source rows.
    EXPECT_EQ(h.dest_height, banded ? h.rows : uint32_t(height));
    // 0xCC is the plain source-copy raster operation.
    EXPECT_EQ(h.rop3, 0xCCu);
    ASSERT_EQ(h.source_width, uint32_t(width));
    // A band's first row is its destination top minus 200; for the single stretched band this is
    // 0, and its 290 rows fill shown.
    const uint32_t first_row = h.dest_top - 200;
    for (uint32_t y = 0; y < h.rows; ++y) {
      for (uint32_t x = 0; x < h.source_width; ++x) {
        shown[(first_row + y) * width + x] = band.pixels[y * h.source_width + x];
      }
    }
    // Each band must start where the previous one ended: at 200, 328 and 456 when unscaled.
    next_top += banded ? h.rows : height;
  }
  if (banded) {
    EXPECT_EQ(bands[0].header.rows, 128u);
  }

  int mismatches = 0;
  for (uint32_t y = 0; y < rows; ++y) {
    for (LONG x = 0; x < width; ++x) {
      // Maps destination column x to a source column; when mirrored, x=0 reads sx=292, the
      // region's last column. sy does the same with 294 when upside down.
      const LONG sx = c.mirrored ? from.right - 1 - x : from.left + x;
      const LONG sy = c.upside_down ? from.bottom - 1 - LONG(y) : from.top + LONG(y);
      // Only the low 24 bits of the translated colour are compared.
      const uint32_t expected = translation.Translate(source->Pixel(sx, sy)) & 0xFFFFFF;
      // Reports only the first three mismatches; the total is still checked after the loop.
      if (shown[y * width + x] != expected && ++mismatches <= 3) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex
                      << shown[y * width + x] << ", expected 0x" << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The last field is the depth the bands must carry. Indexed sources keep their depth, 16-bit
// sources and non-trivial 32-bit sources become 24-bit, and a trivially translated 32-bit source
// stays at 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Formats, BitmapRoundTrip,
    testing::Values(
        RoundTrip{"1bpp", BMF_1BPP, true, Kind::kTable, true, false, false, 1, 1},
        RoundTrip{"1bpp_mirrored_bottom_up", BMF_1BPP, false, Kind::kTable, true, true, false, 1, 1},
        RoundTrip{"4bpp_bottom_up", BMF_4BPP, false, Kind::kTable, true, false, false, 1, 4},
        RoundTrip{"4bpp_upside_down", BMF_4BPP, true, Kind::kTable, true, false, true, 1, 4},
        RoundTrip{"8bpp_vector_bottom_up_upside_down", BMF_8BPP, false, Kind::kTable, false, false,
                  true, 1, 8},
        RoundTrip{"8bpp_double_height", BMF_8BPP, true, Kind::kTable, true, false, false, 2, 8},
        RoundTrip{"16bpp_565", BMF_16BPP, true, Kind::kBitfields565, true, false, false, 1, 24},
        RoundTrip{"16bpp_555_mirrored_bottom_up", BMF_16BPP, false, Kind::kBitfields555, true, true,
                  false, 1, 24},
        RoundTrip{"24bpp_bgr", BMF_24BPP, true, Kind::kSwap, true, false, false, 1, 24},
        RoundTrip{"24bpp_trivial_bottom_up", BMF_24BPP, false, Kind::kTrivial, true, false, false,
                  1, 24},
        RoundTrip{"24bpp_inverted_mirrored", BMF_24BPP, true, Kind::kInvert, true, true, false, 1,
                  24},
        RoundTrip{"24bpp_bgr_stretched", BMF_24BPP, false, Kind::kSwap, true, true, true, 2, 24},
        RoundTrip{"32bpp_trivial", BMF_32BPP, true, Kind::kTrivial, true, false, false, 1, 32},
        RoundTrip{"32bpp_bgr_mirrored_upside_down", BMF_32BPP, false, Kind::kSwap, true, true, true,
                  1, 24},
        // Through byte colour tables (565 channel shifts), and pixel by pixel
        // (an inversion is no OR of its bytes' colours).
        RoundTrip{"32bpp_565_channels", BMF_32BPP, true, Kind::kBitfields565, true, false, false,
                  1, 24},
        RoundTrip{"32bpp_inverted", BMF_32BPP, true, Kind::kInvert, true, false, false, 1, 24}),
    [](const auto& info) { return std::string(info.param.name); });

// A 40 x 300 image copied at its own size becomes bands of 128, 128 and 44 rows, placed at 20, 148
// and 276. The same image stretched to 600 rows stays one band of 300 source rows.
TEST_F(DrawingTest, BandsOfAnImageAtItsOwnSizeHold128RowsAndAScaledImageIsOneBand) {
  Open();
  auto image = MakeBitmap(BMF_24BPP, 40, 300, true);
  XlateObject swap = XlateObject::Function(Kind::kSwap);
  ASSERT_TRUE(engine_.BitBlt(device_, image.get(), nullptr, &swap, {10, 20, 50, 320}, {0, 0},
                             nullptr, 0xCCCC));
  ASSERT_TRUE(engine_.StretchBlt(device_, image.get(), nullptr, &swap, {10, 400, 50, 1000},
                                 {0, 0, 40, 300}));
  const auto page = Close();
  const auto draws = Draws(page);
  ASSERT_EQ(draws.size(), 4u);
  // Corners are inclusive: the destination {10, 20, 50, 320} is recorded ending at 49 and 319, and
  // its bands split it at 147 and 275.
  const Ints expected[] = {{10, 20, 49, 147}, {10, 148, 49, 275}, {10, 276, 49, 319},
                           {10, 400, 49, 999}};
  bool packed = false, raw = false;
  for (size_t i = 0; i < draws.size(); ++i) {
    EXPECT_EQ(draws[i].op, IMFOP_BITMAP);
    EXPECT_EQ(Coordinates(draws[i]), expected[i]);
    BitmapBand band;
    ASSERT_TRUE(DecodeBitmapBand(page[i], draws[i], &band, nullptr));
    // 128 + 128 + 44 = 300 rows for the copied image; the stretched one carries all 300 rows in
    // one band.
    EXPECT_EQ(band.rows, i < 3 ? (i < 2 ? 128u : 44u) : 300u);
    EXPECT_TRUE(band.flags & kBandBgr) << "BGR rows go as they are";
    packed = packed || band.compressed;
    raw = raw || !band.compressed;
  }
  EXPECT_TRUE(packed && raw) << "bands that pack go packed, the others raw";
}

// A one-bit image with a black-and-white palette marks its band as grey and leaves the trailer's
// no-colour flag set. With blue as the second entry, neither holds.
TEST_F(DrawingTest, OneBitImagesWithAGreyPaletteLeaveThePageWithoutColour) {
  for (const ULONG second : {0xFFFFFFu, 0x0000FFu}) {
    SCOPED_TRACE(second);
    gdiengine::Engine engine;
    ASSERT_TRUE(engine.Bind(&DrvEnableDriver));
    gdiengine::Engine::Device* device = engine.EnableDevice(gdiengine::BuildDevmode({}), L"LPT1:");
    ASSERT_TRUE(engine.StartDoc(device, L"Grey", 1) && engine.StartPage(device));
    Bitmap image(BMF_1BPP, 16, 8);
    XlateObject table = XlateObject::Table({0x000000, second});
    ASSERT_TRUE(engine.BitBlt(device, &image, nullptr, &table, {0, 0, 16, 8}, {0, 0}, nullptr,
                              0xCCCC));
    ASSERT_TRUE(engine.SendPage(device) && engine.EndDoc(device, 0));
    engine.DisableDevice(device);
    const std::vector<uint8_t> bytes = engine.output();
    const ScanResult scan = CheckJournal({bytes.data(), bytes.size()});
    ASSERT_TRUE(scan.ok() && scan.has_trailer) << Describe(scan.error);
    EXPECT_EQ(scan.trailer.no_color, second == 0xFFFFFF);
    Record record;
    // Reads back the DRAWDATA record whose offset the scan kept, which is the band of the single
    // blit on this page.
    ASSERT_TRUE(ReadRecordAt({bytes.data(), bytes.size()}, scan.latest[IMFR_DRAWDATA], &record,
                             nullptr));
    BitmapBand band;
    ASSERT_TRUE(DecodeBitmapBand(record, DrawOf(record), &band, nullptr));
    EXPECT_EQ((band.flags & kBandGreyPalette) != 0, second == 0xFFFFFF);
    EXPECT_EQ(band.palette_entries, 2u);
    // This engine is local to the loop, so its live blocks are checked before it goes out of
    // scope.
    EXPECT_EQ(engine.live_blocks(), 0u);
  }
}

TEST_F(DrawingTest, BlitsReadOnlyThePixelsOfTheSourceBitmap) {
  Open();
  auto image = MakeBitmap(BMF_8BPP, 16, 16, true);
  XlateObject table = XlateObject::Table(image->palette);
  // Ten columns and five rows of the source lie outside it: the destination
  // loses them too.
  ASSERT_TRUE(engine_.BitBlt(device_, image.get(), nullptr, &table, {100, 100, 120, 120},
                             {-10, -5}, nullptr, 0xCCCC));
  // Nothing of the source lies under this one.
  ASSERT_TRUE(engine_.BitBlt(device_, image.get(), nullptr, &table, {0, 0, 20, 20}, {16, 0},
                             nullptr, 0xCCCC));
  // Run-length sources are declined.
  Bitmap rle(BMF_8RLE, 16, 16);
  // The run-length source makes BitBlt return failure, and no record is written.
  EXPECT_FALSE(engine_.BitBlt(device_, &rle, nullptr, &table, {0, 0, 16, 16}, {0, 0}, nullptr,
                              0xCCCC));
  const auto page = Close();
  const std::vector<Band> bands = Bands(page);
  // Only the first blit draws: the second lies wholly beyond the 16-column source, and the
  // run-length one is declined.
  ASSERT_EQ(bands.size(), 1u);
  const BitmapBand& h = bands[0].header;
  // Source offset (-10, -5) puts source pixel (0, 0) under destination (110, 105). Of the 20 x 20
  // rectangle, 10 columns and 15 rows remain.
  EXPECT_EQ(h.dest_left, 110);
  EXPECT_EQ(h.dest_top, 105);
  EXPECT_EQ(h.source_width, 10u);
  EXPECT_EQ(h.rows, 15u);
  // The band's first pixel is the source's top-left pixel looked up in its palette.
  EXPECT_EQ(bands[0].pixels[0], image->palette[image->Pixel(0, 0)]);
}

TEST_F(DrawingTest, FillsWithoutASourceAreRectangles) {
  Open();
  auto clip = ClipObject::Rectangle({0, 0, 50, 50}, 4);
  // BLACKNESS without a brush; then the destination left alone, which
  // records nothing at all, not even its clip.
  ASSERT_TRUE(engine_.BitBlt(device_, nullptr, nullptr, nullptr, {5, 6, 15, 16}, {0, 0}, nullptr,
                             0x0000));
  ASSERT_TRUE(engine_.BitBlt(device_, nullptr, clip.get(), nullptr, {5, 6, 15, 16}, {0, 0},
                             nullptr, 0xAAAA));
  auto blue = BrushObject::Solid(0xFF0000);
  ASSERT_TRUE(engine_.BitBlt(device_, nullptr, nullptr, nullptr, {0, 0, 4, 4}, {0, 0},
                             blue.get(), 0x5A5A));  // PATINVERT
  const auto page = Close();
  // Two draws only: the 0xAAAA blit left no record, not even its clip.
  ASSERT_EQ(TypeList(Types(page)), (TypeList{IMFR_DRAW, IMFR_DRAW}));
  const auto draws = Draws(page);
  EXPECT_EQ(draws[0].op, IMFOP_RECT);
  // The mix field holds the binary raster code: rop 0x00 becomes 1 (black), and 0x5A below becomes
  // 7 (pattern xor destination).
  EXPECT_EQ(draws[0].flags, 1u << kDrawMixShift);
  EXPECT_EQ(draws[0].fore_color, 0u);
  EXPECT_EQ(draws[0].back_color, 0u);
  EXPECT_EQ(Coordinates(draws[0]), (Ints{5, 6, 14, 15})) << "inclusive corners";
  EXPECT_EQ(draws[1].flags, 7u << kDrawMixShift);
  // The solid brush's colour 0xFF0000 is recorded as given.
  EXPECT_EQ(draws[1].fore_color, 0xFF0000u);
}

TEST_F(DrawingTest, EveryUseOfAPatternBrushRecordsTheBrush) {
  Open();
  Bitmap pattern(BMF_1BPP, 8, 8);
  // The first byte of each row is 0x81 on even rows and 0x02 on odd rows, because 0x81 shifted
  // left by one is truncated to a byte.
  for (LONG y = 0; y < 8; ++y) pattern.Row(y)[0] = static_cast<uint8_t>(0x81 << (y % 2));
  auto brush = BrushObject::Pattern(&pattern, XlateObject::Table({0x202020, 0xC0C0C0}));
  ASSERT_TRUE(engine_.BitBlt(device_, nullptr, nullptr, nullptr, {0, 0, 64, 64}, {0, 0},
                             brush.get(), 0xF0F0));
  gdiengine::PathObject square;
  square.AddRectangle(0, 0, 10, 10);
  ASSERT_TRUE(engine_.FillPath(device_, square, nullptr, brush.get(), 0x0D0D, FP_ALTERNATEMODE));
  EXPECT_EQ(brush->realize_calls(), 1) << "realized once, recorded at each use";
  const auto page = Close();
  ASSERT_EQ(Types(page), (TypeList{IMFR_BRUSH, IMFR_DRAW, IMFR_BRUSH, IMFR_DRAW}));
  // The pattern header is a 24-byte BITMAP; rows are DWORD-aligned.
  const uint8_t header[24] = {0, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0, 1, 0, 1, 0};
  // The header's fields are type 0, width 8, height 8, 4 bytes per row, one plane, one bit per
  // pixel, and a zero bits pointer.
  ASSERT_EQ(page[0].param_sizes[0], 24u);
  EXPECT_EQ(std::vector<uint8_t>(page[0].params[0], page[0].params[0] + 24),
            std::vector<uint8_t>(header, header + 24));
  // Eight rows of 4 bytes give 32; row 0 starts at byte 0 and row 1 at byte 4.
  ASSERT_EQ(page[0].param_sizes[1], 32u);
  EXPECT_EQ(page[0].params[1][0], 0x81);
  EXPECT_EQ(page[0].params[1][4], 0x02);
  // Brush records are numbered from 1 in the order written, and each draw names the brush record
  // it uses.
  EXPECT_EQ(page[0].value, 1u);
  EXPECT_EQ(page[2].value, 2u);
  const auto draws = Draws(page);
  EXPECT_EQ(draws[0].brush, 1u);
  // Rop 0xF0 becomes mix 13 (copy pen), with the pattern-brush flag added.
  EXPECT_EQ(draws[0].flags, (13u << kDrawMixShift) | kDrawFlagPatternBrush);
  // The fore and back colours are the two entries of the pattern's translation table.
  EXPECT_EQ(draws[0].fore_color, 0x202020u);
  EXPECT_EQ(draws[0].back_color, 0xC0C0C0u);
  EXPECT_EQ(draws[1].op, IMFOP_POLYGON);
  EXPECT_EQ(draws[1].brush, 2u);
  EXPECT_TRUE(scan_.trailer.no_color) << "a one-bit pattern is no colour of its own";
}

TEST_F(DrawingTest, ABrushThatCannotBeRealizedPaintsNothing) {
  Open();
  Bitmap pattern(BMF_8BPP, 8, 8);
  auto brush = BrushObject::Pattern(&pattern, XlateObject::Trivial());
  // The brush's next allocation is refused, so realizing it fails; BitBlt still succeeds, and
  // nothing reaches the page.
  brush->FailNextAllocation();
  EXPECT_TRUE(engine_.BitBlt(device_, nullptr, nullptr, nullptr, {0, 0, 8, 8}, {0, 0}, brush.get(),
                             0xF0F0));
  EXPECT_TRUE(Types(Close()).empty());
}

TEST_F(DrawingTest, HatchedRectanglesWithATransparentBackgroundAreClippedLinesOnly) {
  Open();
  auto hatch = BrushObject::Hatch(HS_VERTICAL, 0x00FF00, 0xFFFFFF);
  ASSERT_TRUE(engine_.BitBlt(device_, nullptr, nullptr, nullptr, {0, 0, 100, 30}, {0, 0},
                             hatch.get(), 0xAAF0));
  ASSERT_TRUE(engine_.BitBlt(device_, nullptr, nullptr, nullptr, {0, 0, 100, 30}, {0, 0},
                             hatch.get(), 0xF0F0));
  const auto page = Close();
  // The transparent blit is a clip rectangle, the hatch lines and ENDCLIP. The opaque one first
  // paints the background rectangle, then writes the clip, the lines and ENDCLIP.
  ASSERT_EQ(Types(page), (TypeList{IMFR_DRAW, IMFR_DRAW, IMFR_ENDCLIP, IMFR_DRAW, IMFR_DRAW,
                                   IMFR_DRAW, IMFR_ENDCLIP}));
  const auto draws = Draws(page);
  EXPECT_TRUE(draws[0].flags & kDrawFlagClip);
  EXPECT_EQ(Coordinates(draws[0]), (Ints{0, 0, 100, 30})) << "a clip rectangle is exclusive";
  EXPECT_EQ(draws[1].fore_color, 0x00FF00u) << "the hatch colour";
  EXPECT_EQ(draws[2].op, IMFOP_RECT) << "the opaque background";
  EXPECT_EQ(draws[2].fore_color, 0xFFFFFFu);
  // The background is a filled rectangle, so its corners are inclusive: 99 and 29, where the clip
  // used 100 and 30.
  EXPECT_EQ(Coordinates(draws[2]), (Ints{0, 0, 99, 29}));
}

TEST_F(DrawingTest, CopiesFromTheDeviceComeOutWhite) {
  Open();
  Bitmap target(BMF_8BPP, 20, 10);
  // The read-back covers only a 15 x 10 area of the 20 x 10 target, so column 15 keeps its zero
  // below.
  ASSERT_TRUE(engine_.ReadBack(device_, &target, {0, 0, 15, 10}, {0, 0}));
  EXPECT_EQ(target.Pixel(0, 0), 0xFFu);
  EXPECT_EQ(target.Pixel(14, 9), 0xFFu);
  EXPECT_EQ(target.Pixel(15, 9), 0u);
  EXPECT_TRUE(Types(Close()).empty());
}

}  // namespace
