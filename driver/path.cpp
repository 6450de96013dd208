// Paths: flattening the engine's path objects into the journal's point
// lists, DrvFillPath and DrvStrokePath.
#include "devmode_layout.h"
#include "drawing.h"
#include "fixed_math.h"

namespace driver {
namespace {

constexpr uint32_t kMinPathPoints = 4096;
// Room for this many points still fits the scratch buffer's 32-bit size.
constexpr uint32_t kMaxPathPoints = 0x0FFFFFFF;

// Engine coordinates are 28.4 fixed point; a shift rounds toward minus
// infinity.
Point Convert(const POINTFIX& p) { return Point{p.x >> 4, p.y >> 4}; }

}  // namespace

uint32_t PathCapacity(const PATHOBJ* path) {
  const uint64_t wanted = 2 * uint64_t{path->cCurves} + 8;
  const uint64_t capacity = wanted > kMinPathPoints ? wanted : kMinPathPoints;
  return capacity > kMaxPathPoints ? 0 : static_cast<uint32_t>(capacity);
}

uint32_t CdGetPathPoints(PATHOBJ* path, Point* out, uint32_t capacity) {
  uint32_t n = 0;
  bool first_figure = true;
  bool full = false;  // a point was dropped: nothing more may follow it
  Point start = {0, 0};
  PATHOBJ_vEnumStart(path);
  BOOL more;
  do {
    PATHDATA data = {};
    more = PATHOBJ_bEnum(path, &data);
    const POINTFIX* p = data.pptfx;
    const uint32_t count = p != nullptr ? data.count : 0;
    uint32_t i = 0;
    if ((data.flags & PD_BEGINSUBPATH) && count > 0) {
      start = Convert(p[0]);
      i = 1;
      if (capacity - n >= 2) {
        if (!first_figure) out[n++] = kSubpathBreak;
        out[n++] = start;
        first_figure = false;
      } else {
        full = true;
      }
    }
    if (data.flags & PD_BEZIERS) {
      // Curves come in threes of control points.
      if ((count - i) % 3 != 0) return 0;
      for (; !full && i < count; i += 3) {
        if (capacity - n < 3) {
          full = true;
          break;
        }
        for (uint32_t k = 0; k < 3; ++k) out[n++] = Convert(p[i + k]);
      }
    } else {
      for (; !full && i < count; ++i) {
        if (n == capacity) {
          full = true;
          break;
        }
        out[n++] = Convert(p[i]);
      }
    }
    if (!full && (data.flags & PD_ENDSUBPATH) && (data.flags & PD_CLOSEFIGURE) && !first_figure &&
        n < capacity) {
      out[n++] = start;
    }
  } while (more && !full);
  return n;
}

uint32_t FlattenIntoScratch(Pdev* pdev, PATHOBJ* path) {
  if (path == nullptr) return 0;
  const uint32_t capacity = PathCapacity(path);
  if (capacity == 0 || GetScratch(pdev, capacity * uint32_t{sizeof(Point)}) == 0) return 0;
  return CdGetPathPoints(path, ScratchPoints(pdev), capacity);
}

bool PointBounds(const Point* points, uint32_t count, RECTL* bounds) {
  bool any = false;
  for (uint32_t i = 0; i < count; ++i) {
    const Point& p = points[i];
    if (IsBreak(p)) continue;
    if (!any) {
      *bounds = RECTL{p.x, p.y, p.x, p.y};
      any = true;
      continue;
    }
    if (p.x < bounds->left) bounds->left = p.x;
    if (p.x > bounds->right) bounds->right = p.x;
    if (p.y < bounds->top) bounds->top = p.y;
    if (p.y > bounds->bottom) bounds->bottom = p.y;
  }
  return any;
}

}  // namespace driver

using namespace driver;

