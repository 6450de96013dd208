#include "render.h"

#include <cmath>

#include "tile_filter.h"

namespace imfrender {
namespace {

using namespace journal;

// The two-operand raster operations (the mix in bits 8-12 of flDraw) that
// cairo can show: the colour painted (the pen, its inverse, black or white)
// and the operator that combines it with the page. Like the band
// operations below, they are exact where either side is black or white.
// The four that invert their result (NOTMERGEPEN, MASKPENNOT, NOTMASKPEN,
// MERGEPENNOT) have no operator and are drawn as the copy pen.
enum class Paint { kPen, kInvertedPen, kBlack, kWhite };
struct MixRule {
  uint32_t mix;
  Paint paint;
  cairo_operator_t op;
};
constexpr MixRule kMixRules[] = {
    {1, Paint::kBlack, CAIRO_OPERATOR_OVER},              // BLACK        0
    {3, Paint::kInvertedPen, CAIRO_OPERATOR_MULTIPLY},    // MASKNOTPEN   ~P & D
    {4, Paint::kInvertedPen, CAIRO_OPERATOR_OVER},        // NOTCOPYPEN   ~P
    {6, Paint::kWhite, CAIRO_OPERATOR_DIFFERENCE},        // NOT          ~D
    {7, Paint::kPen, CAIRO_OPERATOR_DIFFERENCE},          // XORPEN       P ^ D
    {9, Paint::kPen, CAIRO_OPERATOR_MULTIPLY},            // MASKPEN      P & D
    {10, Paint::kInvertedPen, CAIRO_OPERATOR_DIFFERENCE}, // NOTXORPEN    ~(P ^ D)
    {12, Paint::kInvertedPen, CAIRO_OPERATOR_LIGHTEN},    // MERGENOTPEN  ~P | D
    {13, Paint::kPen, CAIRO_OPERATOR_OVER},               // COPYPEN      P
    {15, Paint::kPen, CAIRO_OPERATOR_LIGHTEN},            // MERGEPEN     P | D
    {16, Paint::kWhite, CAIRO_OPERATOR_OVER},             // WHITE        1
};
const MixRule& MixRuleOf(uint32_t mix) {
  for (const MixRule& rule : kMixRules) {
    if (rule.mix == mix) return rule;
  }
  static constexpr MixRule kCopyPen = {kMixCopyPen, Paint::kPen, CAIRO_OPERATOR_OVER};
  return kCopyPen;
}

// Raster operations between a band and the page that cairo can show: an
// operator, with the band's colours inverted first where the operation
// takes the inverted source. The operators are exact where either side is
// black or white; others are drawn as a plain copy (SRCCOPY).
struct BandRop {
  uint8_t rop3;
  cairo_operator_t op;
  bool invert;
};
constexpr BandRop kBandRops[] = {
    {0xCC, CAIRO_OPERATOR_OVER, false},        // SRCCOPY     S
    {0x33, CAIRO_OPERATOR_OVER, true},         // NOTSRCCOPY  ~S
    {0x88, CAIRO_OPERATOR_MULTIPLY, false},    // SRCAND      S & D
    {0x22, CAIRO_OPERATOR_MULTIPLY, true},     //             ~S & D
    {0xEE, CAIRO_OPERATOR_LIGHTEN, false},     // SRCPAINT    S | D
    {0xBB, CAIRO_OPERATOR_LIGHTEN, true},      // MERGEPAINT  ~S | D
    {0x66, CAIRO_OPERATOR_DIFFERENCE, false},  // SRCINVERT   S ^ D
    {0x99, CAIRO_OPERATOR_DIFFERENCE, true},   //             ~S ^ D
};

const BandRop& BandRopOf(uint32_t rop3) {
  for (const BandRop& rop : kBandRops) {
    if (rop.rop3 == rop3) return rop;
  }
  return kBandRops[0];
}

// Image pixels (pattern tiles, bitmap bands) drawn at least as large as a
// pixel of the target keep their edges: nearest sampling. Drawn smaller on
// an image, they are averaged, so that fine patterns and pictures keep
// their tone at low resolutions instead of showing whichever pixel the
// sample hits. Vector targets (PDF) keep nearest sampling: their viewer
// scales.
cairo_filter_t SamplingFor(cairo_t* cr) {
  double dx = 1, dy = 0, ex = 0, ey = 1;
  cairo_user_to_device_distance(cr, &dx, &dy);
  cairo_user_to_device_distance(cr, &ex, &ey);
  const bool shrinking = std::hypot(dx, dy) < 1 || std::hypot(ex, ey) < 1;
  const bool image = cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE;
  return shrinking && image ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST;
}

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
  for (const auto& mask : glyph_masks_) {
    if (mask.second != nullptr) cairo_surface_destroy(mask.second);
  }
}

bool PageRenderer::SetMix(const DrawRecord& draw) {
  const uint32_t mix = (draw.flags & kDrawMixMask) >> kDrawMixShift;
  if (mix == kMixNop) return false;
  const MixRule& rule = MixRuleOf(mix);
  const uint32_t pen = draw.fore_color == NO_COLOR ? 0 : draw.fore_color;
  uint32_t color = pen;
  switch (rule.paint) {
    case Paint::kPen:
      break;
    case Paint::kInvertedPen:
      color = ~pen & 0xFFFFFF;
      break;
    case Paint::kBlack:
      color = 0;
      break;
    case Paint::kWhite:
      color = 0xFFFFFF;
      break;
  }
  SetColor(cr_, color);
  cairo_set_operator(cr_, rule.op);
  return true;
}

void PageRenderer::SetBrush(const DrawRecord& draw) {
  if (!(draw.flags & kDrawFlagPatternBrush) || draw.brush == 0) return;
  auto it = document_.brushes.find(draw.brush);
  if (it == document_.brushes.end()) return;
  const BrushRecord& b = it->second;
  if (b.width == 0 || b.height == 0 || b.width > 4096 || b.height > 4096 ||
      uint64_t(b.row_bytes) * b.height > b.bits.size) {
    return;
  }
  const uint32_t fore = draw.fore_color == NO_COLOR ? 0 : draw.fore_color;
  const uint32_t back = draw.back_color == NO_COLOR ? 0xFFFFFF : draw.back_color;
  Tile tile;
  tile.width = b.width;
  tile.height = b.height;
  tile.pixels.resize(size_t(b.width) * b.height);
  for (uint32_t y = 0; y < b.height; ++y) {
    const uint8_t* row = b.bits.data + size_t(y) * b.row_bytes;
    for (uint32_t x = 0; x < b.width; ++x) {
      uint32_t rgb;  // red in the low byte
      if (b.bits_per_pixel == 1) {
        rgb = (row[x / 8] >> (7 - x % 8)) & 1 ? back : fore;
      } else if ((b.bits_per_pixel == 4 || b.bits_per_pixel == 8) &&
                 (x + 1) * b.bits_per_pixel <= 8 * b.row_bytes) {
        // The journal carries no colour table for a pattern, only its
        // first two entries as the drawing's colours: other indexes are
        // shown as grey levels.
        const uint32_t index = b.bits_per_pixel == 8 ? row[x] : (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
        const uint32_t grey = index * 255 / ((1u << b.bits_per_pixel) - 1);
        rgb = index == 0 ? fore : index == 1 ? back : grey * 0x010101;
      } else if ((b.bits_per_pixel == 24 || b.bits_per_pixel == 32) &&
                 (x + 1) * (b.bits_per_pixel / 8) <= b.row_bytes) {
        const uint8_t* p = row + x * (b.bits_per_pixel / 8);  // blue, green, red
        rgb = p[2] | (p[1] << 8) | (p[0] << 16);
      } else {
        rgb = fore;
      }
      tile.pixels[size_t(y) * b.width + x] = rgb;
    }
  }
  // On an image smaller than the device, the tile is averaged to the
  // image's pixels (it repeats on their grid, so nearest sampling then
  // reads each averaged pixel once).
  double scale = 1, skew = 0;
  cairo_user_to_device_distance(cr_, &scale, &skew);
  Tile shrunk;
  const bool shrink = SamplingFor(cr_) == CAIRO_FILTER_GOOD && skew == 0 &&
                      ShrinkTile(tile, scale, &shrunk);
  const Tile& shown = shrink ? shrunk : tile;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, shown.width, shown.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  uint8_t* out = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (uint32_t y = 0; y < shown.height; ++y) {
    auto* pixels = reinterpret_cast<uint32_t*>(out + size_t(y) * stride);
    for (uint32_t x = 0; x < shown.width; ++x) {
      const uint32_t rgb = shown.pixels[size_t(y) * shown.width + x];
      pixels[x] = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    }
  }
  cairo_surface_mark_dirty(surface);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  if (shrink) {
    cairo_matrix_t device_to_tile;
    cairo_matrix_init_scale(&device_to_tile, scale, scale);
    cairo_pattern_set_matrix(pattern, &device_to_tile);
  }
  cairo_set_source(cr_, pattern);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(surface);
}

bool PageRenderer::DrawBitmap(const DrawRecord& draw, const Record& record, std::string* error) {
  BitmapBand band;
  Error decode_error;
  std::vector<uint32_t> pixels;
  if (!DecodeBitmapBand(record, draw, &band, &decode_error) ||
      !ExpandBitmapBand(band, &pixels, &decode_error)) {
    *error = Describe(decode_error);
    return false;
  }
  if (band.source_width == 0 || band.rows == 0 || band.source_width > 32768) return true;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, band.source_width,
                                                      band.rows);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    *error = At(record, "bitmap band too large to draw");
    return false;
  }
  const BandRop& rop = BandRopOf(band.rop3);
  const uint32_t invert = rop.invert ? 0xFFFFFF : 0;
  uint8_t* out = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (uint32_t y = 0; y < band.rows; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(out + size_t(y) * stride);
    for (uint32_t x = 0; x < band.source_width; ++x) {
      const uint32_t c = pixels[size_t(y) * band.source_width + x] ^ invert;
      row[x] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
  }
  cairo_surface_mark_dirty(image);
  // The band fills its destination rectangle, scaled when the sizes differ.
  cairo_translate(cr_, band.dest_left, band.dest_top);
  cairo_scale(cr_, double(band.dest_width) / band.source_width, double(band.dest_height) / band.rows);
  cairo_set_source_surface(cr_, image, 0, 0);
  cairo_set_operator(cr_, rop.op);
  cairo_pattern_set_filter(cairo_get_source(cr_), SamplingFor(cr_));
  // Bands of one image meet edge to edge at fractional output positions:
  // padding keeps a band's edge pixels from sampling beyond it, and without
  // antialiasing the shared edge is not painted half-covered over white.
  // Either would leave a light seam between bands.
  cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  cairo_rectangle(cr_, 0, 0, band.source_width, band.rows);
  cairo_fill(cr_);
  cairo_surface_destroy(image);
  return true;
}

cairo_surface_t* PageRenderer::GlyphMask(const GlyphRecord& g) {
  auto cached = glyph_masks_.find(g.id);
  if (cached != glyph_masks_.end()) return cached->second;
  cairo_surface_t* mask = nullptr;
  if (g.width != 0 && g.height != 0 && g.width <= 4096 && g.height <= 4096 &&
      uint64_t(g.row_bytes) * g.height <= g.bits.size && g.row_bytes >= (g.width + 7) / 8) {
    mask = cairo_image_surface_create(CAIRO_FORMAT_A8, g.width, g.height);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(mask);
      mask = nullptr;
    }
  }
  if (mask != nullptr) {
    uint8_t* out = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    for (uint32_t row = 0; row < g.height; ++row) {
      const uint8_t* bits = g.bits.data + size_t(row) * g.row_bytes;
      for (uint32_t col = 0; col < g.width; ++col) {
        out[size_t(row) * stride + col] = (bits[col / 8] >> (7 - col % 8)) & 1 ? 0xFF : 0;
      }
    }
    cairo_surface_mark_dirty(mask);
  }
  glyph_masks_[g.id] = mask;
  return mask;
}

