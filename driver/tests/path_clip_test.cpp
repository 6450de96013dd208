// Clips and paths: the clip cache, flattening, fills, hatches and strokes.
#include "devmode_layout.h"
#include "drawing_fixture.h"

namespace {

using namespace journal;
using gdiengine::BrushObject;
using gdiengine::ClipObject;
using gdiengine::FixPoint;
using gdiengine::PathObject;
using Ints = std::vector<int32_t>;
using TypeList = std::vector<uint32_t>;

// Builds a path holding one square from (left, top) to (left + size, top + size). The clip tests
// fill Square(0, 0, 50) every time, so only the clip changes between their fills.
PathObject Square(double left, double top, double size) {
  PathObject path;
  path.AddRectangle(left, top, left + size, top + size);
  return path;
}

// A device of `dpi` with a page scaled to it, optionally with the driver
// flags word's bit 15 (wide geometric lines).
gdiengine::DevmodeOptions AtDpi(uint32_t dpi, uint32_t flags = 0) {
  gdiengine::DevmodeOptions o;
  // Each size is rescaled with integer arithmetic from the resolution already in o.dpi, and the
  // division truncates. For example, if o.dpi holds 600, AtDpi(300) halves every size, so 4760
  // becomes 2380.
  auto scale = [&](uint32_t v) { return v * dpi / o.dpi; };
  o.width = scale(o.width);
  o.height = scale(o.height);
  o.phys_width = scale(o.phys_width);
  o.phys_height = scale(o.phys_height);
  // The new resolution is stored only after the four sizes are scaled. The lambda reads o.dpi by
  // reference, so setting it first would divide by the new value and leave every size unchanged.
  o.dpi = dpi;
  o.driver_flags = flags;
  return o;
}

class PathTest : public DrawingTest {
 protected:
  // Passes the path, clip, brush, mix and fill mode to the engine's FillPath for the open device.
  // Most tests keep the default mix 0x0D0D and alternate mode.
  BOOL Fill(const PathObject& path, ClipObject* clip, BrushObject* brush, MIX mix = 0x0D0D,
            FLONG options = FP_ALTERNATEMODE) {
    return engine_.FillPath(device_, path, clip, brush, mix, options);
  }
  // DrvFillPath with the path as given, curves included.
  BOOL FillDirect(PathObject* path, BrushObject* brush) {
    // Looks up the driver's own fill entry in the engine's function table. The cast through a
    // plain function pointer turns the table's generic pointer into the DrvFillPath signature.
    auto fill = reinterpret_cast<PFN_DrvFillPath>(
        reinterpret_cast<void (*)()>(engine_.Function(INDEX_DrvFillPath)));
    POINTL origin = {0, 0};
    // Calls the driver on the device's surface with no clip, a zero brush origin, mix 0x0D0D and
    // alternate mode. The path therefore reaches the driver without passing through the engine's
    // FillPath.
    return fill(engine_.Surface(device_->surface), path, nullptr, brush, &origin, 0x0D0D,
                FP_ALTERNATEMODE);
  }
  BOOL Stroke(const PathObject& path, LINEATTRS* attributes, gdiengine::XformObject* transform,
              ULONG color = 0x112233) {
    // A fresh solid brush is made for each call and freed when Stroke returns, which is after
    // StrokePath has finished with it.
    auto brush = BrushObject::Solid(color);
    return engine_.StrokePath(device_, path, nullptr, transform, brush.get(), attributes, 0x0D0D);
  }

