// The engine objects a printer driver's drawing calls receive: paths, clip
// regions, colour translations, transforms, engine bitmaps, brushes, fonts
// and strings. Each derives from the DDI structure the driver sees, so the
// engine services (PATHOBJ_bEnum, BRUSHOBJ_pvGetRbrush, ...) find the object
// behind the pointer the driver hands back. They behave as the engine's
// objects do, as far as a recording driver can tell, and can be told to fail.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ddi.h"

namespace gdiengine {

// Device pixels to 28.4 fixed point and back.
inline FIX ToFix(double pixels) {
  return static_cast<FIX>(pixels * 16.0 + (pixels >= 0 ? 0.5 : -0.5));
}
inline POINTFIX FixPoint(double x, double y) { return POINTFIX{ToFix(x), ToFix(y)}; }

// ---- PATHOBJ ----

// Figures of lines and cubic Bezier curves in 28.4 device coordinates,
// enumerated the way the engine enumerates them: each figure in one or
// more records of at most record_points() points, lines and curves never
// mixed in one record, the first record of a figure beginning with its
// start point (PD_BEGINSUBPATH), the last one marked PD_ENDSUBPATH (and
// PD_CLOSEFIGURE when the figure is closed). PATHOBJ_bEnum returns FALSE
// with the last record, whose data are valid.
class PathObject : public PATHOBJ {
 public:
  PathObject();
  PathObject(const PathObject& other);
  PathObject& operator=(const PathObject& other);

  void MoveTo(POINTFIX p);
  void LineTo(POINTFIX p);
  void BezierTo(POINTFIX a, POINTFIX b, POINTFIX c);
  void CloseFigure();
  // Empties the path and keeps its storage, so that a caller drawing many
  // small paths through one object allocates nothing after the first.
  void Clear();

  // Shapes in device pixels.
  void AddRectangle(double left, double top, double right, double bottom);
  void AddEllipse(double cx, double cy, double rx, double ry);  // four Bezier curves
  void AddPolygon(const POINTFIX* points, size_t count);
  void AddPolygon(const std::vector<POINTFIX>& points) { AddPolygon(points.data(), points.size()); }
  void Append(const PathObject& other, POINTFIX offset = {0, 0});

  void set_record_points(uint32_t points) { record_points_ = points < 4 ? 4 : points; }
  uint32_t record_points() const { return record_points_; }
  // Curve records lose their last point, so that their point count is not
  // a multiple of 3, as no sound engine would hand them out.
  void set_broken_curves(bool broken) { broken_curves_ = broken; }

  // The same figures with every curve replaced by lines, as the engine
  // hands paths to a driver that does not announce curve support.
  PathObject Flattened() const;
  bool empty() const { return figures_.empty(); }
  bool has_curves() const { return (fl & PO_BEZIERS) != 0; }
  RECTFX Bounds() const;

  // The path is kept flat: every figure's start point followed by the
  // points of its pieces, in one list. A piece is a run of line end points
  // or of curve control point triples; a figure spans its start point and
  // its pieces' points.
  struct Piece {
    bool curves;
    uint32_t first;  // in points()
    uint32_t count;
  };
  struct Figure {
    uint32_t first_point;  // the start point, in points()
    uint32_t end_point;    // one past the figure's last point
    uint32_t first_piece;  // in pieces()
    uint32_t end_piece;
    bool closed;
  };
  const std::vector<Figure>& figures() const { return figures_; }
  const std::vector<Piece>& pieces() const { return pieces_; }
  const std::vector<POINTFIX>& points() const { return points_; }

  // PATHOBJ_vEnumStart and PATHOBJ_bEnum. Enumerating changes only the
  // enumeration cursor, so a driver may enumerate a path its caller holds
  // as const.
  void EnumStart() const;
  BOOL Enum(PATHDATA* data) const;

 private:
  // A record is a slice of points_: records never copy points.
  struct Record {
    FLONG flags;
    uint32_t first;
    uint32_t count;
  };
  void AddPoint(POINTFIX p);
  void BuildRecords() const;

  std::vector<POINTFIX> points_;
  std::vector<Piece> pieces_;
  std::vector<Figure> figures_;
  uint32_t record_points_ = 64;
  bool broken_curves_ = false;
  mutable std::vector<Record> records_;
  mutable size_t next_record_ = 0;
};

// ---- CLIPOBJ ----

// A clip region: none (DC_TRIVIAL), a rectangle (DC_RECT) or a complex
// region given by its outline (DC_COMPLEX). iUniq is the region's id as the engine hands it
// out: the same id means the same region, 0 means no promise.
class ClipObject : public CLIPOBJ {
 public:
  // No clipping beyond the surface (DC_TRIVIAL), as the engine often says.
  static std::unique_ptr<ClipObject> Trivial(const RECTL& surface);
  static std::unique_ptr<ClipObject> Rectangle(const RECTL& bounds, ULONG uniq);
  static std::unique_ptr<ClipObject> Complex(const PathObject& outline, ULONG uniq);
  // The outline the engine gives for CLIPOBJ_ppoGetPath.
  const PathObject& outline() const { return outline_; }

