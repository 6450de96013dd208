// Line geometry: wide lines as polygons, hatch lines and styled (dashed)
// lines, written in bounded batches.
#include "drawing.h"
#include "fixed_math.h"

namespace driver {
namespace {

// A batch is written once it holds this many points; the next quad could
// not fit in the 128 points of room.
constexpr uint32_t kBatchFlushPoints = 122;
// Widths beyond this are not lines: keeps the products below in range.
constexpr uint32_t kMaxWidth = 1024;

// round(width * a / sqrt(dx^2 + dy^2)), where a is |dx| or |dy|, in
// integers: with c = 2 * width * a, floor(x + 1/2) = floor((floor(c /
// length) + 1) / 2) and floor(c / length) = isqrt(floor(c^2 / (dx^2 +
// dy^2))).
uint32_t WidthShare(uint32_t width, uint64_t a, uint64_t dx, uint64_t dy) {
  while (dx > (1u << 20) || dy > (1u << 20)) {
    dx >>= 1;
    dy >>= 1;
    a >>= 1;
  }
  const uint64_t squares = dx * dx + dy * dy;
  if (squares == 0) return 0;
  const uint64_t c = 2 * uint64_t{width} * a;
  return static_cast<uint32_t>((SquareRoot(c * c / squares) + 1) / 2);
}

Point Offset(const Point& p, int64_t dx, int64_t dy) {
  return Point{Clamp32(p.x + dx), Clamp32(p.y + dy)};
}

// The wide-line batches of one call.
class QuadBatches {
 public:
  QuadBatches(Pdev* pdev, uint32_t color, uint32_t flags, bool polygons)
      : pdev_(pdev), color_(color), flags_(flags), polygons_(polygons) {}

  bool Add(uint32_t which, const Point* quad, uint32_t count) {
    Point* batch = pdev_->work.line_batches[which];
    uint32_t& fill = fill_[which];
    if (fill != 0) batch[fill++] = kSubpathBreak;
    for (uint32_t i = 0; i < count; ++i) batch[fill++] = quad[i];
    return fill < kBatchFlushPoints || Flush(which);
  }

  bool Finish() { return Flush(0) && Flush(1); }

 private:
  bool Flush(uint32_t which) {
    uint32_t& fill = fill_[which];
    if (fill == 0) return true;
    journal::DrawOperation lines;
    lines.op = polygons_ ? journal::IMFOP_POLYGON : journal::IMFOP_POLYLINE;
    lines.fore = color_;
    lines.flags = flags_ | journal::kDrawFlagWideLine |
                  (polygons_ ? journal::kDrawFlagWidePolygon : 0);
    lines.points = pdev_->work.line_batches[which];
    lines.point_count = fill;
    fill = 0;
    return Draw(pdev_, lines);
  }

  Pdev* pdev_;
  uint32_t color_;
  uint32_t flags_;
  bool polygons_;
  uint32_t fill_[2] = {0, 0};
};

bool WriteWideLines(Pdev* pdev, bool segments, uint32_t color, uint32_t flags, uint32_t width,
                    const Point* points, uint32_t count) {
  if (width > kMaxWidth) width = kMaxWidth;
  const bool polygons = width >= 3;
  QuadBatches batches(pdev, color, flags, polygons);
  // Outside segments mode neighbouring segments go to different batches, so
  // that the overlap at their joint is not cancelled by an alternate fill.
  uint32_t next_batch = 0;
  for (uint32_t i = 0; i + 1 < count; i += segments ? 2 : 1) {
    const Point& a = points[i];
    const Point& c = points[i + 1];
    if (IsBreak(a) || IsBreak(c)) continue;
    const int64_t dx = int64_t{c.x} - a.x, dy = int64_t{c.y} - a.y;
    if (dx == 0 && dy == 0) continue;
    Point quad[5];
    uint32_t corners;
    if (!polygons) {
      // Two pixels: the segment and its neighbour above or to the left.
      const bool flat = Abs64(dx) >= Abs64(dy);
      const int64_t ox = flat ? 0 : -1, oy = flat ? -1 : 0;
      quad[0] = a;
      quad[1] = c;
      quad[2] = Offset(a, ox, oy);
      quad[3] = Offset(c, ox, oy);
      corners = 4;
    } else {
      const uint64_t ax = static_cast<uint64_t>(Abs64(dx)), ay = static_cast<uint64_t>(Abs64(dy));
      int64_t rx = 0, ry = 0;
      if (dy != 0) rx = WidthShare(width, ay, ax, ay);
      if (dx != 0) ry = WidthShare(width, ax, ax, ay);
      if (dy != 0 && rx < 1) rx = 1;
      if (dx != 0 && ry < 1) ry = 1;
      int64_t px = rx / 2, mx = (1 - rx) / 2, py = ry / 2, my = (1 - ry) / 2;
      if (dx < 0) {
        const int64_t t = px;
        px = mx;
        mx = t;
      }
      if (dy < 0) {
        const int64_t t = py;
        py = my;
        my = t;
      }
      quad[0] = Offset(a, px, my);
      quad[1] = Offset(a, mx, py);
      quad[2] = Offset(c, mx, py);
      quad[3] = Offset(c, px, my);
      quad[4] = quad[0];
      corners = 5;
    }
    const uint32_t which = segments ? 0 : next_batch;
    next_batch ^= 1;
    if (!batches.Add(which, quad, corners)) return false;
  }
  return batches.Finish();
}

// Segments collected for WriteLines in segments mode.
class SegmentBatch {
 public:
  SegmentBatch(Pdev* pdev, uint32_t color, uint32_t flags, uint32_t width)
      : pdev_(pdev), color_(color), flags_(flags), width_(width) {}