  // The brush shared by the fill tests. None of them checks its colour.
  std::unique_ptr<BrushObject> red_ = BrushObject::Solid(0x0000FF);
};

// A draw that sets a clip rather than painting carries kDrawFlagClip, and the tests pick clip
// draws out by this bit.
bool IsClip(const DrawRecord& d) { return (d.flags & kDrawFlagClip) != 0; }

TEST_F(PathTest, ClipsAreRecordedWhenTheyChangeAndEndWithThePage) {
  Open();
  auto zero = ClipObject::Rectangle({0, 0, 0, 0}, 1);
  auto a = ClipObject::Rectangle({10, 20, 300, 400}, 2);
  auto a_again = ClipObject::Rectangle({10, 20, 300, 400}, 3);
  auto none = ClipObject::Trivial({0, 0, 4760, 6814});
  // The cache starts empty: even a first clip of (0, 0, 0, 0) is recorded.
  ASSERT_TRUE(Fill(Square(0, 0, 50), zero.get(), red_.get()));
  ASSERT_TRUE(Fill(Square(0, 0, 50), a.get(), red_.get()));
  ASSERT_TRUE(Fill(Square(0, 0, 50), a.get(), red_.get()));
  ASSERT_TRUE(Fill(Square(0, 0, 50), a_again.get(), red_.get()));
  ASSERT_TRUE(Fill(Square(0, 0, 50), none.get(), red_.get()));
  ASSERT_TRUE(Fill(Square(0, 0, 50), a.get(), red_.get()));
  const auto page = Close();
  // Trace of the six fills. The zero clip records its clip draw and the fill. Clip a records an
  // ENDCLIP, its clip draw and the fill. Reusing a records the fill alone. a_again also records
  // only the fill, because equal bounds under id 3 still hit the cache. The trivial clip records
  // an ENDCLIP and an unclipped fill. Clip a again records its clip draw and the fill, with no
  // open clip to end. The page itself then adds the final ENDCLIP.
  EXPECT_EQ(Types(page), (TypeList{IMFR_DRAW, IMFR_DRAW, IMFR_ENDCLIP, IMFR_DRAW, IMFR_DRAW, IMFR_DRAW,
                                IMFR_DRAW, IMFR_ENDCLIP, IMFR_DRAW, IMFR_DRAW, IMFR_DRAW,
                                IMFR_ENDCLIP}))
      << "the page's own end closes the last clip";
  // page[0] is the zero clip. page[3] is the clip for a, recorded after the ENDCLIP at page[2]
  // closed the zero clip.
  const DrawRecord first = DrawOf(page[0]), second = DrawOf(page[3]);
  ASSERT_TRUE(IsClip(first));
  EXPECT_EQ(first.op, IMFOP_RECT);
  EXPECT_EQ(Coordinates(first), (Ints{0, 0, 0, 0}));
  ASSERT_TRUE(IsClip(second));
  EXPECT_EQ(Coordinates(second), (Ints{10, 20, 300, 400})) << "the engine's bounds as they are";
  // A clip record carries no colours and no brush, only its shape.
  EXPECT_EQ(second.fore_color, NO_COLOR);
  EXPECT_EQ(second.back_color, NO_COLOR);
  EXPECT_EQ(second.brush, 0u);
  // The trivial clip ends the open clip before a is set again, so clips never nest in this test
  // and the depth stays at 1.
  EXPECT_EQ(drawing_.max_clip_depth, 1u);
}

TEST_F(PathTest, ComplexClipsAreCachedByIdBoundsAndPointsButNeverForIdZero) {
  Open();
  PathObject diamond;
  diamond.AddPolygon({FixPoint(100, 0), FixPoint(200, 100), FixPoint(100, 200), FixPoint(0, 100)});
  auto rect = ClipObject::Rectangle({0, 0, 200, 200}, 1);
  auto complex = ClipObject::Complex(diamond, 7);
  auto unpromised = ClipObject::Complex(diamond, 0);
  // A clip that misses the cache costs three records: the ENDCLIP of the previous clip, the new
  // clip's draw and the fill itself.
  const TypeList clip_change = {IMFR_ENDCLIP, IMFR_DRAW, IMFR_DRAW};
  TypeList expected = {IMFR_DRAW, IMFR_DRAW};
  ASSERT_TRUE(Fill(Square(0, 0, 50), rect.get(), red_.get()));
  ASSERT_TRUE(Fill(Square(0, 0, 50), complex.get(), red_.get()));
  expected.insert(expected.end(), clip_change.begin(), clip_change.end());
  // Same id, bounds and points as the fill before, so only the fill is recorded.
  ASSERT_TRUE(Fill(Square(0, 0, 50), complex.get(), red_.get()));
  expected.push_back(IMFR_DRAW);
  // The rectangle cache was dropped by the complex clip.
  ASSERT_TRUE(Fill(Square(0, 0, 50), rect.get(), red_.get()));
  expected.insert(expected.end(), clip_change.begin(), clip_change.end());
  // A clip with id 0 is never cached, so both fills with the same diamond pay the full clip
  // change.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(Fill(Square(0, 0, 50), unpromised.get(), red_.get()));
    expected.insert(expected.end(), clip_change.begin(), clip_change.end());
  }
  expected.push_back(IMFR_ENDCLIP);
  const auto page = Close();
  EXPECT_EQ(Types(page), expected);
  // page[3] follows the ENDCLIP at page[2] and holds the diamond, with its first point repeated to
  // close it.
  const DrawRecord clip = DrawOf(page[3]);
  ASSERT_TRUE(IsClip(clip));
  EXPECT_EQ(clip.op, IMFOP_POLYGON);
  EXPECT_EQ(Coordinates(clip), (Ints{100, 0, 200, 100, 100, 200, 0, 100, 100, 0}));
}

