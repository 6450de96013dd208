// The engine objects behave as the engine's do where a driver can tell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine.h"
#include "objects.h"
#include "truetype.h"

namespace {

using namespace gdiengine;

// Holds one enumeration record. The points are copied out of PATHDATA so they stay valid after the
// next PATHOBJ_bEnum call.
struct Enumerated {
  FLONG flags;
  std::vector<POINTFIX> points;
  BOOL more;
};

// The loop keeps the record from the call that returns FALSE as well, since the last record comes
// with FALSE. The result therefore always has at least one entry.
std::vector<Enumerated> Enumerate(PathObject* path) {
  std::vector<Enumerated> records;
  PATHOBJ_vEnumStart(path);
  BOOL more;
  do {
    PATHDATA data;
    more = PATHOBJ_bEnum(path, &data);
    records.push_back({data.flags, std::vector<POINTFIX>(data.pptfx, data.pptfx + data.count), more});
  } while (more);
  return records;
}

TEST(PathObject, EnumeratesFiguresInRecordsLikeTheEngine) {
  PathObject path;
  path.MoveTo(FixPoint(0, 0));
  for (int i = 1; i <= 6; ++i) path.LineTo(FixPoint(i, 0));
  path.BezierTo(FixPoint(7, 1), FixPoint(8, 2), FixPoint(9, 3));
  path.CloseFigure();
  path.MoveTo(FixPoint(1.5, 2));
  // Records are capped at four points. The start plus six line ends make seven points, split 4 +
  // 3. The Bezier's three points make record 2, and the lone MoveTo makes record 3.
  path.set_record_points(4);
  EXPECT_EQ(path.cCurves, 6u + 1 + 1);
  EXPECT_EQ(path.fl & PO_BEZIERS, ULONG(PO_BEZIERS));
  // The second figure starts at x = 1.5, which is not whole, so PO_ALL_INTEGERS must be clear.
  EXPECT_EQ(path.fl & PO_ALL_INTEGERS, 0u);

  const std::vector<Enumerated> records = Enumerate(&path);
  ASSERT_EQ(records.size(), 4u);
  // The start point and three lines; three lines; the curve; the next figure.
  EXPECT_EQ(records[0].flags, FLONG(PD_BEGINSUBPATH | PD_RESETSTYLE));
  EXPECT_EQ(records[0].points.size(), 4u);
  EXPECT_EQ(records[1].flags, 0u);
  EXPECT_EQ(records[1].points.size(), 3u);
  EXPECT_EQ(records[2].flags, FLONG(PD_BEZIERS | PD_ENDSUBPATH | PD_CLOSEFIGURE));
  EXPECT_EQ(records[2].points.size(), 3u);
  EXPECT_EQ(records[3].flags, FLONG(PD_BEGINSUBPATH | PD_RESETSTYLE | PD_ENDSUBPATH));
  // 1.5 in 28.4 fixed point is 1.5 × 16 = 24.
  EXPECT_EQ(records[3].points[0].x, 24);
  EXPECT_TRUE(records[3].more == FALSE) << "the last record comes with FALSE and its data";
  PATHDATA after;
  EXPECT_FALSE(PATHOBJ_bEnum(&path, &after));
  EXPECT_EQ(after.count, 0u) << "after the end: nothing";

  // The extremes come from the Bezier's end at (9, 3): 144 and 48 in fixed point.
  const RECTFX bounds = path.Bounds();
  EXPECT_EQ(bounds.xRight, 9 * 16);
  EXPECT_EQ(bounds.yBottom, 3 * 16);
  EXPECT_FALSE(path.Flattened().has_curves());
}

TEST(ClipObject, ComplexRegionsHandOutPathsTheDriverMustDelete) {
  Engine engine;
  PathObject outline;
  // The expected bounds, left 60 and bottom 70, match 100 − 40 and 50 + 20.
  outline.AddEllipse(100, 50, 40, 20);
  auto clip = ClipObject::Complex(outline, 3);
  EXPECT_EQ(clip->iDComplexity, DC_COMPLEX);
  EXPECT_EQ(clip->rclBounds.left, 60);
  EXPECT_EQ(clip->rclBounds.bottom, 70);
  // The path handed out is counted in live_paths until the driver deletes it, and it comes back
  // already flattened.
  PATHOBJ* path = CLIPOBJ_ppoGetPath(clip.get());
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(engine.live_paths(), 1u);
  EXPECT_FALSE(static_cast<PathObject*>(path)->has_curves());
  EngDeletePath(path);
  EXPECT_EQ(engine.live_paths(), 0u);
  // Deleting the same path again is recorded in pool_errors.
  EngDeletePath(path);
  EXPECT_EQ(engine.pool_errors().size(), 1u) << "a second delete is noted";
}

TEST(XlateObject, TranslatesAsItsSourceDemands) {
  // kSwap exchanges the low and high bytes: 0xFF becomes 0xFF0000, and the top byte of 0xFF000000
  // is dropped.
  XlateObject swap = XlateObject::Function(XlateObject::Kind::kSwap);
  EXPECT_EQ(XLATEOBJ_iXlate(&swap, 0xFF), 0xFF0000u);
  EXPECT_EQ(XLATEOBJ_iXlate(&swap, 0xFF000000), 0u);
  XlateObject bits565 = XlateObject::Function(XlateObject::Kind::kBitfields565);
  // In 5-6-5 fields, full red 0xF800 widens to 0xFF in the low byte, and full green 0x07E0 to
  // 0xFF00.
  EXPECT_EQ(XLATEOBJ_iXlate(&bits565, 0xF800), 0x0000FFu);
  EXPECT_EQ(XLATEOBJ_iXlate(&bits565, 0x07E0), 0x00FF00u);
  // With false, pulXlate stays null, so a driver can reach the table only through
  // XLATEOBJ_piVector. The copy below must still translate through it.
  XlateObject hidden = XlateObject::Table({0x111111, 0x222222}, false);
  EXPECT_EQ(hidden.flXlate, ULONG(XO_TABLE));
  EXPECT_EQ(hidden.pulXlate, nullptr);
  ASSERT_NE(XLATEOBJ_piVector(&hidden), nullptr);
  EXPECT_EQ(XLATEOBJ_piVector(&hidden)[1], 0x222222u);
  XlateObject copy = hidden;
  EXPECT_EQ(XLATEOBJ_iXlate(&copy, 1), 0x222222u);
}

TEST(Bitmap, BottomUpBitmapsKeepTheirTopRowLast) {
  for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP}) {
    SCOPED_TRACE(format);
    Bitmap bitmap(format, 13, 5, false);
    SURFOBJ* s = bitmap.surface();
    EXPECT_EQ(s->iType, STYPE_BITMAP);
    // Bottom-up: lDelta is the negated stride, and pvScan0 points at the last of the 5 rows, 4
    // strides past pvBits.
    EXPECT_EQ(s->lDelta, -LONG(bitmap.stride()));
    EXPECT_EQ(bitmap.stride() % 4, 0u);
    EXPECT_EQ(static_cast<uint8_t*>(s->pvScan0),
              static_cast<uint8_t*>(s->pvBits) + 4 * bitmap.stride());
    // 1u << 32 is undefined, so 32 bpp writes its full mask directly.
    const uint32_t mask = format == BMF_32BPP ? 0xFFFFFFFF : (1u << FormatBits(format)) - 1;
    // Pixel 12 is the last of 13 columns and 11 is its neighbour. Checking both shows that packed
    // formats keep neighbouring pixels apart.
    bitmap.SetPixel(12, 0, 0xA5A5A5A5 & mask);
    bitmap.SetPixel(11, 0, 0);
    EXPECT_EQ(bitmap.Pixel(12, 0), 0xA5A5A5A5 & mask);
    EXPECT_EQ(bitmap.Pixel(11, 0), 0u);
  }
}

