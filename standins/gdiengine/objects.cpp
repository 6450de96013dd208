// Clip regions, colour translations, transforms and engine bitmaps.
#include <cmath>
#include <cstring>

#include "objects.h"

namespace gdiengine {

// ---- CLIPOBJ ----

std::unique_ptr<ClipObject> ClipObject::Trivial(const RECTL& surface) {
  // A whole-surface rectangle with iUniq 0, marked DC_TRIVIAL so that drivers may skip clipping.
  std::unique_ptr<ClipObject> clip = Rectangle(surface, 0);
  clip->iDComplexity = DC_TRIVIAL;
  clip->iFComplexity = FC_RECT;
  return clip;
}

std::unique_ptr<ClipObject> ClipObject::Rectangle(const RECTL& bounds, ULONG uniq) {
  std::unique_ptr<ClipObject> clip(new ClipObject());
  clip->iUniq = uniq;
  clip->rclBounds = bounds;
  clip->iDComplexity = DC_RECT;
  clip->iFComplexity = FC_RECT;
  clip->iMode = TC_RECTANGLES;
  clip->fjOptions = 0;
  // The rectangle's outline is what CLIPOBJ_ppoGetPath hands out for this clip.
  clip->outline_.AddRectangle(bounds.left, bounds.top, bounds.right, bounds.bottom);
  return clip;
}

std::unique_ptr<ClipObject> ClipObject::Complex(const PathObject& outline, ULONG uniq) {
  std::unique_ptr<ClipObject> clip(new ClipObject());
  clip->iUniq = uniq;
  // The engine's clip paths are made of lines.
  clip->outline_ = outline.Flattened();
  const RECTFX b = clip->outline_.Bounds();
  // Converts fixed-point bounds to pixels. Left and top are floored by the shift, while right and
  // bottom round up through +15. Example: xRight 33 (2.0625 pixels) gives 48 >> 4 = 3.
  clip->rclBounds = RECTL{b.xLeft >> 4, b.yTop >> 4, (b.xRight + 15) >> 4, (b.yBottom + 15) >> 4};
  clip->iDComplexity = DC_COMPLEX;
  clip->iFComplexity = FC_COMPLEX;
  clip->iMode = TC_RECTANGLES;
  clip->fjOptions = 0;
  return clip;
}

// ---- XLATEOBJ ----

XlateObject XlateObject::Trivial() {
  XlateObject x;
  x.kind_ = Kind::kTrivial;
  x.Fix();
  return x;
}

XlateObject XlateObject::Table(const std::vector<ULONG>& colors, bool expose_table) {
  XlateObject x;
  x.kind_ = Kind::kTable;
  x.table_ = colors;
  x.expose_table_ = expose_table;
  x.Fix();
  return x;
}

XlateObject XlateObject::Function(Kind kind) {
  XlateObject x;
  x.kind_ = kind;
  x.Fix();
  return x;
}

XlateObject::XlateObject(const XlateObject& other)
    : XLATEOBJ(other),
      kind_(other.kind_),
      expose_table_(other.expose_table_),
      table_(other.table_) {
  // Fix makes pulXlate point into this copy's table_ rather than the source's.
  Fix();
}

// The XLATEOBJ base is not copied here, but Fix rewrites every one of its fields from the copied
// members.
XlateObject& XlateObject::operator=(const XlateObject& other) {
  kind_ = other.kind_;
  expose_table_ = other.expose_table_;
  table_ = other.table_;
  Fix();
  return *this;
}

// Fills the public fields from the kind; pulXlate points into this object.
void XlateObject::Fix() {
  // Every kind starts from these resets, so only the table kind ends up with entries and a table
  // pointer.
  iUniq = 0;
  iDstType = PAL_RGB;
  cEntries = 0;
  pulXlate = nullptr;
  switch (kind_) {
    case Kind::kTrivial:
      flXlate = XO_TRIVIAL;
      iSrcType = PAL_RGB;
      break;
    case Kind::kTable:
      flXlate = XO_TABLE;
      iSrcType = PAL_INDEXED;
      cEntries = static_cast<ULONG>(table_.size());
      // The table is exposed only on request. Otherwise drivers must translate through
      // XLATEOBJ_iXlate or XLATEOBJ_piVector.
      if (expose_table_ && !table_.empty()) pulXlate = table_.data();
      break;
    case Kind::kSwap:
    case Kind::kInvert:
      flXlate = 0;
      iSrcType = PAL_BGR;
      break;
    case Kind::kBitfields565:
    case Kind::kBitfields555:
      flXlate = 0;
      iSrcType = PAL_BITFIELDS;
      break;
  }
}

ULONG XlateObject::Translate(ULONG v) const {
  // rgb packs the red component into the low byte.
  auto rgb = [](ULONG r, ULONG g, ULONG b) { return r | (g << 8) | (b << 16); };
  // Widens 5 bits to 8 by repeating the top bits. Examples: 31 gives 255 and 16 gives 128 | 4 =
  // 132.
  auto expand5 = [](ULONG c) { return (c << 3) | (c >> 2); };
  switch (kind_) {
    case Kind::kTrivial:
      return v;
    case Kind::kTable:
      // An index beyond the table translates to 0.
      return v < table_.size() ? table_[v] : 0;
    case Kind::kSwap:
      // Swaps the low and high bytes and drops anything above bit 23.
      return rgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    case Kind::kInvert:
      return rgb(~(v >> 16) & 0xFF, ~(v >> 8) & 0xFF, ~v & 0xFF);
    case Kind::kBitfields565:
      // Green has 6 bits and is widened the same way. Example: 63 gives 252 | 3 = 255.
      return rgb(expand5((v >> 11) & 31), ((v >> 5) & 63) << 2 | ((v >> 5) & 63) >> 4,
                 expand5(v & 31));
    case Kind::kBitfields555:
      return rgb(expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31));
  }
  return 0;
}

