#include <algorithm>
#include <cmath>

#include "objects.h"

namespace gdiengine {

PathObject::PathObject() {
  fl = 0;
  cCurves = 0;
}

PathObject::PathObject(const PathObject& other) : PATHOBJ(other) {
  figures_ = other.figures_;
  record_points_ = other.record_points_;
  broken_curves_ = other.broken_curves_;
}

PathObject& PathObject::operator=(const PathObject& other) {
  figures_ = other.figures_;
  record_points_ = other.record_points_;
  broken_curves_ = other.broken_curves_;
  records_.clear();
  next_record_ = 0;
  Update();
  return *this;
}

void PathObject::MoveTo(POINTFIX p) {
  figures_.push_back(Figure{p, {}, false});
  Update();
}

void PathObject::LineTo(POINTFIX p) {
  if (figures_.empty()) return MoveTo(p);
  auto& pieces = figures_.back().pieces;
  if (pieces.empty() || pieces.back().curves) pieces.push_back(Piece{false, {}});
  pieces.back().points.push_back(p);
  Update();
}

void PathObject::BezierTo(POINTFIX a, POINTFIX b, POINTFIX c) {
  if (figures_.empty()) MoveTo(a);
  auto& pieces = figures_.back().pieces;
  if (pieces.empty() || !pieces.back().curves) pieces.push_back(Piece{true, {}});
  pieces.back().points.insert(pieces.back().points.end(), {a, b, c});
  Update();
}

void PathObject::CloseFigure() {
  if (!figures_.empty()) figures_.back().closed = true;
  Update();
}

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
  MoveTo(FixPoint(cx + rx, cy));
  BezierTo(FixPoint(cx + rx, cy + k * ry), FixPoint(cx + k * rx, cy + ry), FixPoint(cx, cy + ry));
  BezierTo(FixPoint(cx - k * rx, cy + ry), FixPoint(cx - rx, cy + k * ry), FixPoint(cx - rx, cy));
  BezierTo(FixPoint(cx - rx, cy - k * ry), FixPoint(cx - k * rx, cy - ry), FixPoint(cx, cy - ry));
  BezierTo(FixPoint(cx + k * rx, cy - ry), FixPoint(cx + rx, cy - k * ry), FixPoint(cx + rx, cy));
  CloseFigure();
}

void PathObject::AddPolygon(const std::vector<POINTFIX>& points) {
  if (points.empty()) return;
  MoveTo(points[0]);
  for (size_t i = 1; i < points.size(); ++i) LineTo(points[i]);
  CloseFigure();
}

void PathObject::Append(const PathObject& other, POINTFIX offset) {
  for (Figure f : other.figures_) {
    f.start.x += offset.x;
    f.start.y += offset.y;
    for (Piece& piece : f.pieces) {
      for (POINTFIX& p : piece.points) {
        p.x += offset.x;
        p.y += offset.y;
      }
    }
    figures_.push_back(std::move(f));
  }
  Update();
}

PathObject PathObject::Flattened() const {
  PathObject flat;
  flat.record_points_ = record_points_;
  for (const Figure& f : figures_) {
    flat.MoveTo(f.start);
    POINTFIX current = f.start;
    for (const Piece& piece : f.pieces) {
      if (!piece.curves) {
        for (const POINTFIX& p : piece.points) flat.LineTo(p);
        if (!piece.points.empty()) current = piece.points.back();
        continue;
      }
      for (size_t i = 0; i + 2 < piece.points.size(); i += 3) {
        const POINTFIX p0 = current, p1 = piece.points[i], p2 = piece.points[i + 1],
                       p3 = piece.points[i + 2];
        // About one line per 4 pixels of control polygon, 2 to 64 lines.
        const double length = (std::hypot(p1.x - p0.x, p1.y - p0.y) +
                               std::hypot(p2.x - p1.x, p2.y - p1.y) +
                               std::hypot(p3.x - p2.x, p3.y - p2.y)) / 16.0;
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

bool PathObject::has_curves() const {
  for (const Figure& f : figures_) {
    for (const Piece& piece : f.pieces) {
      if (piece.curves) return true;
    }
  }
  return false;
}

RECTFX PathObject::Bounds() const {
  RECTFX r = {0, 0, 0, 0};
  bool any = false;
  auto add = [&](const POINTFIX& p) {
    if (!any) {
      r = RECTFX{p.x, p.y, p.x, p.y};
      any = true;
      return;
    }
    r.xLeft = std::min(r.xLeft, p.x);
    r.yTop = std::min(r.yTop, p.y);
    r.xRight = std::max(r.xRight, p.x);
    r.yBottom = std::max(r.yBottom, p.y);
  };
  for (const Figure& f : figures_) {
    add(f.start);
    for (const Piece& piece : f.pieces) {
      for (const POINTFIX& p : piece.points) add(p);
    }
  }
  return r;
}

void PathObject::Update() {
  cCurves = 0;
  fl = PO_ALL_INTEGERS;
  for (const Figure& f : figures_) {
    auto integer = [&](const POINTFIX& p) {
      if ((p.x & 15) != 0 || (p.y & 15) != 0) fl &= ~PO_ALL_INTEGERS;
    };
    integer(f.start);
    for (const Piece& piece : f.pieces) {
      if (piece.curves) fl |= PO_BEZIERS;
      cCurves += piece.curves ? piece.points.size() / 3 : piece.points.size();
      for (const POINTFIX& p : piece.points) integer(p);
    }
    if (f.closed) ++cCurves;
  }
}

void PathObject::BuildRecords() {
  records_.clear();
  const size_t limit = record_points_;
  for (const Figure& f : figures_) {
    const size_t first = records_.size();
    records_.push_back(Record{PD_BEGINSUBPATH | PD_RESETSTYLE, {f.start}});
    for (const Piece& piece : f.pieces) {
      size_t at = 0;
      const size_t step = piece.curves ? 3 : 1;
      while (at < piece.points.size()) {
        Record* r = &records_.back();
        // A record holds lines or curves, never both; the figure's first
        // record begins with the start point alone and takes either.
        const bool fresh_start = records_.size() - 1 == first && r->points.size() == 1 &&
                                 !(r->flags & PD_BEZIERS);
        const bool same_kind = fresh_start || ((r->flags & PD_BEZIERS) != 0) == piece.curves;
        if (!same_kind || r->points.size() + step > limit) {
          records_.push_back(Record{0, {}});
          r = &records_.back();
        }
        if (piece.curves) r->flags |= PD_BEZIERS;
        while (at < piece.points.size() && r->points.size() + step <= limit) {
          r->points.insert(r->points.end(), piece.points.begin() + at,
                           piece.points.begin() + at + step);
          at += step;
        }
      }
    }
    records_.back().flags |= PD_ENDSUBPATH | (f.closed ? PD_CLOSEFIGURE : 0);
  }
  for (Record& r : records_) {
    if (broken_curves_ && (r.flags & PD_BEZIERS) && r.points.size() > 1) r.points.pop_back();
  }
}

void PathObject::EnumStart() {
  BuildRecords();
  next_record_ = 0;
}

BOOL PathObject::Enum(PATHDATA* data) {
  if (next_record_ >= records_.size()) {
    *data = PATHDATA{0, 0, nullptr};
    return FALSE;
  }
  Record& r = records_[next_record_++];
  data->flags = r.flags;
  data->count = static_cast<ULONG>(r.points.size());
  data->pptfx = r.points.data();
  return next_record_ < records_.size();
}

}  // namespace gdiengine