// A TrueType font of one glyph, a 500-unit square, built table by table.
std::vector<uint8_t> TinyFont() {
  struct Table {
    const char* tag;
    std::vector<uint8_t> bytes;
  };
  auto be16 = [](std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
  };
  auto be32 = [&](std::vector<uint8_t>& v, uint32_t x) {
    be16(v, x >> 16);
    be16(v, x & 0xFFFF);
  };
  std::vector<Table> tables;
  // Parse reads units per em from byte 18 and the loca format from the word at 50, whose low byte
  // is 51.
  std::vector<uint8_t> head(54, 0);
  head[18] = 0x03, head[19] = 0xE8;  // 1000 units per em
  head[51] = 1;                       // long offsets
  tables.push_back({"head", head});
  std::vector<uint8_t> hhea(36, 0);
  hhea[4] = 0x03, hhea[5] = 0x20;  // ascender 800
  // The low byte of the word at 34, which Parse reads as the long metric count.
  hhea[35] = 2;                     // two metrics
  tables.push_back({"hhea", hhea});
  std::vector<uint8_t> maxp;
  be32(maxp, 0x00005000);
  be16(maxp, 2);
  tables.push_back({"maxp", maxp});
  std::vector<uint8_t> hmtx;
  // Glyph 1's advance of 600 units is the 60 pixels the realize test expects.
  for (uint32_t advance : {500u, 600u}) {
    be16(hmtx, advance);
    be16(hmtx, 0);
  }
  tables.push_back({"hmtx", hmtx});
  // Glyph 1: one contour of four on-curve points, coordinates as words.
  std::vector<uint8_t> glyf;
  be16(glyf, 1);
  for (uint32_t v : {50u, 0u, 550u, 500u}) be16(glyf, v);
  be16(glyf, 3);  // last point of the contour
  be16(glyf, 0);  // no instructions
  // Flag 1 means on-curve with no short bits, so each coordinate below is a 16-bit delta. The
  // deltas trace the square 50..550 by 0..500.
  for (int i = 0; i < 4; ++i) glyf.push_back(1);
  for (uint32_t x : {50u, 500u, 0u, uint32_t(-500)}) be16(glyf, x);
  for (uint32_t y : {0u, 0u, 500u, 0u}) be16(glyf, y);
  tables.push_back({"glyf", glyf});
  std::vector<uint8_t> loca;
  // Long offsets: glyph 0 is empty, and glyph 1 spans all of glyf.
  for (uint32_t at : {0u, 0u, uint32_t(glyf.size())}) be32(loca, at);
  tables.push_back({"loca", loca});
  // cmap format 4: 'A' to glyph 1, and the closing segment.
  std::vector<uint8_t> cmap;
  // The cmap header has one encoding record, platform 3 encoding 1, whose subtable starts 12 bytes
  // in.
  be16(cmap, 0);
  be16(cmap, 1);
  be16(cmap, 3);
  be16(cmap, 1);
  be32(cmap, 12);
  // A 32-byte format 4 subtable with two segments. The delta (1 − 0x41) & 0xFFFF takes 'A' to
  // glyph 1, and 'B' falls below the closing segment's start, so it maps to 0.
  for (uint32_t v : {4u, 32u, 0u, 4u, 4u, 1u, 0u}) be16(cmap, v);
  for (uint32_t v : {0x41u, 0xFFFFu, 0u, 0x41u, 0xFFFFu, uint32_t(1 - 0x41) & 0xFFFF, 1u, 0u, 0u}) {
    be16(cmap, v);
  }
  tables.push_back({"cmap", cmap});

  std::vector<uint8_t> font;
  be32(font, 0x00010000);
  be16(font, uint32_t(tables.size()));
  be16(font, 0);
  be16(font, 0);
  be16(font, 0);
  // Table data follows the 12-byte header and the 16-byte records, packed in order with zero
  // checksums.
  uint32_t at = 12 + 16 * uint32_t(tables.size());
  for (const Table& t : tables) {
    font.insert(font.end(), t.tag, t.tag + 4);
    be32(font, 0);
    be32(font, at);
    be32(font, uint32_t(t.bytes.size()));
    at += uint32_t(t.bytes.size());
  }
  for (const Table& t : tables) font.insert(font.end(), t.bytes.begin(), t.bytes.end());
  return font;
}

