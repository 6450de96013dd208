// Text: font and glyph records, glyph runs and single glyphs, text colours
// and the glyph mode.
#include <cstring>

#include "drawing_fixture.h"

namespace {

using namespace journal;
using gdiengine::FontObject;
using gdiengine::GlyphImage;
using gdiengine::StringObject;
using Ints = std::vector<int32_t>;
using TypeList = std::vector<uint32_t>;

// A solid glyph of width x height whose top-left pixel lies at (x, y) from
// the origin, advancing by `advance` pixels.
GlyphImage Box(LONG x, LONG y, LONG width, LONG height, LONG advance) {
  // Rows are padded to whole bytes, so a 56-pixel-wide glyph takes (56 + 7) / 8 = 7 bytes a row,
  // 490 bytes for 70 rows. The advance is stored in sixteenths of a pixel.
  GlyphImage glyph;
  glyph.origin = {x, y};
  glyph.size = {width, height};
  glyph.bits.assign(size_t((width + 7) / 8) * height, 0xFF);
  glyph.advance = advance * 16;
  return glyph;
}

// "Test Sans": an em of 100 pixels at 600 dpi, notional units of 1000.
std::unique_ptr<FontObject> TestFont() {
  // Each glyph's top sits at its height above the baseline, except g, which starts 50 above and
  // ends 20 below. The space is a single pixel that advances 30.
  auto font = FontObject::Synthetic(L"Test Sans", 100, 600);
  font->AddGlyph('A', Box(2, -70, 56, 70, 60));
  font->AddGlyph('B', Box(5, -72, 50, 72, 58));
  font->AddGlyph(' ', Box(0, 0, 1, 1, 30));
  font->AddGlyph('g', Box(3, -50, 44, 70, 52));
  return font;
}

class TextTest : public DrawingTest {
 protected:
  // Draws the text at the given point through the engine, with no clip, a solid brush of the given
  // colour and mix 0x0D0D. The options carry explicit positions or enumeration settings.
  BOOL Text(FontObject* font, const std::u16string& text, POINTL at,
            const StringObject::Options& options = {}, ULONG color = 0) {
    StringObject string(font, text, at, options);
    auto brush = gdiengine::BrushObject::Solid(color);
    return engine_.TextOut(device_, &string, nullptr, brush.get(), 0x0D0D);
  }
  std::unique_ptr<FontObject> font_ = TestFont();
};

// Reads the 32-bit word at a byte offset into a record's data.
uint32_t At(const uint8_t* bytes, uint32_t offset) { return bytes::Load32(bytes + offset); }

TEST_F(TextTest, FontsAndGlyphsAreDefinedOnceAndStringsBecomeRuns) {
  Open();
  ASSERT_TRUE(Text(font_.get(), u"AB", {1000, 2000}));
  ASSERT_TRUE(Text(font_.get(), u"BA", {1000, 2200}));
  const auto page = Close();
  // The second string reuses the same font and glyphs, so it adds only its own draw.
  ASSERT_EQ(Types(page), (TypeList{IMFR_FONT, IMFR_GLYPH, IMFR_GLYPH, IMFR_DRAW, IMFR_DRAW}));

  FontRecord font;
  ASSERT_TRUE(DecodeFont(page[0], &font, nullptr));
  EXPECT_EQ(font.id, 1u);
  EXPECT_EQ(font.uniq, font_->iUniq);
  EXPECT_EQ(font.em_height, 100u);
  EXPECT_EQ(font.average_width, 50u);
  EXPECT_EQ(font.ascender, 80u);
  EXPECT_EQ(font.orientation, 0u);
  EXPECT_EQ(font.flags, 0x680u);
  EXPECT_EQ(font.weight, 400u);
  EXPECT_EQ(font.max_width, 100u);
  EXPECT_EQ(font.space_width, 50u) << "half of cxMax until the space is drawn";
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(font.face.data), font.face.units),
            u"Test Sans");
  EXPECT_EQ(At(page[0].params[0], kFontResolutionX), 600u);

  // The glyph header, word by word.
  const uint32_t a_header[12] = {1, 0x80, 'A', 60, 56, 70, 7, 1, 2, 70, 58, 0};
  ASSERT_EQ(page[1].param_sizes[0], 48u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(At(page[1].params[0], 4 * i), a_header[i]) << i;
  // A glyph record's value is its id: 2 for A and 3 for B, after font id 1.
  EXPECT_EQ(page[1].value, 2u);
  EXPECT_EQ(page[1].param_sizes[1], 7u * 70);
  EXPECT_EQ(page[2].value, 3u);

  const DrawRecord run = DrawOf(page[3]);
  EXPECT_EQ(run.op, IMFOP_GLYPHRUN);
  EXPECT_EQ(run.ref.x, 1000);
  EXPECT_EQ(run.ref.y, 2000);
  EXPECT_EQ(run.back_color, NO_COLOR);
  // A at 0 (box 2..58, 0..70 up), B at 60 (box 65..115, 0..72 up).
  EXPECT_EQ(Coordinates(run), (Ints{2, -72, 115, 0}));
  ASSERT_EQ(run.data_size, 12u + 2 * 12);
  // A 12-byte header starts with the glyph count. Then each glyph takes 12 bytes: its id and the
  // step to the next glyph, 60 from A to B and 0 after the last.
  const uint32_t list[9] = {2, 2, 0, 2, 60, 0, 3, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(At(run.data, 4 * i), list[i]) << i;
  // For BA at its own reference, B's box runs 5 to 55, then A at 58 spans 60 to 116, reaching up
  // to 72 above the line.
  EXPECT_EQ(Coordinates(DrawOf(page[4])), (Ints{5, -72, 116, 0}));
}

TEST_F(TextTest, AStepUpOrDownEndsTheRunAndTheRestAreSingleGlyphs) {
  Open();
  StringObject::Options rotated;
  // The third glyph is 10 lower than the second, so the run holds only the first two glyphs and
  // the last two are drawn alone.
  rotated.positions = {{0, 500}, {60, 500}, {120, 510}, {180, 520}};
  ASSERT_TRUE(Text(font_.get(), u"ABAB", {0, 500}, rotated));
  ASSERT_TRUE(Text(font_.get(), u"A", {300, 300}));
  const auto page = Close();
  ASSERT_EQ(Types(page), (TypeList{IMFR_FONT, IMFR_GLYPH, IMFR_GLYPH, IMFR_DRAW, IMFR_DRAW,
                                   IMFR_DRAW, IMFR_DRAW}));
  const auto draws = Draws(page);
  EXPECT_EQ(draws[0].op, IMFOP_GLYPH);
  EXPECT_EQ(draws[0].glyph, 2u);
  EXPECT_EQ(draws[0].ref.x, 120);
  EXPECT_EQ(draws[0].ref.y, 510);
  EXPECT_EQ(Coordinates(draws[0]), (Ints{2, -70, 58, 0})) << "the box around the reference";
  EXPECT_EQ(draws[1].glyph, 3u);
  EXPECT_EQ(draws[1].ref.y, 520);
  EXPECT_EQ(draws[2].op, IMFOP_GLYPHRUN) << "the run of the first two, written last";
  EXPECT_EQ(At(draws[2].data, 0), 2u);
  EXPECT_EQ(draws[2].data_size, 12u + 4 * 12) << "room for every glyph of the string";
  EXPECT_EQ(draws[3].op, IMFOP_GLYPH) << "a string of one glyph";
}

TEST_F(TextTest, TheSpaceAdvanceRewritesTheFontRecord) {
  Open();
  ASSERT_TRUE(Text(font_.get(), u"A A", {0, 500}));
  const auto page = Close();
  // Drawing the space rewrites the font record before the space's glyph record.
  ASSERT_EQ(Types(page), (TypeList{IMFR_FONT, IMFR_GLYPH, IMFR_FONT, IMFR_GLYPH, IMFR_DRAW}));
  FontRecord again;
  ASSERT_TRUE(DecodeFont(page[2], &again, nullptr));
  EXPECT_EQ(again.id, 1u);
  EXPECT_EQ(again.space_width, 30u);
}

TEST_F(TextTest, GlyphsWithoutBitsAreLeftOutAndThePenStillMoves) {
  Open();
  font_->WithholdBits('B');
  ASSERT_TRUE(Text(font_.get(), u"ABA", {0, 500}));
  const auto page = Close();
  // B gets no glyph record and no place in the run, but its advance of 58 is added to the step
  // after the first A.
  ASSERT_EQ(Types(page), (TypeList{IMFR_FONT, IMFR_GLYPH, IMFR_DRAW}));
  const DrawRecord run = DrawOf(page[2]);
  EXPECT_EQ(At(run.data, 0), 2u);
  EXPECT_EQ(At(run.data, 12 + 4), 60u + 58u) << "from the first A to the second";
}

TEST_F(TextTest, ARunWithoutItsFirstGlyphStartsAtItsFirstRecordedGlyph) {
  Open();
  font_->WithholdBits('B');
  StringObject::Options placed;
  // B sits at y 480, unlike the As, but it is dropped, so the run's reference is the first A.
  placed.positions = {{0, 480}, {58, 500}, {118, 500}};  // B, A, A
  ASSERT_TRUE(Text(font_.get(), u"BAA", {0, 480}, placed));
  const auto page = Close();
  ASSERT_EQ(Types(page), (TypeList{IMFR_FONT, IMFR_GLYPH, IMFR_DRAW}));
  const DrawRecord run = DrawOf(page[2]);
  ASSERT_EQ(run.op, IMFOP_GLYPHRUN);
  EXPECT_EQ(run.ref.x, 58);
  EXPECT_EQ(run.ref.y, 500);
  // The As at 0 and 60 from the reference: boxes 2..58 and 62..118.
  EXPECT_EQ(Coordinates(run), (Ints{2, -70, 118, 0}));
  // The step from the first A to the second is 118 - 58 = 60.
  const uint32_t list[9] = {2, 2, 0, 2, 60, 0, 2, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(At(run.data, 4 * i), list[i]) << i;
}

TEST_F(TextTest, PositionsComeAlikeFromTheArrayFromBatchesAndFromTheIncrement) {
  Open();
  StringObject::Options batches;
  // The first call uses the default options. batches hides the position array and hands out the
  // glyphs two at a time.
  batches.expose_positions = false;
  batches.batch = 2;
  StringObject::Options increment;
  increment.fixed_increment = true;  // 60, the advance of the first glyph
  ASSERT_TRUE(Text(font_.get(), u"AAgA", {100, 500}));
  ASSERT_TRUE(Text(font_.get(), u"AAgA", {100, 500}, batches));
  ASSERT_TRUE(Text(font_.get(), u"AAgA", {100, 500}, increment));
  const auto draws = Draws(Close());
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(std::vector<uint8_t>(draws[0].data, draws[0].data + draws[0].data_size),
            std::vector<uint8_t>(draws[1].data, draws[1].data + draws[1].data_size));
  // The third entry's step word. g's own advance is 52, so a step of 60 shows that the fixed
  // increment was used.
  EXPECT_EQ(At(draws[2].data, 12 + 12 * 2 + 4), 60u) << "g advances by the increment";
  // The As sit at 0, 60 and 172 and g at 120, so the last A ends at 172 + 58 = 230. g's box runs
  // from 50 above the line to 20 below.
  EXPECT_EQ(Coordinates(draws[0]), (Ints{2, -70, 230, 20})) << "g reaches 20 below the line";
}

// A batch claiming more glyphs than the string has left must not carry the
// driver past the string: the run list would overflow (its guard bytes are
// checked when the test ends).
TEST_F(TextTest, EnumerationNeverGoesPastTheGlyphCount) {
  Open();
  const std::u16string text(80, u'A');
  StringObject::Options faulty;
  faulty.expose_positions = false;
  faulty.batch = 30;
  faulty.overstated = 25;
  ASSERT_TRUE(Text(font_.get(), text, {0, 500}, faulty));
  const auto draws = Draws(Close());
  ASSERT_EQ(draws.size(), 1u);
  // Despite the overstated batches, the count stays 80 and the list holds exactly 80 entries.
  EXPECT_EQ(At(draws[0].data, 0), 80u);
  EXPECT_EQ(draws[0].data_size, 12u + 80 * 12);
}

TEST_F(TextTest, AfterAResetFontsAndGlyphsAreDefinedAgainUnderNewIds) {
  Open();
  ASSERT_TRUE(Text(font_.get(), u"AB", {0, 500}));
  ASSERT_TRUE(engine_.SendPage(device_));
  gdiengine::DevmodeOptions landscape = gdiengine::Landscape({});
  // ResetDevice returns a device for the landscape devmode, which replaces device_.
  device_ = engine_.ResetDevice(device_, gdiengine::BuildDevmode(landscape));
  ASSERT_NE(device_, nullptr);
  ASSERT_TRUE(engine_.StartPage(device_));
  ASSERT_TRUE(Text(font_.get(), u"AB", {0, 500}));
  const auto second_page = Close();
  // After the reset, the font and both glyphs are recorded again before the draw.
  ASSERT_EQ(Types(second_page), (TypeList{IMFR_FONT, IMFR_GLYPH, IMFR_GLYPH, IMFR_DRAW}));
  EXPECT_EQ(second_page[0].value, 4u) << "ids run on from the first page's 1 to 3";
  EXPECT_EQ(second_page[2].value, 6u);
}

TEST_F(TextTest, NothingIsDrawnBetweenPages) {
  Open();
  ASSERT_TRUE(engine_.SendPage(device_));
  auto brush = gdiengine::BrushObject::Solid(0);
  gdiengine::PathObject square;
  square.AddRectangle(0, 0, 10, 10);
  // Between SendPage and StartPage every drawing call fails.
  EXPECT_FALSE(Text(font_.get(), u"AB", {0, 500}));
  EXPECT_FALSE(engine_.FillPath(device_, square, nullptr, brush.get(), 0x0D0D, FP_ALTERNATEMODE));
  EXPECT_FALSE(engine_.BitBlt(device_, nullptr, nullptr, nullptr, {0, 0, 5, 5}, {0, 0}, brush.get(),
                              0xF0F0));
  ASSERT_TRUE(engine_.StartPage(device_));
  EXPECT_TRUE(Types(Close()).empty());
  EXPECT_EQ(scan_.records.size(), 2u + 3 + 3 + 3) << "two empty pages";
}

struct ColourCase {
  const char* name;
  uint32_t caps_a, caps_c, flags;  // devmode capability words A and C, driver flags
  ULONG given, recorded;
};

void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }

class TextColourTest : public TextTest, public testing::WithParamInterface<ColourCase> {};

TEST_P(TextColourTest, ColoursAreMappedForTheDevice) {
  const ColourCase& c = GetParam();
  gdiengine::DevmodeOptions options;
  options.caps_a = c.caps_a;
  options.caps_c = c.caps_c;
  options.driver_flags = c.flags;
  Open(options);
  ASSERT_TRUE(Text(font_.get(), u"A", {0, 500}, {}, c.given));
  const auto draws = Draws(Close());
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].fore_color, c.recorded);
}

