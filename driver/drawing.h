// What the drawing recorders share: clips, path points, line geometry and
// brushes, all written through the journal writer of the PDEV whose page is
// open.
#pragma once

#include <cstdint>

#include "ddi.h"
#include "journal_writer.h"
#include "pdev.h"

namespace driver {

using journal::Point;

inline constexpr Point kSubpathBreak = {journal::kSubpathBreak, journal::kSubpathBreak};
inline bool IsBreak(const Point& p) {
  return p.x == journal::kSubpathBreak && p.y == journal::kSubpathBreak;
}

// ---- Clips (clip.cpp) ----

// Brings the journal's clip in line with the engine's clip object (null or
// DC_TRIVIAL: no clip). The clip is written only when it changed.
bool CdClip(Pdev* pdev, CLIPOBJ* clip);

// A clip operation of our own pushed over the engine's clip (the hatch of a
// shape): the shape becomes the clip until PopClip. The journal's clips form
// a stack and the region in force is the intersection of the stacked clips,
// so the engine's clip below keeps trimming what is drawn and is in force
// again after the pop.
bool PushClip(Pdev* pdev, uint32_t op, const Point* points, uint32_t count, uint32_t flags);
bool PopClip(Pdev* pdev);

// Forgets the clip cache; no record is written.
void ResetClipCache(Pdev* pdev);

// ---- Paths (path.cpp) ----

// Points a path may produce: max(2 x curves + 8, 4096); 0 when the path is
// too large to hold.
uint32_t PathCapacity(const PATHOBJ* path);

// Flattens `path` into `points` (room for `capacity`): device pixels,
// figures separated by kSubpathBreak, closed figures ending on their start
// point. A path longer than the room is cut short at a figure's point, never
// continued into the figure before it. 0 on failure (a Bezier record whose
// point count is not a multiple of 3, or nothing at all).
uint32_t CdGetPathPoints(PATHOBJ* path, Point* points, uint32_t capacity);

// Flattens `path` into the PDEV's scratch buffer; the number of points, 0
// when it cannot.
uint32_t FlattenIntoScratch(Pdev* pdev, PATHOBJ* path);
inline Point* ScratchPoints(Pdev* pdev) { return reinterpret_cast<Point*>(pdev->scratch.data); }

// The smallest rectangle (inclusive) around the points, breaks left out;
// false when there is no point.
bool PointBounds(const Point* points, uint32_t count, RECTL* bounds);

// ---- Lines (lines.cpp) ----

// Thin lines (width 0 or 1) as one IMFOP_SEGMENTS (pairs of points) or
// IMFOP_POLYLINE; wider lines as polygons around each segment.
bool WriteLines(Pdev* pdev, bool segments, uint32_t color, uint32_t flags, uint32_t width,
                const Point* points, uint32_t count);

// Hatch lines of `style` (HS_HORIZONTAL ... HS_DIAGCROSS) over `bounds`
// (inclusive), for a clip set by the caller to trim.
bool WriteHatch(Pdev* pdev, uint32_t style, uint32_t color, uint32_t flags, const RECTL& bounds);

// The dashes of a styled line along the points.
bool WriteStyledLines(Pdev* pdev, const LINEATTRS* attributes, uint32_t color, uint32_t flags,
                      uint32_t width, const Point* points, uint32_t count);

// ---- Brushes (brush.cpp) ----

// A brush as DrvRealizeBrush leaves it with the engine. The pattern rows
// (height x row_bytes, top row first) follow the structure, then the colour
// table at color_offset.
struct RealizedBrush {
  uint32_t zero;
  uint32_t width;
  uint32_t height;
  uint32_t row_bytes;  // a multiple of 4
  uint16_t planes;
  uint16_t bits_per_pixel;
  uint32_t zero2;
  uint32_t pattern_flags;  // the pattern's fjBitmap
  uint32_t color_count;
  uint32_t color_offset;
  uint32_t hatch;  // 0-5 hatch styles, 6 and above a pattern
};

inline constexpr uint32_t kLastHatchStyle = 5;
inline const uint8_t* PatternBits(const RealizedBrush* brush) {
  return reinterpret_cast<const uint8_t*>(brush + 1);
}
inline const uint32_t* BrushColors(const RealizedBrush* brush) {
  return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(brush) +
                                           brush->color_offset);
}

// How a drawing call paints with its brush.
struct BrushUse {
  uint32_t solid;                // the engine's solid colour, 0 without a brush
  const RealizedBrush* realized; // for brushes without a solid colour
  bool unrealizable;             // no solid colour and no realization: paints nothing
};
BrushUse UseBrush(BRUSHOBJ* brush);

// Writes IMFR_BRUSH for a pattern brush under a new id and adds the pattern
// flag to `flags`; 0 when the record could not be written.
uint32_t WriteBrush(Pdev* pdev, const RealizedBrush* brush, uint32_t* flags);

// The first two colours of a realized brush's colour table (a hatch's
// background and lines, a pattern's two colours), when it has two; else
// `first` and `second` are left as they are.
void BrushColorPair(const RealizedBrush* brush, uint32_t* first, uint32_t* second);

// Paints `draw` with the brush: both colours the solid colour, or for a
// pattern brush its colour pair and a new IMFR_BRUSH record (with the
// pattern flag added to `flags`). False when that record could not be
// written.
bool PaintWithBrush(Pdev* pdev, const BrushUse& use, journal::DrawOperation* draw,
                    uint32_t* flags);

// Bits per pixel of an engine bitmap format; 0 for formats the driver does
// not read (run-length encoded and unknown ones).
uint32_t BitsPerPixel(ULONG format);

// ---- Bitmaps (blt.cpp) ----

BOOL CdStretchBlt(Pdev* pdev, SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip,
                  XLATEOBJ* translation, const RECTL* destination_rect, const RECTL* source_rect,
                  BRUSHOBJ* brush, ROP4 rop);

// ---- Text (text.cpp) ----

uint32_t MapTextColour(const Pdev* pdev, uint32_t color);

// ---- Records ----

inline bool Draw(Pdev* pdev, const journal::DrawOperation& operation) {
  return journal::WriteDrawOp(&pdev->writer, operation);
}

}  // namespace driver
