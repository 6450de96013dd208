// The engine's side of the drawing calls, and the object services drivers
// call back (PATHOBJ_*, CLIPOBJ_*, BRUSHOBJ_*, XLATEOBJ_*, XFORMOBJ_*,
// FONTOBJ_*, STROBJ_*, EngDeletePath, EngBitBlt).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine.h"

namespace gdiengine {
namespace {

// Returns twice the signed area of the polygon by the shoelace sum over each vertex and its
// successor, wrapping from the last point back to the first; only the sign is used. Example:
// (0,0),(1,0),(1,1),(0,1) sums 0+1+1+0 = 2.
double Area(const std::vector<std::pair<double, double>>& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const auto& [x0, y0] = p[i];
    const auto& [x1, y1] = p[(i + 1) % p.size()];
    a += x0 * y1 - x1 * y0;
  }
  return a;
}

// Reverses any polygon whose signed area is negative, so every shape appended to out turns the
// same way. It then converts the pixel coordinates to fixed point and appends them as one polygon.
void AddShape(PathObject* out, std::vector<std::pair<double, double>> p) {
  if (Area(p) < 0) std::reverse(p.begin(), p.end());
  std::vector<POINTFIX> points;
  for (const auto& [x, y] : p) points.push_back(FixPoint(x, y));
  out->AddPolygon(points);
}

// A wide line as the engine widens it for a fill: a quad around every
// segment and an octagon at every vertex, all turning the same way so that
// a winding fill makes their union.
PathObject Widen(const PathObject& lines, double width) {
  // Half the width is both the octagon's radius and the distance of each quad edge from its
  // segment.
  const double half = width / 2;
  PathObject out;
  for (const PathObject::Figure& f : lines.figures()) {
    std::vector<std::pair<double, double>> points;
    for (uint32_t k = f.first_point; k < f.end_point; ++k) {
      const POINTFIX& p = lines.points()[k];
      // POINTFIX coordinates are in sixteenths of a pixel, so dividing by 16 gives pixels.
      points.emplace_back(p.x / 16.0, p.y / 16.0);
    }
    // Repeating the first point gives the closing segment its own quad. The first vertex then also
    // gets a second, identical octagon.
    if (f.closed) points.push_back(points.front());
    for (size_t i = 0; i < points.size(); ++i) {
      const auto [ax, ay] = points[i];
      std::vector<std::pair<double, double>> octagon;
      for (int k = 0; k < 8; ++k) {
        // Offsetting by half a step puts the vertices at 22.5°, 67.5° and so on, so the octagon's
        // sides face the axes rather than its corners.
        const double angle = (k + 0.5) * 3.14159265358979 / 4;
        octagon.emplace_back(ax + half * std::cos(angle), ay + half * std::sin(angle));
      }
      AddShape(&out, octagon);
      // The last point has no following segment, so only its octagon is added.
      if (i + 1 == points.size()) break;
      const auto [bx, by] = points[i + 1];
      const double length = std::hypot(bx - ax, by - ay);
      // A repeated point has no direction and would divide by zero; the octagon already covers it.
      if (length == 0) continue;
      // (nx, ny) is the segment's unit normal scaled by half. Example: (0,0)→(10,0) with width 4
      // gives normal (0,2) and quad corners (0,2),(10,2),(10,-2),(0,-2).
      const double nx = -(by - ay) / length * half, ny = (bx - ax) / length * half;
      AddShape(&out, {{ax + nx, ay + ny}, {bx + nx, by + ny}, {bx - nx, by - ny}, {ax - nx, ay - ny}});
    }
  }
  return out;
}

double FloatOf(FLOATL value) { return static_cast<double>(value); }

}  // namespace

// The copy is owned by paths_ and keyed by its own address, which is the handle given to the
// driver. If Create refuses the kClipPath service, no copy is made and null is returned.
PATHOBJ* Engine::NewPath(const PathObject& path) {
  if (!Create(Service::kClipPath, 0)) return nullptr;
  auto copy = std::make_unique<PathObject>(path);
  PATHOBJ* handle = copy.get();
  paths_[handle] = std::move(copy);
  return handle;
}