// ---- XFORMOBJ ----

XformObject::XformObject(double a, double b, double c, double d, double x, double y)
    : m11(a), m12(b), m21(c), m22(d), dx(x), dy(y) {}

// Checks run in the order shear, scale, offset. Example: a scale of 2 with an offset reports
// GX_SCALE.
ULONG XformObject::Complexity() const {
  if (m12 != 0 || m21 != 0) return GX_GENERAL;
  if (m11 != 1 || m22 != 1) return GX_SCALE;
  return dx != 0 || dy != 0 ? GX_OFFSET : GX_IDENTITY;
}

void XformObject::Get(XFORML* m) const {
  m->eM11 = static_cast<FLOATL>(m11);
  m->eM12 = static_cast<FLOATL>(m12);
  m->eM21 = static_cast<FLOATL>(m21);
  m->eM22 = static_cast<FLOATL>(m22);
  m->eDx = static_cast<FLOATL>(dx);
  m->eDy = static_cast<FLOATL>(dy);
}

// Input is always read as POINTL. XF_LTOL rounds to the nearest pixel and XF_LTOFX converts to
// fixed point; any other mode returns false. With count 0, true is returned whatever the mode.
bool XformObject::Apply(ULONG mode, ULONG count, const void* in, void* out) const {
  if (in == nullptr || out == nullptr) return false;
  const auto* from = static_cast<const POINTL*>(in);
  for (ULONG i = 0; i < count; ++i) {
    const double x = m11 * from[i].x + m21 * from[i].y + dx;
    const double y = m12 * from[i].x + m22 * from[i].y + dy;
    if (mode == XF_LTOL) {
      static_cast<POINTL*>(out)[i] = POINTL{static_cast<LONG>(std::lround(x)),
                                             static_cast<LONG>(std::lround(y))};
    } else if (mode == XF_LTOFX) {
      static_cast<POINTFIX*>(out)[i] = POINTFIX{ToFix(x), ToFix(y)};
    } else {
      return false;
    }
  }
  return true;
}

// ---- Engine bitmaps ----

uint32_t FormatBits(ULONG format) {
  switch (format) {
    case BMF_1BPP:
      return 1;
    case BMF_4BPP:
      return 4;
    case BMF_8BPP:
      return 8;
    case BMF_16BPP:
      return 16;
    case BMF_24BPP:
      return 24;
    case BMF_32BPP:
      return 32;
    default:
      return 0;
  }
}

