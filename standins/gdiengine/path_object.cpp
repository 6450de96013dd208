/*
 * Builds paths from MoveTo, LineTo, BezierTo and CloseFigure calls into three flat lists (points,
 * pieces and figures), updating the PATHOBJ's fl flags and cCurves count as points arrive. The
 * shape helpers, Append and Flattened all build through those same calls, so the summary fields
 * stay right for whatever they produce. Enumeration is a second pass: EnumStart cuts the figures
 * into records, which are slices of the point list, and Enum hands them out one at a time. Copying
 * or assigning a path copies its geometry but not its records, so each copy needs its own
 * EnumStart before Enum yields anything.
 */
#include <algorithm>
#include <cmath>

#include "objects.h"

namespace gdiengine {

// An empty path starts with no flags (neither PO_ALL_INTEGERS nor PO_BEZIERS) and a curve count of
// zero; AddPoint sets PO_ALL_INTEGERS with the first point.
PathObject::PathObject() {
  fl = 0;
  cCurves = 0;
}

// The copy gets the base fields and the geometry but no records and a cursor of 0, so Enum on it
// returns FALSE with an empty record until EnumStart builds them.
PathObject::PathObject(const PathObject& other)
    : PATHOBJ(other),
      points_(other.points_),
      pieces_(other.pieces_),
      figures_(other.figures_),
      record_points_(other.record_points_),
      broken_curves_(other.broken_curves_) {}

// Assignment likewise drops this path's records and rewinds its cursor, since the old records
// sliced the old point list.
PathObject& PathObject::operator=(const PathObject& other) {
  static_cast<PATHOBJ&>(*this) = other;
  points_ = other.points_;
  pieces_ = other.pieces_;
  figures_ = other.figures_;
  record_points_ = other.record_points_;
  broken_curves_ = other.broken_curves_;
  records_.clear();
  next_record_ = 0;
  return *this;
}

// Resetting fl and cCurves along with the lists makes the next first point start the
// PO_ALL_INTEGERS summary afresh and drops PO_BEZIERS.
void PathObject::Clear() {
  points_.clear();
  pieces_.clear();
  figures_.clear();
  records_.clear();
  next_record_ = 0;
  fl = 0;
  cCurves = 0;
}

// Appends a point to the last figure and keeps the PATHOBJ's summary
// (PO_ALL_INTEGERS) current.
void PathObject::AddPoint(POINTFIX p) {
  // The flag is set with the first point and cleared for good by any point with fractional bits:
  // 16 (1.0 pixel) keeps it, 24 (1.5 pixels) clears it, and only Clear brings it back. A figure
  // must already exist, which every caller ensures through MoveTo.
  if (points_.empty()) fl |= PO_ALL_INTEGERS;
  if ((p.x & 15) != 0 || (p.y & 15) != 0) fl &= ~PO_ALL_INTEGERS;
  points_.push_back(p);
  figures_.back().end_point = static_cast<uint32_t>(points_.size());
}

// A new figure starts with an empty piece range at the current end of pieces_; the figure before
// it is left as it was, closed only if CloseFigure was called.
void PathObject::MoveTo(POINTFIX p) {
  const auto pieces = static_cast<uint32_t>(pieces_.size());
  figures_.push_back(Figure{static_cast<uint32_t>(points_.size()), 0, pieces, pieces, false});
  AddPoint(p);
}

void PathObject::LineTo(POINTFIX p) {
  // With no figure yet, the point becomes a start point rather than a line, and cCurves does not
  // change.
  if (figures_.empty()) return MoveTo(p);
  Figure& figure = figures_.back();
  // The empty-range test comes first, so pieces_.back() is only read when it belongs to this
  // figure; consecutive lines share one piece, so five LineTo calls make one piece of count 5.
  if (figure.end_piece == figure.first_piece || pieces_.back().curves) {
    pieces_.push_back(Piece{false, static_cast<uint32_t>(points_.size()), 0});
    figure.end_piece = static_cast<uint32_t>(pieces_.size());
  }
  ++pieces_.back().count;
  // cCurves counts each line, each curve and each close, never a start point.
  ++cCurves;
  AddPoint(p);
}

void PathObject::BezierTo(POINTFIX a, POINTFIX b, POINTFIX c) {
  // Without a figure, the first control point doubles as the start point, and the curve is still
  // added.
  if (figures_.empty()) MoveTo(a);
  Figure& figure = figures_.back();
  if (figure.end_piece == figure.first_piece || !pieces_.back().curves) {
    pieces_.push_back(Piece{true, static_cast<uint32_t>(points_.size()), 0});
    figure.end_piece = static_cast<uint32_t>(pieces_.size());
  }
  // Curve pieces count points, three per curve, so their count is always a multiple of 3.
  pieces_.back().count += 3;
  // PO_BEZIERS stays set until Clear, even if later calls add only lines.
  fl |= PO_BEZIERS;
  ++cCurves;
  AddPoint(a);
  AddPoint(b);
  AddPoint(c);
}

// Closing adds no point, since the closing edge is implied. Closing nothing or closing twice is
// ignored, so each figure adds at most one to cCurves.
void PathObject::CloseFigure() {
  if (figures_.empty() || figures_.back().closed) return;
  figures_.back().closed = true;
  ++cCurves;
}

// FixPoint rounds the corners to 28.4, so a left of 10.5 becomes 168; three lines plus the implied
// closing edge make the four sides.
void PathObject::AddRectangle(double left, double top, double right, double bottom) {
  MoveTo(FixPoint(left, top));
  LineTo(FixPoint(right, top));
  LineTo(FixPoint(right, bottom));
  LineTo(FixPoint(left, bottom));
  CloseFigure();
}

void PathObject::AddEllipse(double cx, double cy, double rx, double ry) {
  // The usual four-curve approximation of a circle.
  constexpr double k = 0.5522847498;
  // In y-down device coordinates the curves run from the rightmost point through the bottom, left
  // and top and back to the start, one quarter each.
  MoveTo(FixPoint(cx + rx, cy));
  BezierTo(FixPoint(cx + rx, cy + k * ry), FixPoint(cx + k * rx, cy + ry), FixPoint(cx, cy + ry));
  BezierTo(FixPoint(cx - k * rx, cy + ry), FixPoint(cx - rx, cy + k * ry), FixPoint(cx - rx, cy));
  BezierTo(FixPoint(cx - rx, cy - k * ry), FixPoint(cx - k * rx, cy - ry), FixPoint(cx, cy - ry));
  BezierTo(FixPoint(cx + k * rx, cy - ry), FixPoint(cx + rx, cy - k * ry), FixPoint(cx + rx, cy));
  CloseFigure();
}

// A single point gives a closed figure holding only its start point.
void PathObject::AddPolygon(const POINTFIX* points, size_t count) {
  if (count == 0) return;
  MoveTo(points[0]);
  for (size_t i = 1; i < count; ++i) LineTo(points[i]);
  CloseFigure();
}

// Replaying through MoveTo, LineTo and BezierTo recomputes this path's flags and counts, so an
// offset with fractional bits clears PO_ALL_INTEGERS here; the other path's record size and
// broken-curve setting are not taken.
void PathObject::Append(const PathObject& other, POINTFIX offset) {
  const auto shifted = [&](POINTFIX p) { return POINTFIX{p.x + offset.x, p.y + offset.y}; };
  for (const Figure& f : other.figures_) {
    MoveTo(shifted(other.points_[f.first_point]));
    for (uint32_t i = f.first_piece; i < f.end_piece; ++i) {
      const Piece& piece = other.pieces_[i];
      const uint32_t end = piece.first + piece.count;
      if (!piece.curves) {
        for (uint32_t k = piece.first; k < end; ++k) LineTo(shifted(other.points_[k]));
        continue;
      }
      // Only whole triples are replayed, which is what every curve piece made by BezierTo holds.
      for (uint32_t k = piece.first; k + 2 < end; k += 3) {
        BezierTo(shifted(other.points_[k]), shifted(other.points_[k + 1]),
                 shifted(other.points_[k + 2]));
      }
    }
    if (f.closed) CloseFigure();
  }
}

// The flat copy keeps the record size but not the broken-curve setting; a path without curves is
// copied unchanged through Append.
PathObject PathObject::Flattened() const {
  PathObject flat;
  flat.record_points_ = record_points_;
  if (!has_curves()) {
    flat.Append(*this);
    return flat;
  }
  for (const Figure& f : figures_) {
    // current holds the end of whatever came before, which is the start point of the next curve.
    POINTFIX current = points_[f.first_point];
    flat.MoveTo(current);
    for (uint32_t i = f.first_piece; i < f.end_piece; ++i) {
      const Piece& piece = pieces_[i];
      const uint32_t end = piece.first + piece.count;
      if (!piece.curves) {
        for (uint32_t k = piece.first; k < end; ++k) flat.LineTo(points_[k]);
        if (piece.count != 0) current = points_[end - 1];
        continue;
      }
      for (uint32_t k = piece.first; k + 2 < end; k += 3) {
        const POINTFIX p0 = current, p1 = points_[k], p2 = points_[k + 1], p3 = points_[k + 2];
        // About one line per 4 pixels of control polygon, 2 to 64 lines.
        const double length = (std::hypot(p1.x - p0.x, p1.y - p0.y) +
                               std::hypot(p2.x - p1.x, p2.y - p1.y) +
                               std::hypot(p3.x - p2.x, p3.y - p2.y)) / 16.0;
        // The control polygon's length in pixels, divided by 4 and clamped: 100 pixels give 25
        // lines, 4 pixels give 1 and so 2, and 1000 pixels give 250 and so 64. t runs from 1/steps
        // to exactly 1, so the last line ends on p3 itself.
        const int steps = std::clamp(static_cast<int>(length / 4), 2, 64);
        for (int s = 1; s <= steps; ++s) {
          const double t = double(s) / steps, u = 1 - t;
          const double x = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x +
                           t * t * t * p3.x;
          const double y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y +
                           t * t * t * p3.y;
          flat.LineTo(POINTFIX{static_cast<FIX>(std::lround(x)), static_cast<FIX>(std::lround(y))});
        }
        current = p3;
      }
    }
    if (f.closed) flat.CloseFigure();
  }
  return flat;
}

// The box covers every stored point, Bezier control points included, so it encloses the curves but
// may be larger than they are; an empty path gives an all-zero box, the same as a path of one
// point at the origin.
RECTFX PathObject::Bounds() const {
  if (points_.empty()) return RECTFX{0, 0, 0, 0};
  RECTFX r = {points_[0].x, points_[0].y, points_[0].x, points_[0].y};
  for (const POINTFIX& p : points_) {
    r.xLeft = std::min(r.xLeft, p.x);
    r.yTop = std::min(r.yTop, p.y);
    r.xRight = std::max(r.xRight, p.x);
    r.yBottom = std::max(r.yBottom, p.y);
  }
  return r;
}

// Each figure opens a record holding its start point alone. limit is never below 4, so a fresh
// record always takes at least one step and the loops end. With limit 4 and a start point followed
// by five lines, the first record takes the start point and three lines (count 4), and a second
// record takes the remaining two.
void PathObject::BuildRecords() const {
  records_.clear();
  const uint32_t limit = record_points_;
  for (const Figure& f : figures_) {
    const size_t first = records_.size();
    records_.push_back(Record{PD_BEGINSUBPATH | PD_RESETSTYLE, f.first_point, 1});
    for (uint32_t i = f.first_piece; i < f.end_piece; ++i) {
      const Piece& piece = pieces_[i];
      const uint32_t step = piece.curves ? 3 : 1;
      uint32_t at = 0;
      while (at < piece.count) {
        Record* r = &records_.back();
        // A record holds lines or curves, never both; the figure's first
        // record begins with the start point alone and takes either. The
        // points of a figure lie side by side, so a record that goes on
        // with the next piece stays one slice.
        const bool fresh_start = records_.size() - 1 == first && r->count == 1 &&
                                 !(r->flags & PD_BEZIERS);
        const bool same_kind = fresh_start || ((r->flags & PD_BEZIERS) != 0) == piece.curves;
        // A new record starts at the piece's next unplaced point, which is also where the previous
        // record's slice ended, so slices never overlap.
        if (!same_kind || r->count + step > limit) {
          records_.push_back(Record{0, piece.first + at, 0});
          r = &records_.back();
        }
        if (piece.curves) r->flags |= PD_BEZIERS;
        while (at < piece.count && r->count + step <= limit) {
          r->count += step;
          at += step;
        }
      }
    }
    // Only the figure's last record is marked as its end; a figure with only a start point is a
    // single record that both begins and ends it.
    records_.back().flags |= PD_ENDSUBPATH | (f.closed ? PD_CLOSEFIGURE : 0);
  }
  for (Record& r : records_) {
    // Counts shrink only after all records are cut, so every slice still starts where it did; a
    // curve record holding one point is left alone.
    if (broken_curves_ && (r.flags & PD_BEZIERS) && r.count > 1) --r.count;
  }
}

// Records are rebuilt on every start, so changes made since the last enumeration show up.
void PathObject::EnumStart() const {
  BuildRecords();
  next_record_ = 0;
}

// Past the last record the output is cleared to a zero count and null points; an empty path yields
// this on its first call.
BOOL PathObject::Enum(PATHDATA* data) const {
  if (next_record_ >= records_.size()) {
    *data = PATHDATA{0, 0, nullptr};
    return FALSE;
  }
  const Record& r = records_[next_record_++];
  data->flags = r.flags;
  data->count = r.count;
  // The engine hands out its own storage; drivers only read it.
  data->pptfx = const_cast<POINTFIX*>(points_.data()) + r.first;
  // TRUE while more records follow, FALSE with the last one.
  return next_record_ < records_.size();
}

}  // namespace gdiengine