// Erasing destroys the engine's copy. An unknown handle, or a second delete of the same one, is
// recorded in pool_errors_ and nothing is freed.
void Engine::DeletePath(PATHOBJ* path) {
  if (paths_.erase(path) == 0) pool_errors_.push_back("EngDeletePath of a path that is not live");
}

// Handles only bitmap surfaces and only rop 0, which writes 0, and rop 0xFFFF, which writes all
// ones. The clip is ignored.
BOOL Engine::BitBltOnBitmap(SURFOBJ* target, CLIPOBJ*, const RECTL* rect, ROP4 rop) {
  if (target == nullptr || rect == nullptr || target->iType != STYPE_BITMAP) return FALSE;
  // hsurf holds the Bitmap pointer that the Bitmap constructor stores in its surface.
  auto* bitmap = reinterpret_cast<Bitmap*>(target->hsurf);
  const uint32_t bpp = bitmap->bits_per_pixel();
  if (bpp == 0 || (rop != 0xFFFF && rop != 0)) return FALSE;
  // The all-ones value depends on depth: 4 bpp gives 15 and 24 bpp gives 0xFFFFFF. Depth 32 is
  // handled apart because shifting a 32-bit value by 32 is undefined.
  const uint32_t value = rop == 0 ? 0 : bpp >= 32 ? 0xFFFFFFFF : (1u << bpp) - 1;
  // The rectangle is clamped to the bitmap. An empty or inverted rectangle writes nothing but
  // still returns TRUE.
  const LONG left = std::max<LONG>(0, rect->left), top = std::max<LONG>(0, rect->top);
  const LONG right = std::min(bitmap->width(), rect->right);
  const LONG bottom = std::min(bitmap->height(), rect->bottom);
  for (LONG y = top; y < bottom; ++y) {
    for (LONG x = left; x < right; ++x) bitmap->SetPixel(x, y, value);
  }
  return TRUE;
}

BOOL Engine::FillPath(Device* device, const PathObject& path, ClipObject* clip, BrushObject* brush,
                      MIX mix, FLONG options) {
  SURFOBJ* surface = SurfaceOf(device);
  // GCAPS_BEZIERS tells the engine that the driver accepts curve segments in a fill path.
  const bool curves = (device->dev_info.flGraphicsCaps & GCAPS_BEZIERS) != 0;
  // The driver enumerates the caller's path itself unless its curves must
  // first be turned into lines.
  PathObject flattened;
  if (!curves && path.has_curves()) flattened = path.Flattened();
  // given refers either to the caller's path or to flattened, which lives until the function
  // returns.
  const PathObject& given = !curves && path.has_curves() ? flattened : path;
  // The brush learns its target surface before the driver can ask for its realization.
  if (brush != nullptr) brush->set_target(surface);
  POINTL origin = {0, 0};
  return Call<PFN_DrvFillPath>(INDEX_DrvFillPath, surface, const_cast<PathObject*>(&given), clip,
                               brush, &origin, mix, options);
}

// Curves are always flattened before a stroke, whatever the driver's capabilities.
BOOL Engine::StrokePath(Device* device, const PathObject& path, ClipObject* clip,
                        XformObject* transform, BrushObject* brush, LINEATTRS* attributes,
                        MIX mix) {
  SURFOBJ* surface = SurfaceOf(device);
  PathObject flattened;
  if (path.has_curves()) flattened = path.Flattened();
  const PathObject& given = path.has_curves() ? flattened : path;
  if (brush != nullptr) brush->set_target(surface);
  POINTL origin = {0, 0};
  if (Call<PFN_DrvStrokePath>(INDEX_DrvStrokePath, surface, const_cast<PathObject*>(&given), clip, transform, brush, &origin,
                              attributes, mix)) {
    return TRUE;
  }
  // The engine widens only geometric lines. A cosmetic line that the driver declines fails
  // outright.
  if (attributes == nullptr || !(attributes->fl & LA_GEOMETRIC)) return FALSE;
  double width = FloatOf(attributes->elWidth.e);
  // Only |m11| scales the width. Example: width 2 with m11 = -3 fills a band 6 pixels wide.
  if (transform != nullptr) width *= std::fabs(transform->m11);
  // The pieces that Widen returns overlap and all turn the same way, so a winding fill paints
  // their union once.
  return FillPath(device, Widen(given, width), clip, brush, mix, FP_WINDINGMODE);
}

