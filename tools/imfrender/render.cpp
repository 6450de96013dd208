#include "render.h"

namespace imfrender {
namespace {

using namespace journal;

// Two-operand raster operations (the mix in bits 8-12 of flDraw).
enum Mix : uint32_t {
  kMixBlack = 1,
  kMixNotCopyPen = 4,
  kMixNot = 6,
  kMixXorPen = 7,
  kMixMaskPen = 9,
  kMixNop = 11,
  kMixCopyPen = 13,
  kMixMergePen = 15,
  kMixWhite = 16,
};

constexpr uint32_t kWindingFill = 0x40;
constexpr uint32_t kWideLine = 0x08;

void SetColor(cairo_t* cr, uint32_t color) {
  // The driver's palette is RGB with red in the low byte.
  cairo_set_source_rgb(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                       ((color >> 16) & 0xFF) / 255.0);
}

std::string At(const Record& record, const std::string& what) {
  return "offset " + std::to_string(record.offset) + ": " + what;
}

}  // namespace

PageRenderer::~PageRenderer() {
  while (clip_depth_ > 0) {
    cairo_restore(cr_);
    --clip_depth_;
  }
}

bool PageRenderer::SetMix(const DrawRecord& draw) {
  const uint32_t mix = (draw.flags & kDrawMixMask) >> kDrawMixShift;
  cairo_operator_t op = CAIRO_OPERATOR_OVER;
  uint32_t color = draw.fore_color == NO_COLOR ? 0 : draw.fore_color;
  switch (mix) {
    case kMixNop:
      return false;
    case kMixBlack:
      color = 0;
      break;
    case kMixWhite:
      color = 0xFFFFFF;
      break;
    case kMixNotCopyPen:
      color = ~color & 0xFFFFFF;
      break;
    case kMixNot:
      color = 0xFFFFFF;
      op = CAIRO_OPERATOR_DIFFERENCE;
      break;
    case kMixXorPen:
      op = CAIRO_OPERATOR_DIFFERENCE;
      break;
    case kMixMaskPen:
      op = CAIRO_OPERATOR_MULTIPLY;
      break;
    case kMixMergePen:
      op = CAIRO_OPERATOR_LIGHTEN;
      break;
    default:  // the copy pen, and mixes a page on white paper shows the same way
      break;
  }
  SetColor(cr_, color);
  cairo_set_operator(cr_, op);
  return true;
}

void PageRenderer::AddPolygonPath(const DrawRecord& draw) {
  bool open = false;
  for (uint32_t i = 0; i < draw.point_count; ++i) {
    const PointL p = PointAt(draw, i);
    if (p.x == kSubpathBreak && p.y == kSubpathBreak) {
      if (open) cairo_close_path(cr_);
      open = false;
    } else if (!open) {
      cairo_move_to(cr_, p.x, p.y);
      open = true;
    } else {
      cairo_line_to(cr_, p.x, p.y);
    }
  }
  if (open) cairo_close_path(cr_);
}

void PageRenderer::PushClip(const DrawRecord& draw) {
  cairo_save(cr_);
  ++clip_depth_;
  cairo_new_path(cr_);
  if (draw.op == IMFOP_RECT && draw.point_count == 2) {
    // A clip rectangle is the engine's bounds: right and bottom exclusive.
    const PointL a = PointAt(draw, 0), b = PointAt(draw, 1);
    cairo_rectangle(cr_, a.x, a.y, double(b.x) - a.x, double(b.y) - a.y);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  } else {
    AddPolygonPath(draw);
    cairo_set_fill_rule(cr_, (draw.flags & kWindingFill) ? CAIRO_FILL_RULE_WINDING
                                                         : CAIRO_FILL_RULE_EVEN_ODD);
  }
  cairo_clip(cr_);
}

bool PageRenderer::DrawOperation(const DrawRecord& draw, const Record& record,
                                 std::string* error) {
  if (!SetMix(draw)) return true;
  cairo_new_path(cr_);
  switch (draw.op) {
    case IMFOP_POLYGON:
      AddPolygonPath(draw);
      // Wide lines come as quads that must all be filled, overlaps included.
      cairo_set_fill_rule(cr_, (draw.flags & (kWindingFill | kWideLine))
                                   ? CAIRO_FILL_RULE_WINDING
                                   : CAIRO_FILL_RULE_EVEN_ODD);
      cairo_fill(cr_);
      return true;
    case IMFOP_POLYLINE:
    case IMFOP_SEGMENTS: {
      // Thin lines cover the pixels they pass through: stroke one pixel wide
      // along the pixel centres.
      const bool segments = draw.op == IMFOP_SEGMENTS;
      for (uint32_t i = 0; i < draw.point_count; ++i) {
        const PointL p = PointAt(draw, i);
        if (p.x == kSubpathBreak && p.y == kSubpathBreak) {
          cairo_new_sub_path(cr_);
          continue;
        }
        const bool start = segments ? i % 2 == 0 : !cairo_has_current_point(cr_);
        if (start) {
          cairo_move_to(cr_, p.x + 0.5, p.y + 0.5);
        } else {
          cairo_line_to(cr_, p.x + 0.5, p.y + 0.5);
        }
      }
      cairo_set_line_width(cr_, 1.0);
      cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
      cairo_stroke(cr_);
      return true;
    }
    case IMFOP_RECT: {
      if (draw.point_count != 2) return true;
      // Painted rectangles have inclusive corners.
      const PointL a = PointAt(draw, 0), b = PointAt(draw, 1);
      cairo_rectangle(cr_, a.x, a.y, double(b.x) - a.x + 1, double(b.y) - a.y + 1);
      cairo_fill(cr_);
      return true;
    }
    default:
      *error = At(record, std::string("cannot draw operation ") + DrawOpName(draw.op));
      return false;
  }
}

bool PageRenderer::Draw(const Record& record, std::string* error) {
  switch (record.type) {
    case IMFR_DRAW:
    case IMFR_DRAWDATA: {
      DrawRecord draw;
      Error decode_error;
      if (!DecodeDraw(record, &draw, &decode_error)) {
        *error = Describe(decode_error);
        return false;
      }
      // A clip stays in force until its IMFR_ENDCLIP; the state a painting
      // operation sets is undone after it.
      if (draw.flags & kDrawFlagClip) {
        PushClip(draw);
        return true;
      }
      cairo_save(cr_);
      const bool ok = DrawOperation(draw, record, error);
      cairo_restore(cr_);
      return ok;
    }
    case IMFR_ENDCLIP:
      if (clip_depth_ > 0) {
        cairo_restore(cr_);
        --clip_depth_;
      }
      return true;
    default:
      return true;
  }
}

}  // namespace imfrender