// The parameter goes to set_record_points and changes how the path's 12 points are split when they
// are handed out. Sizes 4 and 5 cut figures part-way, while 64 holds them all at once.
class SplitPathTest : public PathTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(SplitPathTest, FiguresFlattenTheSameHoweverTheEngineSplitsThem) {
  Open();
  PathObject path;
  path.AddPolygon({FixPoint(0, 0), FixPoint(30, 0), FixPoint(0, 30)});
  path.MoveTo(FixPoint(-0.5, 1.9));  // 28.4 to pixels rounds toward minus infinity
  for (int i = 1; i <= 5; ++i) path.LineTo(FixPoint(10 * i, 40 + i));
  path.AddPolygon({FixPoint(50, 50), FixPoint(60, 50), FixPoint(60, 60)});
  path.set_record_points(GetParam());
  // The expected flags show the mix's low byte moved into bits 8 to 15 (0x06 becomes 0x0600), plus
  // the winding bit from FP_WINDINGMODE. In the same way, 0x0D0D gives 0x0D00 elsewhere.
  ASSERT_TRUE(Fill(path, nullptr, red_.get(), 0x0D06, FP_WINDINGMODE));
  const auto draws = Draws(Close());
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].flags, 0x0600u | kDrawFlagWinding);
  // Figures are joined by a point made of two kBreak values, and (-0.5, 1.9) is recorded as (-1,
  // 1). The closed triangles repeat their first point; the open polyline does not.
  EXPECT_EQ(Coordinates(draws[0]),
            (Ints{0, 0, 30, 0, 0, 30, 0, 0,  // closed: the start again
                  kBreak, kBreak, -1, 1, 10, 41, 20, 42, 30, 43, 40, 44, 50, 45,  // open
                  kBreak, kBreak, 50, 50, 60, 50, 60, 60, 50, 50}));
}

INSTANTIATE_TEST_SUITE_P(RecordSizes, SplitPathTest, testing::Values(4u, 5u, 64u));

TEST_F(PathTest, CurvesAreControlPointsInThreesOrTheFillFails) {
  Open();
  PathObject curve;
  curve.MoveTo(FixPoint(0, 0));
  curve.BezierTo(FixPoint(10, 0), FixPoint(20, 10), FixPoint(20, 20));
  curve.CloseFigure();
  // The three control points after the move are accepted and recorded exactly as given, not
  // flattened, with the start repeated because the figure is closed.
  EXPECT_TRUE(FillDirect(&curve, red_.get()));
  curve.set_broken_curves(true);
  // With set_broken_curves the same path makes the driver fail, and it leaves no record: the page
  // holds only the first fill's draw.
  EXPECT_FALSE(FillDirect(&curve, red_.get()));
  const auto draws = Draws(Close());
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(Coordinates(draws[0]), (Ints{0, 0, 10, 0, 20, 10, 20, 20, 0, 0}));
}