TEST(TrueTypeFace, RealizesGlyphsAsTheEngineRasterizesThem) {
  std::string error;
  auto face = TrueTypeFace::FromBytes(TinyFont(), 0, &error);
  ASSERT_NE(face, nullptr) << error;
  EXPECT_EQ(face->GlyphIndex('A'), 1u);
  EXPECT_EQ(face->GlyphIndex('B'), 0u);
  // 1000 units per em at 72 points and 100 dpi: 0.1 pixels per unit.
  auto font = FontObject::FromTrueType(face, 72, 100);
  const GlyphImage* a = font->Image(font->GlyphOf('A'));
  ASSERT_NE(a, nullptr);
  // 1000 units per em at 72 points and 100 dpi is a 100-pixel em, so an advance of 600 units is 60
  // pixels, held in 28.4 as 60 × 16. The square's x of 50 and size of 500 units scale to 5 and 50.
  EXPECT_EQ(a->advance, 60 * 16);
  EXPECT_EQ(a->origin.x, 5);
  EXPECT_EQ(a->origin.y, -50) << "the top of the glyph is 50 pixels above the baseline";
  EXPECT_EQ(a->size.cx, 50);
  EXPECT_EQ(a->size.cy, 50);
  // The square fills its own box, so no byte of its bits is zero.
  for (uint8_t byte : a->bits) EXPECT_NE(byte, 0);
  ASSERT_EQ(a->outline.size(), 1u);
  POINTL in = {0, 1000}, out;
  ASSERT_TRUE(XFORMOBJ_bApplyXform(FONTOBJ_pxoGetXform(font.get()), XF_LTOL, 1, &in, &out));
  EXPECT_EQ(out.y, 100);
}

TEST(TrueTypeFace, RefusesEveryTruncationOfAFontWithoutReadingPastIt) {
  const std::vector<uint8_t> font = TinyFont();
  // This covers every prefix from 0 bytes up to one short of the whole font. A prefix that is
  // refused must say why, and one that is taken must still outline within its shorter bytes.
  for (size_t size = 0; size < font.size(); ++size) {
    std::string error;
    auto face = TrueTypeFace::FromBytes(std::vector<uint8_t>(font.begin(), font.begin() + size), 0,
                                        &error);
    if (face != nullptr) {
      face->Outline(face->GlyphIndex('A'));  // whatever is left must be read safely
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

}  // namespace