 private:
  ClipObject() = default;
  PathObject outline_;
};

// ---- XLATEOBJ and XFORMOBJ ----

// A colour translation from a source bitmap's colours to the device's RGB
// palette (red in the low byte).
class XlateObject : public XLATEOBJ {
 public:
  enum class Kind {
    kTrivial,     // XO_TRIVIAL: values pass unchanged
    kTable,       // XO_TABLE: indexed sources
    kSwap,        // 0x00RRGGBB sources (BGR bitmaps): red and blue trade places
    kBitfields565,
    kBitfields555,
    kInvert,      // a translation with no shortcut: every colour inverted
  };
  static XlateObject Trivial();
  // With expose_table clear, pulXlate stays null and the driver must ask
  // XLATEOBJ_piVector for the table.
  static XlateObject Table(const std::vector<ULONG>& colors, bool expose_table = true);
  static XlateObject Function(Kind kind);

  XlateObject(const XlateObject& other);
  XlateObject& operator=(const XlateObject& other);

  ULONG Translate(ULONG value) const;
  ULONG* Vector() { return table_.empty() ? nullptr : table_.data(); }
  Kind kind() const { return kind_; }

 private:
  XlateObject() = default;
  void Fix();

  Kind kind_ = Kind::kTrivial;
  bool expose_table_ = true;
  std::vector<ULONG> table_;
};

// An affine transform: x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
class XformObject : public XFORMOBJ {
 public:
  XformObject() = default;
  XformObject(double m11, double m12, double m21, double m22, double dx = 0, double dy = 0);
  ULONG Complexity() const;
  void Get(XFORML* matrix) const;
  bool Apply(ULONG mode, ULONG count, const void* in, void* out) const;
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};

// ---- Engine bitmaps (SURFOBJ of STYPE_BITMAP) ----

class Bitmap {
 public:
  // Rows are DWORD-aligned; a bottom-up bitmap keeps its top row last in
  // memory (negative lDelta). BMF_4RLE and BMF_8RLE bitmaps hold opaque
  // bytes.
  Bitmap(ULONG format, LONG width, LONG height, bool top_down = true);
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  SURFOBJ* surface() { return &surface_; }
  ULONG format() const { return surface_.iBitmapFormat; }
  LONG width() const { return surface_.sizlBitmap.cx; }
  LONG height() const { return surface_.sizlBitmap.cy; }
  uint32_t bits_per_pixel() const { return bpp_; }
  uint32_t stride() const { return stride_; }
  bool top_down() const { return top_down_; }

  // Rows counted from the top.
  uint8_t* Row(LONG y);
  const uint8_t* Row(LONG y) const;
  // The raw value of a pixel: a palette index, or the packed colour as it
  // lies in memory (little-endian: 24-bit BGR bitmaps read 0x00RRGGBB).
  uint32_t Pixel(LONG x, LONG y) const;
  void SetPixel(LONG x, LONG y, uint32_t value);

  // The colours of an indexed bitmap (device RGB values).
  std::vector<ULONG> palette;

 private:
  SURFOBJ surface_ = {};
  uint32_t bpp_;
  uint32_t stride_;
  bool top_down_;
  std::vector<uint8_t> bits_;
};

// Bits per pixel of an engine bitmap format, 0 for the run-length ones.
uint32_t FormatBits(ULONG format);

// ---- BRUSHOBJ ----

class BrushObject : public BRUSHOBJ {
 public:
  static std::unique_ptr<BrushObject> Solid(ULONG color);
  // Hatch lines of `color` over `background` (the device context's
  // background colour).
  static std::unique_ptr<BrushObject> Hatch(ULONG style, ULONG color, ULONG background);
  // A pattern brush tiled from `pattern` (kept alive by the caller), its
  // colours translated by `translation`.
  static std::unique_ptr<BrushObject> Pattern(Bitmap* pattern, const XlateObject& translation);

  // BRUSHOBJ_pvGetRbrush: realizes the brush through the driver's
  // DrvRealizeBrush on first use.
  void* Realize();
  // BRUSHOBJ_pvAllocRbrush: memory the engine owns and frees with the brush.
  void* AllocateRealization(ULONG size);
  ULONG color() const { return color_; }

  // The surface the brush is used on; the engine sets it for each call.
  void set_target(SURFOBJ* target) { target_ = target; }
  // The next realization's memory cannot be had.
  void FailNextAllocation() { fail_allocation_ = true; }
  int realize_calls() const { return realize_calls_; }