// A path with more points than its capacity is cut short at a point of a
// figure, never continued into the figure before it.
TEST_F(PathTest, PathsBeyondTheirCapacityAreCutShort) {
  Open();
  PathObject path;
  Ints full;
  for (int i = 0; i < 3000; ++i) {
    path.MoveTo(FixPoint(i, 0));
    path.LineTo(FixPoint(i, 100));
    // full is the whole path as it would be recorded. Each figure gives x, 0, x, 100, and a break
    // point comes before every figure but the first, for 17,998 values in all.
    if (i != 0) full.insert(full.end(), {kBreak, kBreak});
    full.insert(full.end(), {i, 0, i, 100});
  }
  // The capacity counts points, including break points. The 3000 two-point figures plus 2999
  // breaks need 8999 points, so the path cannot fit.
  const uint32_t capacity = 2 * 3000 + 8;
  ASSERT_TRUE(Fill(path, nullptr, red_.get()));
  const auto draws = Draws(Close());
  ASSERT_EQ(draws.size(), 1u);
  const Ints recorded = Coordinates(draws[0]);
  // Each point is two values, so the recording holds between 12,012 and 12,016 values. It must
  // match the full path value for value up to where it stops.
  ASSERT_LE(recorded.size(), 2 * capacity);
  EXPECT_GE(recorded.size(), 2 * (capacity - 2));
  EXPECT_EQ(recorded, Ints(full.begin(), full.begin() + recorded.size()));
  // end()[-2] is the x of the last recorded point; a break point would have kBreak there.
  EXPECT_FALSE(recorded.end()[-2] == kBreak) << "no figure ends on a break";
}

class HatchFillTest : public PathTest, public testing::WithParamInterface<bool> {};

TEST_P(HatchFillTest, LinesAreClippedToTheShapeOverTheEngineClip) {
  const bool transparent = GetParam();
  Open(AtDpi(300));
  auto hatch = BrushObject::Hatch(HS_HORIZONTAL, 0x00FF00, 0xEEEEEE);
  auto engine_clip = ClipObject::Rectangle({0, 0, 1000, 1000}, 9);
  // The opaque case passes mix 0x0D0D and records a background polygon first. The transparent case
  // passes 0x0B0D and records no background.
  ASSERT_TRUE(Fill(Square(10, 10, 30), engine_clip.get(), hatch.get(),
                   transparent ? 0x0B0D : 0x0D0D));
  const auto page = Close();
  const auto draws = Draws(page);
  TypeList expected = {IMFR_DRAW};  // the engine's clip
  if (!transparent) expected.push_back(IMFR_DRAW);
  // Two ENDCLIPs follow the lines, closing the hatch clip and the engine's clip, so the hatch clip
  // is nested inside the engine's.
  expected.insert(expected.end(), {IMFR_DRAW, IMFR_DRAW, IMFR_ENDCLIP, IMFR_ENDCLIP});
  ASSERT_EQ(Types(page), expected);
  // draws[0] is the engine's clip, so the hatch records start at index 1, or at index 2 after a
  // background.
  size_t at = 1;
  if (!transparent) {
    EXPECT_EQ(draws[at].op, IMFOP_POLYGON);
    EXPECT_EQ(draws[at].fore_color, 0xEEEEEEu) << "the background";
    EXPECT_FALSE(IsClip(draws[at]));
    ++at;
  }
  EXPECT_TRUE(IsClip(draws[at]));
  // The hatch clip is the filled square itself, closed.
  EXPECT_EQ(Coordinates(draws[at]), (Ints{10, 10, 40, 10, 40, 40, 10, 40, 10, 10}));
  // 300 dpi: lines 3 pixels wide, 16 apart, over the box snapped to the
  // grid (0, 0)-(48, 48), from the box's own left to its own right.
  const DrawRecord& lines = draws[at + 1];
  EXPECT_EQ(lines.op, IMFOP_POLYGON);
  EXPECT_EQ(lines.fore_color, 0x00FF00u);
  EXPECT_EQ(lines.flags, 0x0D00u | kDrawFlagWideLine | kDrawFlagWidePolygon);
  // Snapped outward to multiples of 16, the box's 10 to 40 becomes 0 to 48. That gives lines at y
  // 0, 16, 32 and 48, each a closed quad from y - 1 to y + 1.
  EXPECT_EQ(Coordinates(lines),
            (Ints{10, -1, 10, 1,  40, 1,  40, -1, 10, -1, kBreak, kBreak,
                  10, 15, 10, 17, 40, 17, 40, 15, 10, 15, kBreak, kBreak,
                  10, 31, 10, 33, 40, 33, 40, 31, 10, 31, kBreak, kBreak,
                  10, 47, 10, 49, 40, 49, 40, 47, 10, 47}));
  EXPECT_EQ(drawing_.max_clip_depth, 2u) << "the hatch clip stacks on the engine's";
}