// With no source, the driver gets a null source surface and a null source point. The mask and mask
// point are always null.
BOOL Engine::BitBlt(Device* device, Bitmap* source, ClipObject* clip, XlateObject* translation,
                    const RECTL& target, POINTL source_point, BrushObject* brush, ROP4 rop) {
  SURFOBJ* surface = SurfaceOf(device);
  if (brush != nullptr) brush->set_target(surface);
  RECTL rect = target;
  POINTL origin = {0, 0};
  return Call<PFN_DrvBitBlt>(INDEX_DrvBitBlt, surface,
                             source != nullptr ? source->surface() : nullptr, nullptr, clip,
                             translation, &rect, source != nullptr ? &source_point : nullptr,
                             nullptr, brush, &origin, rop);
}

// source must be non-null because its surface is taken directly.
BOOL Engine::CopyBits(Device* device, Bitmap* source, ClipObject* clip, XlateObject* translation,
                      const RECTL& target, POINTL source_point) {
  RECTL rect = target;
  return Call<PFN_DrvCopyBits>(INDEX_DrvCopyBits, SurfaceOf(device), source->surface(), clip,
                               translation, &rect, &source_point);
}

// Passes no mask, no colour adjustment and no mask point, uses COLORONCOLOR stretching, and sets
// the halftone origin at 0,0.
BOOL Engine::StretchBlt(Device* device, Bitmap* source, ClipObject* clip, XlateObject* translation,
                        const RECTL& target, const RECTL& source_rect) {
  RECTL destination = target, from = source_rect;
  POINTL halftone = {0, 0};
  return Call<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt, SurfaceOf(device), source->surface(), nullptr,
                                 clip, translation, nullptr, &halftone, &destination, &from,
                                 nullptr, COLORONCOLOR);
}

// Copies in the reverse direction, from the device surface into destination, with no clip and no
// colour translation.
BOOL Engine::ReadBack(Device* device, Bitmap* destination, const RECTL& target,
                      POINTL source_point) {
  RECTL rect = target;
  return Call<PFN_DrvCopyBits>(INDEX_DrvCopyBits, destination->surface(), SurfaceOf(device),
                               nullptr, nullptr, &rect, &source_point);
}

BOOL Engine::TextOut(Device* device, StringObject* string, ClipObject* clip, BrushObject* brush,
                     MIX mix) {
  SURFOBJ* surface = SurfaceOf(device);
  FontObject* font = string->font();
  // A glyph_mode of 0 means the driver has not yet been asked. Its answer is cached on the font,
  // so the query happens once per font.
  if (font->glyph_mode == 0) {
    font->glyph_mode = Call<PFN_DrvGetGlyphMode>(INDEX_DrvGetGlyphMode, device->pdev, font);
  }
  if (brush != nullptr) brush->set_target(surface);
  POINTL origin = {0, 0};
  // Any mode other than FO_PATHOBJ lets the driver draw the string itself.
  if (font->glyph_mode != FO_PATHOBJ) {
    return Call<PFN_DrvTextOut>(INDEX_DrvTextOut, surface, string, font, clip, nullptr, nullptr,
                                brush, nullptr, &origin, mix);
  }
  // Outlines: the string becomes one path of every glyph's contours.
  PathObject outlines;
  const std::wstring& text = string->text();
  for (size_t i = 0; i < text.size(); ++i) {
    const GlyphImage* image = font->Image(font->GlyphOf(text[i]));
    // Characters with no glyph image are skipped, but the layout index i still advances with the
    // text.
    if (image == nullptr) continue;
    const POINTL at = string->layout()[i];
    for (const auto& contour : image->outline) {
      std::vector<POINTFIX> placed;
      // Layout positions are in pixels; multiplying by 16 converts them to POINTFIX. Example: a
      // glyph at (10,20) shifts by (160,320).
      for (const POINTFIX& p : contour) placed.push_back(POINTFIX{p.x + at.x * 16, p.y + at.y * 16});
      outlines.AddPolygon(placed);
    }
  }
  // A string made only of blank or missing glyphs draws nothing and succeeds.
  if (outlines.empty()) return TRUE;
  return FillPath(device, outlines, clip, brush, mix, FP_WINDINGMODE);
}

}  // namespace gdiengine