 private:
  BrushObject();
  ULONG color_ = 0;
  ULONG hatch_ = 0;
  Bitmap* pattern_ = nullptr;
  std::unique_ptr<Bitmap> hatch_pattern_;
  std::unique_ptr<XlateObject> translation_;
  SURFOBJ* target_ = nullptr;
  std::unique_ptr<uint64_t[]> realization_;
  std::unique_ptr<uint64_t[]> pending_;
  bool fail_allocation_ = false;
  int realize_calls_ = 0;
};

// ---- FONTOBJ ----

class TrueTypeFace;

// A glyph as the engine rasterizes it: a 1-bit image whose top-left pixel
// lies at `origin` from the character origin (y down), rows of (width + 7)
// / 8 bytes, top row first; its advance; its outline (contours of lines in
// 28.4 device units around the character origin).
struct GlyphImage {
  POINTL origin = {0, 0};
  SIZEL size = {0, 0};
  std::vector<uint8_t> bits;
  FIX advance = 0;
  std::vector<std::vector<POINTFIX>> outline;
};

// A font realized for the device: metrics (IFIMETRICS), the notional to
// device transform, and its glyphs, rasterized on first use.
class FontObject : public FONTOBJ {
 public:
  // A TrueType face at `points` on a device of `dpi`.
  static std::unique_ptr<FontObject> FromTrueType(std::shared_ptr<const TrueTypeFace> face,
                                                  double points, LONG dpi);
  // A font of hand-made glyphs: em of `em_pixels`, notional units of 1000
  // per em; glyphs come from AddGlyph.
  static std::unique_ptr<FontObject> Synthetic(const std::wstring& face_name, LONG em_pixels,
                                               LONG dpi);
  ~FontObject();

  void AddGlyph(uint32_t code, const GlyphImage& glyph);
  // The engine has no bits for this character.
  void WithholdBits(uint32_t code) { withheld_.push_back(code); }

  HGLYPH GlyphOf(uint32_t code);
  // The advance of a character in 28.4 device units.
  FIX Advance(uint32_t code);
  const GlyphImage* Image(HGLYPH glyph);

  // FONTOBJ_cGetGlyphs for one glyph: its GLYPHDATA, or null.
  GLYPHDATA* Data(HGLYPH glyph, ULONG mode);
  GLYPHDEF* Definition(HGLYPH glyph);
  IFIMETRICS* Metrics() { return reinterpret_cast<IFIMETRICS*>(metrics_.data()); }
  XformObject* Transform() { return &transform_; }

  void set_simulated_bold(bool bold);
  void set_transform(const XformObject& transform) { transform_ = transform; }
  // The glyph mode the driver chose, 0 until it was asked.
  ULONG glyph_mode = 0;

 private:
  FontObject();
  struct Glyph {
    GlyphImage image;
    std::vector<uint64_t> storage;  // GLYPHBITS
    GLYPHDATA data = {};
    GLYPHDEF definition = {};
    PathObject path;  // the outline as the engine's path
    bool has_bits = true;
  };
  Glyph* Find(HGLYPH glyph);
  void SetMetrics(const std::wstring& family, const std::wstring& face);

  std::shared_ptr<const TrueTypeFace> face_;
  double scale_ = 1;  // device pixels per notional unit
  std::vector<uint8_t> metrics_;
  XformObject transform_;
  std::map<HGLYPH, Glyph> glyphs_;
  std::map<uint32_t, HGLYPH> synthetic_codes_;
  std::vector<uint32_t> withheld_;
};

// ---- STROBJ ----

// A string laid out in a font: glyph positions from the advances, starting
// at the origin (on the baseline).
class StringObject : public STROBJ {
 public:
  struct Options {
    bool expose_positions = true;   // pgp filled; else only STROBJ_bEnum gives them
    bool glyph_definitions = true;  // GLYPHPOS.pgdf points at the glyph bits
    ULONG batch = 0;                // glyphs per STROBJ_bEnum batch; 0: all at once
    bool fixed_increment = false;   // ulCharInc = the first glyph's advance
    bool reversed = false;          // SO_REVERSED
    std::vector<POINTL> positions;  // explicit positions, one per glyph
    // Each STROBJ_bEnum batch claims this many glyphs more than the string
    // has left, as a faulty engine might (the entries exist, so that only
    // a driver that believes the count goes wrong).
    ULONG overstated = 0;
  };
  StringObject(FontObject* font, const std::u16string& text, POINTL origin, const Options& options);
  StringObject(FontObject* font, const std::u16string& text, POINTL origin)
      : StringObject(font, text, origin, Options()) {}

  void EnumStart() { next_ = 0; }
  BOOL Enum(ULONG* count, GLYPHPOS** positions);
  const std::vector<GLYPHPOS>& positions() const { return positions_; }
  // Where each glyph's origin lies, whatever the driver is told.
  const std::vector<POINTL>& layout() const { return layout_; }
  FontObject* font() const { return font_; }
  const std::wstring& text() const { return text_; }

 private:
  FontObject* font_;
  std::wstring text_;
  std::vector<GLYPHPOS> positions_;
  std::vector<POINTL> layout_;
  ULONG batch_;
  ULONG overstated_;
  size_t next_ = 0;
};

}  // namespace gdiengine