INSTANTIATE_TEST_SUITE_P(Background, HatchFillTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Transparent" : "Opaque"; });

// One hatch style, the number of segments its lines make over the test box, and the first
// segment's two end points.
struct HatchCase {
  ULONG style;
  uint32_t segments;
  Ints first;
};
void PrintTo(const HatchCase& c, std::ostream* out) { *out << "style " << c.style; }

class HatchStyleTest : public PathTest, public testing::WithParamInterface<HatchCase> {};

// 100 dpi: thin lines 8 pixels apart over the box (1, 1)-(20, 14) snapped to
// the grid (0, 0)-(24, 16).
TEST_P(HatchStyleTest, DrawsItsLineFamilies) {
  const HatchCase& c = GetParam();
  Open(AtDpi(100));
  auto hatch = BrushObject::Hatch(c.style, 0xFF0000, 0xFFFFFF);
  PathObject box;
  box.AddRectangle(1, 1, 20, 14);
  ASSERT_TRUE(Fill(box, nullptr, hatch.get(), 0x0B0D));
  const auto draws = Draws(Close());
  // With the transparent mix only the hatch clip and one record of segments are written.
  // point_count counts two end points per segment.
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1].op, IMFOP_SEGMENTS);
  EXPECT_EQ(draws[1].point_count, 2 * c.segments);
  const Ints points = Coordinates(draws[1]);
  EXPECT_EQ(Ints(points.begin(), points.begin() + 4), c.first);
}

// Over the grid 0 to 24 by 0 to 16, horizontal lines at y 0, 8 and 16 give 3 segments, vertical
// lines at x 0, 8, 16 and 24 give 4, and each diagonal family gives 6. The crosses add their two
// families, 3 + 4 = 7 and 6 + 6 = 12, and start with the first family's first segment.
INSTANTIATE_TEST_SUITE_P(Styles, HatchStyleTest,
                         testing::Values(HatchCase{HS_HORIZONTAL, 3, {1, 0, 20, 0}},
                                         HatchCase{HS_VERTICAL, 4, {0, 14, 0, 1}},
                                         HatchCase{HS_FDIAGONAL, 6, {0, 16, -16, 0}},
                                         HatchCase{HS_BDIAGONAL, 6, {-16, 16, 0, 0}},
                                         HatchCase{HS_CROSS, 7, {1, 0, 20, 0}},
                                         HatchCase{HS_DIAGCROSS, 12, {-16, 16, 0, 0}}));

TEST_F(PathTest, CosmeticLinesOnAWideLineDeviceAreTwoPixelQuads) {
  Open(AtDpi(600, devmode_layout::kFlagGeometricWide));
  PathObject path;
  path.MoveTo(FixPoint(0, 0));
  path.LineTo(FixPoint(100, 0));
  path.LineTo(FixPoint(100, 50));
  // All-zero LINEATTRS, without LA_GEOMETRIC, make this a cosmetic line.
  LINEATTRS cosmetic = {};
  ASSERT_TRUE(Stroke(path, &cosmetic, nullptr));
  const auto draws = Draws(Close());
  // Neighbouring segments go to different batches.
  ASSERT_EQ(draws.size(), 2u);
  for (const DrawRecord& d : draws) {
    EXPECT_EQ(d.op, IMFOP_POLYLINE);
    EXPECT_EQ(d.flags, 0x0D00u | kDrawFlagWideLine);
    EXPECT_EQ(d.fore_color, 0x112233u);
    EXPECT_EQ(d.back_color, NO_COLOR);
  }
  // Each record holds the segment plus a copy one pixel off: the horizontal segment moved up to y
  // -1, the vertical one moved left to x 99.
  EXPECT_EQ(Coordinates(draws[0]), (Ints{0, 0, 100, 0, 0, -1, 100, -1}));
  EXPECT_EQ(Coordinates(draws[1]), (Ints{100, 0, 100, 50, 99, 0, 99, 50}));
}