  bool Add(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    Point* s = pdev_->work.segments;
    s[fill_++] = Point{Clamp32(x0), Clamp32(y0)};
    s[fill_++] = Point{Clamp32(x1), Clamp32(y1)};
    return fill_ < kSegmentBatchPoints || Flush();
  }

  bool Flush() {
    if (fill_ == 0) return true;
    const uint32_t count = fill_;
    fill_ = 0;
    return WriteLines(pdev_, true, color_, flags_, width_, pdev_->work.segments, count);
  }

 private:
  Pdev* pdev_;
  uint32_t color_;
  uint32_t flags_;
  uint32_t width_;
  uint32_t fill_ = 0;
};

enum HatchFamily : uint8_t { kNone, kHorizontal, kVertical, kFalling, kRising };

// The line families of each hatch style, in the order they are drawn.
constexpr HatchFamily kHatchFamilies[6][2] = {
    {kHorizontal, kNone},  // HS_HORIZONTAL
    {kVertical, kNone},    // HS_VERTICAL
    {kFalling, kNone},     // HS_FDIAGONAL
    {kRising, kNone},      // HS_BDIAGONAL
    {kHorizontal, kVertical},  // HS_CROSS
    {kRising, kFalling},   // HS_DIAGCROSS
};

}  // namespace

bool WriteLines(Pdev* pdev, bool segments, uint32_t color, uint32_t flags, uint32_t width,
                const Point* points, uint32_t count) {
  if (width > 1) return WriteWideLines(pdev, segments, color, flags, width, points, count);
  journal::DrawOperation lines;
  lines.op = segments ? journal::IMFOP_SEGMENTS : journal::IMFOP_POLYLINE;
  lines.fore = color;
  lines.flags = flags;
  lines.points = points;
  lines.point_count = count;
  return Draw(pdev, lines);
}

// Hatch geometry. The lines lie on a grid of spacing d anchored at the
// device origin, so that neighbouring shapes hatch seamlessly. The
// rectangle is first cut to the page (lines off the page cannot print, and
// a path far outside it must not produce millions of lines), then snapped
// outward to the grid, rounding toward minus infinity on the left and top
// and toward plus infinity on the right and bottom. Horizontal lines run
// from the rectangle's own left to its own right, vertical lines from its
// own bottom to its own top, at every grid line of the snapped rectangle,
// both ends included. Diagonals run corner to corner of the snapped
// rectangle's height H at 45 degrees: rising ones from (x - H, bottom) to
// (x, top), falling ones from (x, bottom) to (x - H, top), for every grid x
// from the snapped left while the line still meets the snapped rectangle.
bool WriteHatch(Pdev* pdev, uint32_t style, uint32_t color, uint32_t flags, const RECTL& bounds) {
  const uint32_t dpi = pdev->dpi_x;
  if (dpi < 64 || style > kLastHatchStyle) return true;
  const int64_t d = (dpi / 16 + 4) / 8 * 8;
  const uint32_t width = dpi / 100;

  const int64_t left = bounds.left > 0 ? bounds.left : 0;
  const int64_t top = bounds.top > 0 ? bounds.top : 0;
  const int64_t right = int64_t{bounds.right} < int64_t{pdev->width} - 1 ? bounds.right
                                                                         : int64_t{pdev->width} - 1;
  const int64_t bottom = int64_t{bounds.bottom} < int64_t{pdev->height} - 1
                             ? bounds.bottom
                             : int64_t{pdev->height} - 1;
  if (left > right || top > bottom) return true;
  const int64_t snapped_left = FloorDiv(left, d) * d, snapped_top = FloorDiv(top, d) * d;
  const int64_t snapped_right = CeilDiv(right, d) * d, snapped_bottom = CeilDiv(bottom, d) * d;
  const int64_t h = snapped_bottom - snapped_top;

  SegmentBatch batch(pdev, color, flags, width);
  for (HatchFamily family : kHatchFamilies[style]) {
    bool ok = true;
    switch (family) {
      case kHorizontal:
        for (int64_t y = snapped_top; ok && y <= snapped_bottom; y += d) {
          ok = batch.Add(left, y, right, y);
        }
        break;
      case kVertical:
        for (int64_t x = snapped_left; ok && x <= snapped_right; x += d) {
          ok = batch.Add(x, bottom, x, top);
        }
        break;
      case kRising:
        for (int64_t x = snapped_left; ok && x - h <= snapped_right; x += d) {
          ok = batch.Add(x - h, snapped_bottom, x, snapped_top);
        }
        break;
      case kFalling:
        for (int64_t x = snapped_left; ok && x <= snapped_right + h; x += d) {
          ok = batch.Add(x, snapped_bottom, x - h, snapped_top);
        }
        break;
      case kNone:
        break;
    }
    if (!ok) return false;
  }
  return batch.Flush();
}

namespace {

// Style element lengths saturate here, which no drawing can tell: a path
// reaches it only after 2^25 segments each across the whole coordinate
// range. A position along a segment (below 2^37) plus it stays in range.
constexpr int64_t kMaxStyleLength16 = int64_t{1} << 62;

// A style element of `units256` / 256 units (at most 2^40) in 1/16 pixels:
// units256 x 0.04 x dpi x 16 / 256 = units256 x dpi / 400, rounded down.
// The resolution comes from the information block and may be anything, so
// the product is taken in two parts that each fit 64 bits, and saturated.
int64_t StyleLength16(uint64_t units256, uint32_t dpi) {
  const uint64_t whole = units256 / 400 * dpi;        // below 2^31.4 x 2^32
  const uint64_t part = units256 % 400 * dpi / 400;  // below 2^32
  const uint64_t length = whole + part;
  return length > uint64_t{kMaxStyleLength16} ? kMaxStyleLength16
                                              : static_cast<int64_t>(length);
}

}  // namespace

// The walk along a styled line, in 1/16 pixels: style element i lasts
// pstyle[i] units of 0.04 x the horizontal resolution. Elements alternate
// dash and gap and repeat; the pattern runs on across segments and figures.
// A style array without a positive element has no dash to draw: such a
// line is drawn solid instead of walking forever.
bool WriteStyledLines(Pdev* pdev, const LINEATTRS* attributes, uint32_t color, uint32_t flags,
                      uint32_t width, const Point* points, uint32_t count) {
  const uint32_t elements = attributes->cstyle;
  const FLOAT_LONG* style = attributes->pstyle;
  const bool geometric = (attributes->fl & LA_GEOMETRIC) != 0;
  const uint32_t dpi = pdev->dpi_x;
  // Element lengths in 1/16 pixels; geometric styles are floats.
  auto length16 = [&](uint32_t i) -> int64_t {
    int64_t units256;
    if (geometric) {
      units256 = FloatToFixed(FloatBits(&style[i].e), 8);
    } else {
      units256 = int64_t{style[i].l} * 256;
    }
    if (units256 <= 0) return 0;
    if (units256 > (int64_t{1} << 40)) units256 = int64_t{1} << 40;
    return StyleLength16(static_cast<uint64_t>(units256), dpi);
  };
  bool any_dash = false;
  for (uint32_t i = 0; i < elements && !any_dash; ++i) any_dash = length16(i) > 0;
  if (!any_dash) return WriteLines(pdev, false, color, flags, width, points, count);

  SegmentBatch batch(pdev, color, flags, width);
  uint32_t element = 0;
  int64_t remaining = length16(0);
  bool dash = (attributes->fl & LA_STARTGAP) == 0;
  for (uint32_t i = 0; i + 1 < count; ++i) {
    const Point& a = points[i];
    const Point& c = points[i + 1];
    if (IsBreak(a) || IsBreak(c)) continue;
    const int64_t dx = int64_t{c.x} - a.x, dy = int64_t{c.y} - a.y;
    const int64_t length = Length16(dx, dy);
    // Offsets along the segment, truncated toward zero.
    auto x_at = [&](int64_t position) { return a.x + dx * position / length; };
    auto y_at = [&](int64_t position) { return a.y + dy * position / length; };
    int64_t position = 0;
    for (;;) {
      if (remaining >= length - position) {
        // The element runs to the end of the segment or beyond: the rest
        // carries over to the next segment.
        if (dash && length > position && !batch.Add(x_at(position), y_at(position), c.x, c.y)) {
          return false;
        }
        remaining -= length - position;
        break;
      }
      const int64_t end = position + remaining;
      if (dash && remaining > 0 &&
          !batch.Add(x_at(position), y_at(position), x_at(end), y_at(end))) {
        return false;
      }
      position = end;
      element = element + 1 < elements ? element + 1 : 0;
      remaining = length16(element);
      dash = !dash;
    }
  }
  return batch.Flush();
}

}  // namespace driver