namespace {

uint32_t MixFlags(MIX mix) { return (mix & 0x1F) << journal::kDrawMixShift; }

// A hatched shape: its background (unless the background mix leaves the
// destination alone), then the hatch lines clipped to the shape.
bool FillHatched(Pdev* pdev, const Point* points, uint32_t count, const BrushUse& brush,
                 uint32_t flags, MIX mix) {
  const RealizedBrush* realized = brush.realized;
  uint32_t background = brush.solid, hatch = brush.solid;
  BrushColorPair(realized, &background, &hatch);
  if (((mix >> 8) & 0xFF) != journal::kMixNop) {
    journal::DrawOperation fill;
    fill.op = journal::IMFOP_POLYGON;
    fill.fore = background;
    fill.back = brush.solid;
    fill.flags = flags;
    fill.points = points;
    fill.point_count = count;
    if (!Draw(pdev, fill)) return false;
  }
  RECTL bounds;
  if (!PointBounds(points, count, &bounds)) return true;
  if (!PushClip(pdev, journal::IMFOP_POLYGON, points, count, flags)) return false;
  const bool lines = WriteHatch(pdev, realized->hatch, hatch, flags, bounds);
  return PopClip(pdev) && lines;
}

// The width of a geometric line in device pixels, 8 fractional bits: as
// given when the transform only offsets, else the horizontal distance the
// transform makes of (width, 0).
int64_t GeometricWidth256(const LINEATTRS* attributes, XFORMOBJ* transform) {
  const int64_t width = FloatToFixed(FloatBits(&attributes->elWidth.e), 8);
  if (transform == nullptr) return Abs64(width);
  XFORML matrix;
  const ULONG complexity = XFORMOBJ_iGetXform(transform, &matrix);
  if (complexity == GX_IDENTITY || complexity == GX_OFFSET) return Abs64(width);
  // Factors of 2^31 and more (widths of millions of pixels, scales of
  // thousands) saturate: the product stays in range.
  constexpr int64_t kLimit = int64_t{1} << 31;
  int64_t a = Abs64(width), b = Abs64(FloatToFixed(FloatBits(&matrix.eM11), 16));
  if (a > kLimit) a = kLimit;
  if (b > kLimit) b = kLimit;
  return (a * b) >> 16;
}

}  // namespace

BOOL APIENTRY DrvFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
                          POINTL*, MIX mix, FLONG options) {
  Pdev* pdev = DrawingPdev(surface);
  if (pdev == nullptr || path == nullptr) return FALSE;
  CdClip(pdev, clip);
  const uint32_t count = FlattenIntoScratch(pdev, path);
  if (count == 0) return FALSE;
  const Point* points = ScratchPoints(pdev);

  uint32_t flags = MixFlags(mix);
  if (options & FP_WINDINGMODE) flags |= journal::kDrawFlagWinding;
  const BrushUse use = UseBrush(brush);
  if (use.unrealizable) return TRUE;

  if (use.realized != nullptr && use.realized->hatch <= kLastHatchStyle) {
    return FillHatched(pdev, points, count, use, flags, mix);
  }
  journal::DrawOperation fill;
  fill.op = journal::IMFOP_POLYGON;
  fill.points = points;
  fill.point_count = count;
  if (!PaintWithBrush(pdev, use, &fill, &flags)) return FALSE;
  fill.flags = flags;
  return Draw(pdev, fill);
}

BOOL APIENTRY DrvStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                            BRUSHOBJ* brush, POINTL*, LINEATTRS* attributes, MIX mix) {
  Pdev* pdev = DrawingPdev(surface);
  if (pdev == nullptr || path == nullptr) return FALSE;
  // Lines this wide or wider are left to the engine, which widens them into
  // a path for DrvFillPath.
  const uint32_t threshold =
      (pdev->driver_flags & devmode_layout::kFlagGeometricWide) ? pdev->dpi_x / 300 : 0;
  if (attributes != nullptr && (attributes->fl & LA_GEOMETRIC) &&
      GeometricWidth256(attributes, transform) >= int64_t{threshold} * 256) {
    return FALSE;
  }
  CdClip(pdev, clip);
  const uint32_t count = FlattenIntoScratch(pdev, path);
  if (count == 0) return FALSE;
  const uint32_t color = brush != nullptr ? brush->iSolidColor : 0;
  const uint32_t flags = MixFlags(mix);
  if (attributes != nullptr && attributes->cstyle > 0 && attributes->pstyle != nullptr) {
    return WriteStyledLines(pdev, attributes, color, flags, threshold, ScratchPoints(pdev), count);
  }
  return WriteLines(pdev, false, color, flags, threshold, ScratchPoints(pdev), count);
}