// Driver flags, the geometric width, a uniform scale for the stroke transform, and whether the
// driver records the line itself.
struct GeometricCase {
  uint32_t flags;
  float width;
  double scale;  // 0: no transform
  bool recorded;
};
void PrintTo(const GeometricCase& c, std::ostream* out) {
  *out << "width " << c.width << " scale " << c.scale << (c.flags ? " wide" : "");
}

class GeometricLineTest : public PathTest, public testing::WithParamInterface<GeometricCase> {};

TEST_P(GeometricLineTest, LinesAsWideAsTheThresholdAreLeftToTheEngine) {
  const GeometricCase& c = GetParam();
  Open(AtDpi(600, c.flags));
  PathObject path;
  path.MoveTo(FixPoint(0, 0));
  path.LineTo(FixPoint(200, 0));
  LINEATTRS geometric = {};
  geometric.fl = LA_GEOMETRIC;
  geometric.elWidth.e = c.width;
  // Built even when scale is 0, but passed to Stroke only when it is not.
  gdiengine::XformObject transform(c.scale, 0, 0, c.scale);
  ASSERT_TRUE(Stroke(path, &geometric, c.scale != 0 ? &transform : nullptr));
  const auto draws = Draws(Close());
  ASSERT_FALSE(draws.empty());
  // Recorded lines are quads of the threshold width; what the engine fills
  // arrives as a winding polygon.
  EXPECT_EQ((draws[0].flags & kDrawFlagWideLine) != 0, c.recorded);
  EXPECT_EQ((draws[0].flags & kDrawFlagWinding) != 0, !c.recorded);
}

// The effective width is elWidth times the scale. So 1.5, and 1.0 x 1.5, fall under the 2-pixel
// threshold and are recorded; 2.0, and 1.0 x 3, reach it and go to the engine.
constexpr uint32_t kWide = devmode_layout::kFlagGeometricWide;
// At 600 dpi with bit 15 the threshold is 600 / 300 = 2 pixels; without it
// every geometric line is filled.
INSTANTIATE_TEST_SUITE_P(Widths, GeometricLineTest,
                         testing::Values(GeometricCase{kWide, 1.5f, 0, true},
                                         GeometricCase{kWide, 2.0f, 0, false},
                                         GeometricCase{kWide, 1.0f, 1.5, true},
                                         GeometricCase{kWide, 1.0f, 3.0, false},
                                         GeometricCase{0, 0.5f, 0, false}));

// Style elements in style units, either LA_STARTGAP or no flag, and the expected segments as pairs
// of end points.
struct StyleCase {
  std::vector<LONG> style;
  FLONG flags;
  Ints segments;
};
void PrintTo(const StyleCase& c, std::ostream* out) {
  *out << "style";
  for (LONG e : c.style) *out << " " << e;
  if (c.flags & LA_STARTGAP) *out << " gap first";
}

class StyledLineTest : public PathTest, public testing::WithParamInterface<StyleCase> {};