Bitmap::Bitmap(ULONG format, LONG width, LONG height, bool top_down) : top_down_(top_down) {
  bpp_ = FormatBits(format);
  // RLE formats size their rows at 4 or 8 bits per pixel even though bpp_ stays 0.
  const uint32_t row_bits = (format == BMF_4RLE ? 4 : format == BMF_8RLE ? 8 : bpp_) *
                            static_cast<uint32_t>(width);
  // Rows are padded to 4-byte multiples. Example: 1 bpp and width 33 give 33 bits, rounded to 64,
  // which is 8 bytes.
  stride_ = (row_bits + 31) / 32 * 4;
  bits_.assign(size_t{stride_} * static_cast<uint32_t>(height), 0);
  // This pointer is what BitBltOnBitmap reads back from hsurf.
  surface_.hsurf = reinterpret_cast<HSURF>(this);
  surface_.sizlBitmap = SIZEL{width, height};
  surface_.cjBits = static_cast<ULONG>(bits_.size());
  surface_.pvBits = bits_.data();
  surface_.iBitmapFormat = format;
  surface_.iType = STYPE_BITMAP;
  surface_.fjBitmap = top_down ? BMF_TOPDOWN : 0;
  surface_.iUniq = 1;
  // A bottom-up bitmap starts scan 0 at its last stored row and steps backward, so Row(0) is
  // always the top row. A zero height keeps pvScan0 from pointing before the buffer.
  if (top_down || height == 0) {
    surface_.pvScan0 = bits_.data();
    surface_.lDelta = static_cast<LONG>(stride_);
  } else {
    surface_.pvScan0 = bits_.data() + size_t{stride_} * (height - 1);
    surface_.lDelta = -static_cast<LONG>(stride_);
  }
}

uint8_t* Bitmap::Row(LONG y) {
  return static_cast<uint8_t*>(surface_.pvScan0) + static_cast<ptrdiff_t>(y) * surface_.lDelta;
}

const uint8_t* Bitmap::Row(LONG y) const {
  return static_cast<const uint8_t*>(surface_.pvScan0) + static_cast<ptrdiff_t>(y) * surface_.lDelta;
}

uint32_t Bitmap::Pixel(LONG x, LONG y) const {
  const uint8_t* row = Row(y);
  switch (bpp_) {
    case 1:
      // At 1 bpp the leftmost pixel is the top bit. At 4 bpp it is the high nibble, and wider
      // pixels are stored low byte first.
      return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
      return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    case 8:
      return row[x];
    case 16:
      return row[2 * x] | (row[2 * x + 1] << 8);
    case 24:
      return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
    case 32:
      return row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16) |
             (uint32_t(row[4 * x + 3]) << 24);
    default:
      return 0;
  }
}

void Bitmap::SetPixel(LONG x, LONG y, uint32_t v) {
  uint8_t* row = Row(y);
  switch (bpp_) {
    case 1: {
      const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
      // At 1 and 4 bpp only the pixel's own bits change; at the wider depths v is truncated to the
      // pixel's width.
      row[x / 8] = static_cast<uint8_t>((v & 1) ? row[x / 8] | mask : row[x / 8] & ~mask);
      break;
    }
    case 4: {
      const int shift = x % 2 ? 0 : 4;
      row[x / 2] = static_cast<uint8_t>((row[x / 2] & ~(15 << shift)) | ((v & 15) << shift));
      break;
    }
    case 8:
      row[x] = static_cast<uint8_t>(v);
      break;
    case 16:
      row[2 * x] = static_cast<uint8_t>(v);
      row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      break;
    case 24:
      for (int i = 0; i < 3; ++i) row[3 * x + i] = static_cast<uint8_t>(v >> (8 * i));
      break;
    case 32:
      for (int i = 0; i < 4; ++i) row[4 * x + i] = static_cast<uint8_t>(v >> (8 * i));
      break;
    default:
      break;
  }
}

}  // namespace gdiengine