// ---- The object services the driver imports ----

using namespace gdiengine;

// Every PATHOBJ handed to the driver is expected to be a PathObject, so these services cast
// without checking.
VOID APIENTRY PATHOBJ_vEnumStart(PATHOBJ* path) { static_cast<PathObject*>(path)->EnumStart(); }

WINBOOL APIENTRY PATHOBJ_bEnum(PATHOBJ* path, PATHDATA* data) {
  return static_cast<PathObject*>(path)->Enum(data);
}

VOID APIENTRY PATHOBJ_vGetBounds(PATHOBJ* path, PRECTFX bounds) {
  *bounds = static_cast<PathObject*>(path)->Bounds();
}

// Each call makes a new engine-owned copy of the clip outline, which the driver releases through
// EngDeletePath.
PATHOBJ* APIENTRY CLIPOBJ_ppoGetPath(CLIPOBJ* clip) {
  return Engine::Current()->NewPath(static_cast<ClipObject*>(clip)->outline());
}

VOID APIENTRY EngDeletePath(PATHOBJ* path) { Engine::Current()->DeletePath(path); }

PVOID APIENTRY BRUSHOBJ_pvGetRbrush(BRUSHOBJ* brush) {
  return static_cast<BrushObject*>(brush)->Realize();
}

PVOID APIENTRY BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* brush, ULONG size) {
  return static_cast<BrushObject*>(brush)->AllocateRealization(size);
}

ULONG APIENTRY BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* brush) {
  return static_cast<BrushObject*>(brush)->color();
}

ULONG APIENTRY XLATEOBJ_iXlate(XLATEOBJ* translation, ULONG color) {
  return static_cast<XlateObject*>(translation)->Translate(color);
}

ULONG* APIENTRY XLATEOBJ_piVector(XLATEOBJ* translation) {
  return static_cast<XlateObject*>(translation)->Vector();
}

ULONG APIENTRY XFORMOBJ_iGetXform(XFORMOBJ* transform, XFORML* matrix) {
  auto* x = static_cast<XformObject*>(transform);
  if (matrix != nullptr) x->Get(matrix);
  return x->Complexity();
}

WINBOOL APIENTRY XFORMOBJ_bApplyXform(XFORMOBJ* transform, ULONG mode, ULONG count, PVOID in,
                                      PVOID out) {
  return static_cast<XformObject*>(transform)->Apply(mode, count, in, out);
}

ULONG APIENTRY FONTOBJ_cGetGlyphs(FONTOBJ* font, ULONG mode, ULONG count, HGLYPH* glyphs,
                                  PVOID* out) {
  // Only single-glyph requests are served. The return value is the number of glyphs delivered, 1
  // or 0; 0 also covers a withheld glyph.
  if (count != 1 || glyphs == nullptr || out == nullptr) return 0;
  GLYPHDATA* data = static_cast<FontObject*>(font)->Data(glyphs[0], mode);
  *out = data;
  return data != nullptr ? 1 : 0;
}

IFIMETRICS* APIENTRY FONTOBJ_pifi(FONTOBJ* font) { return static_cast<FontObject*>(font)->Metrics(); }

XFORMOBJ* APIENTRY FONTOBJ_pxoGetXform(FONTOBJ* font) {
  return static_cast<FontObject*>(font)->Transform();
}

VOID APIENTRY STROBJ_vEnumStart(STROBJ* string) { static_cast<StringObject*>(string)->EnumStart(); }

WINBOOL APIENTRY STROBJ_bEnum(STROBJ* string, ULONG* count, PGLYPHPOS* positions) {
  return static_cast<StringObject*>(string)->Enum(count, positions);
}

// Forwards to the engine's own bitmap fill. The source, mask, translation, brush and origins are
// ignored.
WINBOOL APIENTRY EngBitBlt(SURFOBJ* target, SURFOBJ*, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ*,
                           RECTL* rect, POINTL*, POINTL*, BRUSHOBJ*, POINTL*, ROP4 rop) {
  return Engine::Current()->BitBltOnBitmap(target, clip, rect, rop);
}
