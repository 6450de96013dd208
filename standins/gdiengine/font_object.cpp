// Fonts realized for the device, their glyphs rasterized as the engine
// would, and strings laid out in them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "objects.h"
#include "truetype.h"

namespace gdiengine {
namespace {

// Each new font takes the next value as its iUniq, so fonts made in one run get distinct ids
// starting at 100.
ULONG g_next_font_uniq = 100;

// Fills the contours (device pixels, y down, around the character origin)
// with the non-zero winding rule, sampling each pixel at its centre.
void Rasterize(const std::vector<std::vector<std::pair<double, double>>>& contours,
               GlyphImage* image) {
  // The bounding box starts inverted, so the first point sets all four edges.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const auto& c : contours) {
    for (const auto& [x, y] : c) {
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  // With no contours, or a box of zero width or height, there is nothing to sample.
  if (contours.empty() || x1 <= x0 || y1 <= y0) {
    // A blank glyph: the engine hands out one empty pixel.
    image->origin = POINTL{0, 0};
    image->size = SIZEL{1, 1};
    image->bits.assign(1, 0);
    return;
  }
  // The box is widened to whole pixels. Example: x from -0.3 to 4.2 gives left = -1 and width = 5
  // - (-1) = 6.
  const LONG left = static_cast<LONG>(std::floor(x0)), top = static_cast<LONG>(std::floor(y0));
  const LONG width = std::max<LONG>(1, static_cast<LONG>(std::ceil(x1)) - left);
  const LONG height = std::max<LONG>(1, static_cast<LONG>(std::ceil(y1)) - top);
  // Each row is padded to whole bytes; pixel 0 is the top bit of the first byte.
  const uint32_t row_bytes = (static_cast<uint32_t>(width) + 7) / 8;
  image->origin = POINTL{left, top};
  image->size = SIZEL{width, height};
  image->bits.assign(size_t{row_bytes} * height, 0);
  std::vector<std::pair<double, int>> crossings;
  for (LONG row = 0; row < height; ++row) {
    // Each row is sampled along its centre line.
    const double y = top + row + 0.5;
    crossings.clear();
    for (const auto& c : contours) {
      for (size_t i = 0; i < c.size(); ++i) {
        const auto& [ax, ay] = c[i];
        const auto& [bx, by] = c[(i + 1) % c.size()];
        // An edge counts only when exactly one endpoint lies at or above the sample line.
        // Horizontal edges are skipped, and a vertex shared by two edges is counted once.
        if ((ay <= y) == (by <= y)) continue;
        const double x = ax + (y - ay) * (bx - ax) / (by - ay);
        // Edges going down the page add 1 and edges going up subtract 1.
        crossings.emplace_back(x, by > ay ? 1 : -1);
      }
    }
    std::sort(crossings.begin(), crossings.end());
    int winding = 0;
    // After sorting, the span between each crossing and the next is filled when the running
    // winding is non-zero.
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
      winding += crossings[i].second;
      if (winding == 0) continue;
      // Pixel x is filled when its centre lies in [crossing i, crossing i+1). Example: with left 0
      // and crossings at 2.3 and 5.6, from = ceil(1.8) = 2 and to = ceil(5.1) = 6, giving pixels 2
      // to 5 with centres 2.5 to 5.5.
      const LONG from = std::max<LONG>(0, static_cast<LONG>(std::ceil(crossings[i].first - left - 0.5)));
      const LONG to = std::min<LONG>(width, static_cast<LONG>(std::ceil(crossings[i + 1].first - left - 0.5)));
      for (LONG x = from; x < to; ++x) image->bits[row * row_bytes + x / 8] |= 0x80 >> (x % 8);
    }
  }
}

}  // namespace

FontObject::FontObject() {
  // Only the public FONTOBJ part is zeroed; the C++ members keep their own initializers.
  std::memset(static_cast<FONTOBJ*>(this), 0, sizeof(FONTOBJ));
}

FontObject::~FontObject() = default;

void FontObject::SetMetrics(const std::wstring& family, const std::wstring& face) {
  // IFIMETRICS with the names behind it, as the engine keeps them.
  const size_t base = sizeof(IFIMETRICS);
  // The buffer holds IFIMETRICS, then the family name and the face name, each as 2-byte characters
  // with a terminating zero. The terminators come from the zero fill.
  metrics_.assign(base + 2 * (family.size() + 1) + 2 * (face.size() + 1), 0);
  IFIMETRICS* ifi = Metrics();
  ifi->cjThis = static_cast<ULONG>(metrics_.size());
  // Name fields are byte offsets from the start of the buffer. Example: a 5-character family takes
  // 12 bytes, so the face name starts at base + 12.
  ifi->dpwszFamilyName = static_cast<PTRDIFF>(base);
  ifi->dpwszFaceName = static_cast<PTRDIFF>(base + 2 * (family.size() + 1));
  // The style and unique names share the face string.
  ifi->dpwszStyleName = ifi->dpwszFaceName;
  ifi->dpwszUniqueName = ifi->dpwszFaceName;
  std::memcpy(metrics_.data() + ifi->dpwszFamilyName, family.c_str(), 2 * family.size());
  std::memcpy(metrics_.data() + ifi->dpwszFaceName, face.c_str(), 2 * face.size());
}

std::unique_ptr<FontObject> FontObject::FromTrueType(std::shared_ptr<const TrueTypeFace> face,
                                                     double points, LONG dpi) {
  std::unique_ptr<FontObject> font(new FontObject());
  const std::wstring family(face->family.begin(), face->family.end());
  const std::wstring name(face->face.begin(), face->face.end());
  font->SetMetrics(family, name);
  IFIMETRICS* ifi = font->Metrics();
  ifi->jWinCharSet = face->char_set;
  ifi->jWinPitchAndFamily = face->fixed_pitch ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS;
  ifi->usWinWeight = face->weight;
  ifi->fsSelection = face->selection;
  ifi->fwdUnitsPerEm = static_cast<FWORD>(face->units_per_em);
  ifi->fwdWinAscender = static_cast<FWORD>(face->ascender);
  ifi->fwdWinDescender = static_cast<FWORD>(face->descender);
  ifi->fwdAveCharWidth = static_cast<FWORD>(face->average_width);
  ifi->fwdMaxCharInc = static_cast<FWORD>(face->max_advance);
  ifi->wcFirstChar = face->first_char;
  ifi->wcLastChar = face->last_char;
  // scale_ converts font units to device pixels. Example: 12 points at 96 dpi is 16 pixels per em,
  // so a 2048-unit em gives 0.0078125.
  font->scale_ = points * dpi / 72.0 / face->units_per_em;
  font->transform_ = XformObject(font->scale_, 0, 0, font->scale_);
  font->face_ = std::move(face);
  font->iUniq = g_next_font_uniq++;
  font->iFace = 1;
  // cxMax is the widest advance rounded to whole pixels.
  font->cxMax = static_cast<ULONG>(std::lround(font->face_->max_advance * font->scale_));
  font->flFontType = FO_TYPE_TRUETYPE;
  font->iTTUniq = font->face_->file_id;
  font->iFile = font->face_->file_id;
  font->sizLogResPpi = SIZE{dpi, dpi};
  font->ulStyleSize = static_cast<ULONG>(std::lround(points));
  return font;
}

std::unique_ptr<FontObject> FontObject::Synthetic(const std::wstring& face_name, LONG em_pixels,
                                                  LONG dpi) {
  std::unique_ptr<FontObject> font(new FontObject());
  font->SetMetrics(face_name, face_name);
  IFIMETRICS* ifi = font->Metrics();
  ifi->jWinPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  ifi->usWinWeight = 400;
  ifi->fwdUnitsPerEm = 1000;
  ifi->fwdWinAscender = 800;
  ifi->fwdWinDescender = 200;
  ifi->fwdAveCharWidth = 500;
  ifi->fwdMaxCharInc = 1000;
  ifi->wcFirstChar = 0x20;
  ifi->wcLastChar = 0x7E;
  // The synthetic em is 1000 units, so scale_ maps it to em_pixels pixels.
  font->scale_ = em_pixels / 1000.0;
  font->transform_ = XformObject(font->scale_, 0, 0, font->scale_);
  font->iUniq = g_next_font_uniq++;
  font->iFace = 1;
  font->cxMax = static_cast<ULONG>(em_pixels);
  font->flFontType = FO_TYPE_TRUETYPE;
  font->iTTUniq = 7;
  font->sizLogResPpi = SIZE{dpi, dpi};
  // Converts pixels back to points, treating a dpi of 0 as 1. Example: 16 pixels at 96 dpi gives
  // 12.
  font->ulStyleSize = static_cast<ULONG>(em_pixels * 72 / (dpi != 0 ? dpi : 1));
  return font;
}

void FontObject::set_simulated_bold(bool bold) {
  if (bold) {
    flFontType |= FO_SIM_BOLD;
  } else {
    flFontType &= ~FO_SIM_BOLD;
  }
}

void FontObject::AddGlyph(uint32_t code, const GlyphImage& image) {
  // The synthetic handle is the code plus 0x1000.
  const HGLYPH handle = 0x1000 + code;
  synthetic_codes_[code] = handle;
  // Erasing first replaces any earlier Glyph for this handle. Otherwise its cached storage, path
  // and data would outlive the new image, because Find builds those only while storage is empty.
  glyphs_.erase(handle);
  Glyph& g = glyphs_[handle];
  g.image = image;
  g.has_bits = true;
}

// With a TrueType face the handle is the face's glyph index. Otherwise only codes added by
// AddGlyph map to a handle, and others give HGLYPH_INVALID.
HGLYPH FontObject::GlyphOf(uint32_t code) {
  if (face_) return face_->GlyphIndex(code);
  auto it = synthetic_codes_.find(code);
  return it != synthetic_codes_.end() ? it->second : HGLYPH_INVALID;
}

FontObject::Glyph* FontObject::Find(HGLYPH handle) {
  auto it = glyphs_.find(handle);
  if (it == glyphs_.end()) {
    // Synthetic fonts know only their added glyphs. TrueType glyphs are built here on first use:
    // advance, fixed-point outline and bitmap.
    if (!face_) return nullptr;
    Glyph& g = glyphs_[handle];
    const uint32_t index = static_cast<uint32_t>(handle);
    g.image.advance = ToFix(face_->Advance(index) * scale_);
    // Notional units (y up) to device pixels (y down).
    std::vector<std::vector<std::pair<double, double>>> contours;
    for (const auto& contour : face_->Outline(index)) {
      auto& out = contours.emplace_back();
      auto& outline = g.image.outline.emplace_back();
      for (const auto& p : contour) {
        // Font units have y going up; negating y makes it go down, as device pixels do.
        const double x = p.x * scale_, y = -p.y * scale_;
        out.emplace_back(x, y);
        outline.push_back(FixPoint(x, y));
      }
    }
    Rasterize(contours, &g.image);
    // operator[] inserted the entry, so it is looked up again; the iterator from the failed find
    // was end().
    it = glyphs_.find(handle);
  }
  Glyph& g = it->second;
  // The GLYPHBITS block, path and GLYPHDATA are built once per glyph and reused by later calls.
  if (g.storage.empty()) {
    // GLYPHBITS: origin, size, then the rows.
    const size_t size = offsetof(GLYPHBITS, aj) + g.image.bits.size();
    g.storage.assign((size + 7) / 8 + 1, 0);
    auto* bits = reinterpret_cast<GLYPHBITS*>(g.storage.data());
    bits->ptlOrigin = g.image.origin;
    bits->sizlBitmap = g.image.size;
    std::memcpy(bits->aj, g.image.bits.data(), g.image.bits.size());
    for (const auto& contour : g.image.outline) g.path.AddPolygon(contour);
    g.data.hg = handle;
    g.data.fxD = g.image.advance;
    g.data.fxA = 0;
    g.data.fxAB = g.image.advance;
    g.data.rclInk = RECTL{g.image.origin.x, g.image.origin.y, g.image.origin.x + g.image.size.cx,
                          g.image.origin.y + g.image.size.cy};
    // Ink top and bottom are in sixteenths of a pixel measured from the baseline. Example:
    // origin.y = -10 gives fxInkTop = 160, ten pixels above it.
    g.data.fxInkTop = -g.image.origin.y * 16;
    g.data.fxInkBottom = (g.image.origin.y + g.image.size.cy) * 16;
    // The advance goes into the high part of ptqD.x with a zero low part, so the whole advance is
    // in the high word.
    g.data.ptqD.x.HighPart = g.image.advance;
    g.data.ptqD.x.LowPart = 0;
    g.data.ptqD.y.QuadPart = 0;
  }
  return &g;
}

// An unknown code has an advance of 0.
FIX FontObject::Advance(uint32_t code) {
  Glyph* g = Find(GlyphOf(code));
  return g != nullptr ? g->image.advance : 0;
}

const GlyphImage* FontObject::Image(HGLYPH glyph) {
  Glyph* g = Find(glyph);
  return g != nullptr ? &g->image : nullptr;
}

// A glyph whose code is in withheld_ is reported as missing even though it exists. Synthetic codes
// are checked through synthetic_codes_, and TrueType codes through the face's glyph index.
GLYPHDATA* FontObject::Data(HGLYPH handle, ULONG mode) {
  Glyph* g = Find(handle);
  if (g == nullptr) return nullptr;
  for (auto [code, withheld] : synthetic_codes_) {
    if (withheld == handle &&
        std::find(withheld_.begin(), withheld_.end(), code) != withheld_.end()) {
      return nullptr;
    }
  }
  if (face_) {
    for (uint32_t code : withheld_) {
      if (face_->GlyphIndex(code) == handle) return nullptr;
    }
  }
  // The mode selects which member of the glyph definition is set: the outline path or the bitmap.
  if (mode == FO_PATHOBJ) {
    g->data.gdf.ppo = &g->path;
  } else {
    g->data.gdf.pgb = reinterpret_cast<GLYPHBITS*>(g->storage.data());
  }
  return &g->data;
}

// Goes through Data so that withheld glyphs also yield no definition. The second Find returns the
// cached entry.
GLYPHDEF* FontObject::Definition(HGLYPH handle) {
  if (Data(handle, FO_GLYPHBITS) == nullptr) return nullptr;
  Glyph* g = Find(handle);
  g->definition.pgb = reinterpret_cast<GLYPHBITS*>(g->storage.data());
  return &g->definition;
}

// ---- STROBJ ----

StringObject::StringObject(FontObject* font, const std::u16string& text, POINTL origin,
                           const Options& options)
    : font_(font), text_(text.begin(), text.end()), batch_(options.batch),
      overstated_(options.overstated) {
  std::memset(static_cast<STROBJ*>(this), 0, sizeof(STROBJ));
  cGlyphs = static_cast<ULONG>(text_.size());
  // The flags set here always say default placement and horizontal text; SO_REVERSED is added when
  // requested.
  flAccel = SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL | (options.reversed ? SO_REVERSED : 0);
  // The driver's pwszOrg points into text_, so it stays valid as long as the string object does.
  pwszOrg = text_.empty() ? nullptr : text_.data();
  FIX pen = 0;
  LONG left = origin.x, right = origin.x;
  for (size_t i = 0; i < text_.size(); ++i) {
    const HGLYPH glyph = font->GlyphOf(text_[i]);
    GLYPHPOS p = {};
    p.hg = glyph;
    p.pgdf = options.glyph_definitions ? font->Definition(glyph) : nullptr;
    // Explicit positions override the computed ones for the first entries only.
    if (i < options.positions.size()) {
      p.ptl = options.positions[i];
    } else {
      // pen is in sixteenths of a pixel and is rounded to the nearest pixel. Example: pen 40 (2.5
      // pixels) gives (40 + 8) >> 4 = 3. Reversed strings step leftward.
      const LONG offset = (pen + 8) >> 4;
      p.ptl = POINTL{options.reversed ? origin.x - offset : origin.x + offset, origin.y};
    }
    left = std::min(left, p.ptl.x);
    right = std::max(right, p.ptl.x);
    pen += font->Advance(text_[i]);
    positions_.push_back(p);
    layout_.push_back(p.ptl);
  }
  if (options.fixed_increment && !text_.empty()) {
    // ulCharInc is the first character's advance rounded to whole pixels.
    ulCharInc = static_cast<ULONG>((font->Advance(text_[0]) + 8) >> 4);
    // With a fixed increment only the first position is given.
    for (size_t i = 1; i < positions_.size(); ++i) positions_[i].ptl = POINTL{0, 0};
  }
  // cxMax stands in for the ascent. Example: 16 gives a background from origin.y - 16 to origin.y
  // + 4, reaching 16 pixels past the last glyph.
  const LONG ascent = static_cast<LONG>(font->cxMax);
  rclBkGround = RECTL{left, origin.y - ascent, right + ascent, origin.y + ascent / 4};
  // Entries behind the string's own, for overstated batches.
  positions_.resize(positions_.size() + overstated_,
                    positions_.empty() ? GLYPHPOS{} : positions_[0]);
  // pgp is set only on request; otherwise the driver must use STROBJ_bEnum.
  if (options.expose_positions) pgp = positions_.data();
}

// Hands out batch_ glyphs per call, or all of them when batch_ is 0, and adds overstated_ to any
// non-empty count. It returns TRUE while glyphs remain. Example: 5 glyphs in batches of 2 give
// counts 2, 2, 1 and results TRUE, TRUE, FALSE. Later calls return count 0 and null positions.
BOOL StringObject::Enum(ULONG* count, GLYPHPOS** positions) {
  const size_t glyphs = cGlyphs;
  const size_t left = glyphs - std::min(next_, glyphs);
  const size_t take = batch_ == 0 ? left : std::min<size_t>(batch_, left);
  *count = static_cast<ULONG>(take + (take != 0 ? overstated_ : 0));
  *positions = take != 0 ? positions_.data() + next_ : nullptr;
  next_ += take;
  return next_ < glyphs;
}

}  // namespace gdiengine