TEST_P(StyledLineTest, WalksItsPatternAcrossSegments) {
  const StyleCase& c = GetParam();
  Open();
  PathObject path;
  path.MoveTo(FixPoint(0, 0));
  path.LineTo(FixPoint(100, 0));
  path.LineTo(FixPoint(100, 100));
  // The pattern goes in as integer style elements. The vector must outlive the Stroke call, since
  // pstyle points into it.
  std::vector<FLOAT_LONG> style(c.style.size());
  for (size_t i = 0; i < style.size(); ++i) style[i].l = c.style[i];
  LINEATTRS styled = {};
  styled.fl = c.flags | LA_STYLED;
  styled.cstyle = static_cast<ULONG>(style.size());
  styled.pstyle = style.data();
  ASSERT_TRUE(Stroke(path, &styled, nullptr));
  const auto draws = Draws(Close());
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].op, IMFOP_SEGMENTS);
  // With {1, 1} the dashes cover 0 to 24, 48 to 72 and 96 to 120 of the 200-pixel path. The last
  // one crosses the corner at 100, giving (96, 0)-(100, 0) and then (100, 0)-(100, 20). With {2,
  // 0, 1, 3} the period is 144: dashes run 0 to 48 and 48 to 72, then a gap to 144, which ends 44
  // down the second segment.
  EXPECT_EQ(Coordinates(draws[0]), c.segments);
}

// 600 dpi: a style unit is 24 pixels.
INSTANTIATE_TEST_SUITE_P(
    Patterns, StyledLineTest,
    testing::Values(
        // A dash cut at the corner runs on along the next segment.
        StyleCase{{1, 1}, 0, {0, 0, 24, 0, 48, 0, 72, 0, 96, 0, 100, 0,
                              100, 0, 100, 20, 100, 44, 100, 68, 100, 92, 100, 100}},
        StyleCase{{1, 1}, LA_STARTGAP, {24, 0, 48, 0, 72, 0, 96, 0,
                                        100, 20, 100, 44, 100, 68, 100, 92}},
        // A zero-length gap joins nothing: the dashes stay apart.
        StyleCase{{2, 0, 1, 3}, 0, {0, 0, 48, 0, 48, 0, 72, 0,
                                    100, 44, 100, 92, 100, 92, 100, 100}}));

// A resolution no printer has, from a hostile information block: style
// elements of nearly 2^31 units at 33,708,682 dpi are far longer than the
// path, so the first dash covers all of it. (Computed in 64 bits without
// care, the element length wraps to 26 pixels and the path comes out
// dashed.)
TEST_F(PathTest, StyleLengthsAtAHostileResolutionStayInRange) {
  gdiengine::DevmodeOptions hostile;
  hostile.dpi = 33708682;
  // Only the resolution is changed; the page sizes keep their defaults.
  Open(hostile);
  PathObject path;
  path.MoveTo(FixPoint(0, 0));
  path.LineTo(FixPoint(100, 0));
  path.LineTo(FixPoint(100, 100));
  FLOAT_LONG style[2];
  style[0].l = 2137656822;
  style[1].l = 2137656822;
  LINEATTRS styled = {};
  styled.fl = LA_STYLED;
  styled.cstyle = 2;
  styled.pstyle = style;
  ASSERT_TRUE(Stroke(path, &styled, nullptr));
  const auto draws = Draws(Close());
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].op, IMFOP_SEGMENTS);
  // The first dash outlasts the path, so each of the two segments is drawn whole.
  EXPECT_EQ(Coordinates(draws[0]), (Ints{0, 0, 100, 0, 100, 0, 100, 100}));
}

TEST_F(PathTest, AStyleWithoutADashDrawsTheLineSolid) {
  Open();
  PathObject path;
  path.MoveTo(FixPoint(0, 0));
  path.LineTo(FixPoint(5000, 0));
  FLOAT_LONG style[2];
  style[0].l = 0;
  style[1].l = -3;
  LINEATTRS styled = {};
  // Neither element is a positive length, so the pattern has no dash to walk.
  styled.fl = LA_STYLED;
  styled.cstyle = 2;
  styled.pstyle = style;
  ASSERT_TRUE(Stroke(path, &styled, nullptr));
  const auto draws = Draws(Close());
  ASSERT_EQ(draws.size(), 1u);
  // The line is recorded as a plain polyline rather than as segments.
  EXPECT_EQ(draws[0].op, IMFOP_POLYLINE);
  EXPECT_EQ(Coordinates(draws[0]), (Ints{0, 0, 5000, 0}));
}

}  // namespace