// When capability word A is 0 and word C is 1, each byte is mapped separately: 0xC0 becomes 0xFF,
// while 0x7F and 0x40 become 0. With both words 0, grey 0x808080 turns white and 0x7F7F7F black.
// Driver flag 0x80 leaves only 0xFFFFFF white, and flag 0x08 keeps the colour.
INSTANTIATE_TEST_SUITE_P(
    Modes, TextColourTest,
    testing::Values(ColourCase{"unchanged_on_a_colour_device", 8, 1, 0, 0x123456, 0x123456},
                    ColourCase{"each_byte_to_full_or_none", 0, 1, 0, 0x7F40C0, 0x0000FF},
                    ColourCase{"mid_grey_is_white", 0, 0, 0, 0x808080, 0xFFFFFF},
                    ColourCase{"dark_grey_is_black", 0, 0, 0, 0x7F7F7F, 0x000000},
                    ColourCase{"only_white_is_white", 0, 0, 0x80, 0xFEFEFE, 0x000000},
                    ColourCase{"white_stays_white", 0, 0, 0x80, 0xFFFFFF, 0xFFFFFF},
                    ColourCase{"driver_flags_keep_colours", 0, 0, 0x08, 0x123456, 0x123456}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextTest, SmallTextComesAsBitmapsAndLargeTextAsOutlines) {
  Open();
  // The driver's glyph-mode entry, called directly with the device's PDEV and each font.
  auto glyph_mode = reinterpret_cast<PFN_DrvGetGlyphMode>(
      reinterpret_cast<void (*)()>(engine_.Function(INDEX_DrvGetGlyphMode)));
  // 12 points at 600 dpi is 100 pixels; 100 points 833.
  auto twelve = FontObject::Synthetic(L"Twelve", 100, 600);
  auto hundred = FontObject::Synthetic(L"Hundred", 833, 600);
  // The default threshold keeps a 100-pixel em as bitmaps and sends 833 to outlines. A raster font
  // gets bitmaps whatever its size.
  EXPECT_EQ(glyph_mode(device_->pdev, twelve.get()), ULONG(FO_GLYPHBITS));
  EXPECT_EQ(glyph_mode(device_->pdev, hundred.get()), ULONG(FO_PATHOBJ));
  hundred->flFontType = FO_TYPE_RASTER;
  EXPECT_EQ(glyph_mode(device_->pdev, hundred.get()), ULONG(FO_GLYPHBITS));
  Close();

  gdiengine::DevmodeOptions low;
  // With the threshold at 90, the 100-pixel em exceeds it and comes as outlines.
  low.glyph_threshold = 90;
  Open(low);
  EXPECT_EQ(glyph_mode(device_->pdev, twelve.get()), ULONG(FO_PATHOBJ));
  Close();
}

}  // namespace