void PageRenderer::DrawGlyph(uint32_t id, double x, double y) {
  auto it = document_.glyphs.find(id);
  if (it == document_.glyphs.end()) return;
  const GlyphRecord& g = it->second;
  cairo_surface_t* mask = GlyphMask(g);
  if (mask == nullptr) return;
  // The box is counted upward from the baseline point: its top-left pixel
  // lies x0 to the right of the pen and y0 above it.
  cairo_mask_surface(cr_, mask, x + g.box[0], y - g.box[1]);
}

bool PageRenderer::DrawGlyphRun(const DrawRecord& draw, std::string* error) {
  GlyphRun run;
  Error decode_error;
  if (!DecodeGlyphRun(draw, &run, &decode_error)) {
    *error = Describe(decode_error);
    return false;
  }
  double pen = draw.ref.x;
  for (uint32_t i = 0; i < run.used; ++i) {
    uint32_t id;
    int32_t advance;
    GlyphRunEntry(run, i, &id, &advance);
    DrawGlyph(id, pen, draw.ref.y);
    pen += advance;
  }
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
  SetBrush(draw);
  cairo_new_path(cr_);
  switch (draw.op) {
    case IMFOP_BITMAP:
      return DrawBitmap(draw, record, error);
    case IMFOP_GLYPH:
      DrawGlyph(draw.glyph, draw.ref.x, draw.ref.y);
      return true;
    case IMFOP_GLYPHRUN:
      return DrawGlyphRun(draw, error);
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

bool RenderPage(cairo_t* cr, const Document& document, const Page& page,
                const PageGeometry& geometry, double scale, std::string* error) {
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  cairo_rectangle(cr, 0, 0, geometry.width, geometry.height);
  cairo_clip(cr);
  bool ok = true;
  {
    PageRenderer renderer(cr, document);
    for (const Record& record : page.records) {
      if (!renderer.Draw(record, error)) {
        ok = false;
        break;
      }
    }
  }
  cairo_restore(cr);
  return ok;
}

}  // namespace imfrender
