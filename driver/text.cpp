// Text: fonts and glyphs defined once per document, strings recorded as
// glyph runs or single glyphs.
#include <cstring>

#include "byteorder.h"
#include "devmode_layout.h"
#include "drawing.h"
#include "pool.h"

namespace driver {
namespace {

// Strings whose em height is below this get glyph bitmaps and taller ones get paths. It applies
// only when the device sets no glyph_threshold of its own.
constexpr uint32_t kDefaultGlyphThreshold = 640;
// Run lists of up to this many glyphs live on the stack.
constexpr uint32_t kStackRunGlyphs = 72;
// Glyph bitmaps beyond this size are no text anyone can print.
constexpr uint64_t kMaxGlyphBytes = 4u << 20;

// Maps one point through the font transform, from logical to logical space. With no transform, or
// when the mapping fails, it yields (0,0), so the descriptor then stores zero em height, average
// width and ascender.
POINTL Transform(XFORMOBJ* transform, LONG x, LONG y) {
  POINTL in = {x, y}, out = {0, 0};
  if (transform == nullptr || !XFORMOBJ_bApplyXform(transform, XF_LTOL, 1, &in, &out)) {
    return POINTL{0, 0};
  }
  return out;
}

// Negates through unsigned arithmetic, so LONG_MIN gives 0x80000000 without the overflow of a
// signed negation.
uint32_t AbsValue(LONG v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// Both the font descriptor and every glyph header use this, so the simulated-bold flag agrees
// between them. It is set only for legacy_os devices.
uint32_t FontFlags(const Pdev* pdev, const FONTOBJ* font) {
  return pdev->legacy_os && (font->flFontType & FO_SIM_BOLD) ? journal::kFontSimulatedBold : 0;
}

// The 232-byte font descriptor of IMFR_FONT.
void BuildDescriptor(const Pdev* pdev, FONTOBJ* font, uint8_t* d) {
  // The descriptor is zeroed first. Fields left unset (for example, when there are no IFIMETRICS)
  // then read as zero, and the face name always ends in a zero unit.
  std::memset(d, 0, journal::kFontDescriptorSize);
  bytes::Store32(d + journal::kFontSize, journal::kFontDescriptorSize);
  bytes::Store32(d + journal::kFontUniq, font->iUniq);
  bytes::Store32(d + journal::kFontTTUniq, static_cast<uint32_t>(font->iTTUniq));
  bytes::Store32(d + journal::kFontResolutionX, static_cast<uint32_t>(font->sizLogResPpi.cx));
  bytes::Store32(d + journal::kFontResolutionY, static_cast<uint32_t>(font->sizLogResPpi.cy));
  bytes::Store32(d + journal::kFontMaxWidth, font->cxMax);
  // The space width is only an estimate of half the maximum width. UseGlyph replaces it with the
  // real advance of code 0x20 and writes the font record again.
  bytes::Store32(d + journal::kFontSpaceWidth, font->cxMax / 2);
  uint32_t flags = journal::kFontFlagsAlways | FontFlags(pdev, font);
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  if (ifi != nullptr) {
    XFORMOBJ* transform = FONTOBJ_pxoGetXform(font);
    const POINTL em = Transform(transform, ifi->fwdAveCharWidth, ifi->fwdUnitsPerEm);
    const POINTL ascender = Transform(transform, 0, ifi->fwdWinAscender);
    bytes::Store32(d + journal::kFontEmHeight, AbsValue(em.y));
    bytes::Store32(d + journal::kFontAverageWidth, AbsValue(em.x));
    // An ascender that points sideways or downward after the transform is recorded as 360; an
    // upright one is recorded as 0.
    bytes::Store32(d + journal::kFontOrientation, ascender.x != 0 || ascender.y < 0 ? 360 : 0);
    bytes::Store32(d + journal::kFontAscender, AbsValue(ascender.y));
    if (ifi->jWinPitchAndFamily & 1) flags |= journal::kFontFixedPitch;
    if (ifi->fsSelection & 1) flags |= journal::kFontItalic;
    bytes::Store32(d + journal::kFontWeight, ifi->usWinWeight);
    bytes::Store32(d + journal::kFontCharSet, ifi->jWinCharSet);
    bytes::Store16(d + journal::kFontFirstChar, ifi->wcFirstChar);
    bytes::Store16(d + journal::kFontLastChar, ifi->wcLastChar);
    // The face name lies inside the metrics, cjThis bytes long.
    const PTRDIFF at = ifi->dpwszFaceName;
    // The offset must be positive and leave at least one UTF-16 unit inside cjThis. room counts
    // the whole units that fit: with cjThis 100 and offset 90, room is 5. The loop also stops one
    // unit short of kFontFaceNameUnits, so the zero left by memset ends the name.
    if (at > 0 && static_cast<uint64_t>(at) + 2 <= ifi->cjThis) {
      const auto* name = reinterpret_cast<const uint8_t*>(ifi) + at;
      const uint64_t room = (ifi->cjThis - static_cast<uint64_t>(at)) / 2;
      for (uint32_t i = 0; i + 1 < journal::kFontFaceNameUnits && i < room; ++i) {
        uint16_t unit;
        // The name may sit at an odd address, so each unit is copied out rather than read through
        // a pointer.
        std::memcpy(&unit, name + 2 * i, 2);
        if (unit == 0) break;
        bytes::Store16(d + journal::kFontFaceName + 2 * i, unit);
      }
    }
  }
  bytes::Store32(d + journal::kFontFlags, flags);
}

// The entry's existing id is reused, so this serves both the first definition and the rewrite
// after the space width changes.
bool WriteFontRecord(Pdev* pdev, const FontEntry* font) {
  const void* params[1] = {font->descriptor};
  const uint32_t lengths[1] = {journal::kFontDescriptorSize};
  return journal::WriteRecord(&pdev->writer, journal::IMFR_FONT, font->id, 1, params, lengths);
}

// The font's cache entry, its IMFR_FONT written when it is new; null when
// the cache cannot take it or the record fails.
FontEntry* UseFont(Pdev* pdev, FONTOBJ* font) {
  // Fonts are keyed by iUniq alone. An entry with id 0 has no IMFR_FONT in the journal yet.
  FontEntry key = {};
  key.uniq = font->iUniq;
  auto* entry = static_cast<FontEntry*>(CacheFind(&pdev->fonts.fonts, sizeof key, &key));
  if (entry == nullptr) return nullptr;
  if (entry->id != 0) return entry;
  BuildDescriptor(pdev, font, entry->descriptor);
  // Fonts and glyphs draw ids from the one counter, font_glyph_ids. The counter advances only
  // after the record is written. After a failure the entry goes back to id 0, so the next use
  // tries again, and the id is not consumed.
  entry->id = pdev->writer.font_glyph_ids + 1;
  if (!WriteFontRecord(pdev, entry)) {
    entry->id = 0;
    return nullptr;
  }
  pdev->writer.font_glyph_ids = entry->id;
  return entry;
}

enum class GlyphResult { kReady, kSkipped, kFailed };

// The glyph of `code` in `font`: defined in the journal on first use.
GlyphResult UseGlyph(Pdev* pdev, FONTOBJ* font, FontEntry* entry, const GLYPHPOS& position,
                     uint32_t code, uint32_t* id, int32_t box[4]) {
  // Glyphs are cached per font by character code, not by glyph handle.
  GlyphEntry key = {};
  key.code = code;
  auto* glyph = static_cast<GlyphEntry*>(CacheFind(&entry->glyphs, sizeof key, &key));
  if (glyph == nullptr) return GlyphResult::kFailed;
  if (glyph->id != 0) {
    *id = glyph->id;
    std::memcpy(box, glyph->box, sizeof glyph->box);
    return GlyphResult::kReady;
  }
  // The glyph data first: asking the engine for glyphs may move what it
  // handed out before.
  HGLYPH handle = position.hg;
  GLYPHDATA* data = nullptr;
  uint32_t advance = 0;
  if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &handle, reinterpret_cast<void**>(&data)) == 1 &&
      data != nullptr) {
    // The advance is the high part of the x advance, made non-negative and shifted right by 4. It
    // stays 0 when the engine returns no glyph data.
    advance = AbsValue(data->ptqD.x.HighPart) >> 4;
  }
  // Bits in the GLYPHPOS are preferred; the ones just fetched are only a fallback.
  const GLYPHBITS* bits = position.pgdf != nullptr ? position.pgdf->pgb : nullptr;
  if (bits == nullptr && data != nullptr) bits = data->gdf.pgb;
  if (bits == nullptr) return GlyphResult::kSkipped;
  const LONG cx = bits->sizlBitmap.cx, cy = bits->sizlBitmap.cy;
  if (cx < 0 || cy < 0) return GlyphResult::kSkipped;
  // Rows are padded to whole bytes: a glyph 10 wide and 12 high takes 2 bytes per row, 24 in all.
  // Glyphs with no bits, a negative size or more than kMaxGlyphBytes are dropped without failing
  // the string.
  const uint32_t row_bytes = (static_cast<uint32_t>(cx) + 7) / 8;
  const uint64_t size = uint64_t{row_bytes} * static_cast<uint32_t>(cy);
  if (size > kMaxGlyphBytes) return GlyphResult::kSkipped;

  // The box is kept with y pointing up. Origin (1,-9) with size 6x10 gives the box (1,9,7,-1).
  box[0] = bits->ptlOrigin.x;
  box[1] = -bits->ptlOrigin.y;
  box[2] = bits->ptlOrigin.x + cx;
  box[3] = -bits->ptlOrigin.y - cy;

  // The space's advance, once known, replaces the estimate in the font.
  if (code == 0x20 &&
      advance != bytes::Load32(entry->descriptor + journal::kFontSpaceWidth)) {
    bytes::Store32(entry->descriptor + journal::kFontSpaceWidth, advance);
    if (!WriteFontRecord(pdev, entry)) return GlyphResult::kFailed;
  }

  uint8_t header[journal::kGlyphHeaderSize];
  bytes::Store32(header + journal::kGlyphFont, entry->id);
  bytes::Store32(header + journal::kGlyphFlags, journal::kGlyphFlagsPlain | FontFlags(pdev, font));
  bytes::Store32(header + journal::kGlyphCode, code);
  bytes::Store32(header + journal::kGlyphAdvance, advance);
  bytes::Store32(header + journal::kGlyphWidth, static_cast<uint32_t>(cx));
  bytes::Store32(header + journal::kGlyphHeight, static_cast<uint32_t>(cy));
  bytes::Store32(header + journal::kGlyphRowBytes, row_bytes);
  bytes::Store32(header + journal::kGlyphBitsPerPixel, 1);
  for (int i = 0; i < 4; ++i) {
    bytes::Store32(header + journal::kGlyphBox + 4 * i, static_cast<uint32_t>(box[i]));
  }
  const void* params[2] = {header, bits->aj};
  const uint32_t lengths[2] = {journal::kGlyphHeaderSize, static_cast<uint32_t>(size)};
  // The id is taken from the shared counter, and the counter moves only once the record is
  // written.
  const uint32_t new_id = pdev->writer.font_glyph_ids + 1;
  if (!journal::WriteRecord(&pdev->writer, journal::IMFR_GLYPH, new_id, 2, params, lengths)) {
    return GlyphResult::kFailed;
  }
  pdev->writer.font_glyph_ids = new_id;
  glyph->id = new_id;
  std::memcpy(glyph->box, box, sizeof glyph->box);
  *id = new_id;
  return GlyphResult::kReady;
}

// A string's glyphs collected as one glyph run.
struct GlyphRun {
  uint8_t* list;       // header and one entry per glyph of the string
  uint32_t capacity;   // entries
  uint32_t used;
  POINTL last_pen;     // where the last entry's glyph was drawn
  int64_t left, right, bottom, top;
};

}  // namespace

// Mode bit 2 keeps the colour as it is. Bit 1 snaps each byte to 0 or 0xFF at 0x80. Otherwise the
// lightness weights the low byte 3, the middle byte 6 and the high byte 1, in the range 0 to 2550.
// With bit 4 only 2550 maps to white; without it, anything above 1275 does, so 0x808080 (lightness
// 1280) becomes white.
uint32_t MapTextColour(const Pdev* pdev, uint32_t color) {
  const uint32_t mode = pdev->text_color_mode;
  if (mode & 2) return color;
  if (mode & 1) {
    uint32_t mapped = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      if (((color >> shift) & 0xFF) >= 0x80) mapped |= 0xFFu << shift;
    }
    return mapped;
  }
  const uint32_t lightness = 3 * (color & 0xFF) + 6 * ((color >> 8) & 0xFF) + ((color >> 16) & 0xFF);
  const bool white = (mode & 4) ? lightness == 2550 : lightness > 1275;
  return white ? 0xFFFFFF : 0;
}

}  // namespace driver

using namespace driver;

// Raster fonts, and calls without a device or font, always get bitmaps. The height is the larger
// magnitude of the transformed em. Failing that, it is sizLogResPpi.cx times ulStyleSize over 72:
// 300 and 12 give 50, which is below 640, so bitmaps.
ULONG APIENTRY DrvGetGlyphMode(DHPDEV handle, FONTOBJ* font) {
  Pdev* pdev = FromHandle(handle);
  if (pdev == nullptr || font == nullptr || (font->flFontType & FO_TYPE_RASTER)) {
    return FO_GLYPHBITS;
  }
  uint64_t height = 0;
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  XFORMOBJ* transform = FONTOBJ_pxoGetXform(font);
  if (ifi != nullptr && transform != nullptr) {
    POINTL in = {0, ifi->fwdUnitsPerEm}, out = {0, 0};
    if (XFORMOBJ_bApplyXform(transform, XF_LTOL, 1, &in, &out)) {
      const uint32_t x = AbsValue(out.x), y = AbsValue(out.y);
      height = x > y ? x : y;
    }
  }
  if (height == 0) height = uint64_t{static_cast<uint32_t>(font->sizLogResPpi.cx)} * font->ulStyleSize / 72;
  const uint32_t threshold =
      pdev->glyph_threshold != 0 ? pdev->glyph_threshold : kDefaultGlyphThreshold;
  return height < threshold ? FO_GLYPHBITS : FO_PATHOBJ;
}

BOOL APIENTRY DrvTextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL*,
                         RECTL*, BRUSHOBJ* fore_brush, BRUSHOBJ*, POINTL*, MIX mix) {
  Pdev* pdev = DrawingPdev(surface);
  if (pdev == nullptr || string == nullptr || font == nullptr) return FALSE;
  const uint32_t total = string->cGlyphs;
  // An empty string succeeds and records nothing.
  if (total == 0) return TRUE;
  // The character codes key the glyph cache: without them nothing can be
  // recorded, and the engine must know the text is missing.
  const WCHAR* codes = string->pwszOrg;
  if (codes == nullptr) return FALSE;

  // Only the low 5 bits of the mix go into the flags.
  const uint32_t flags = (mix & 0x1F) << journal::kDrawMixShift;
  uint32_t color = fore_brush != nullptr ? fore_brush->iSolidColor : 0;
  if (!(pdev->driver_flags & devmode_layout::kFlagTextColorsUnchanged)) {
    color = MapTextColour(pdev, color);
  }
  FontEntry* entry = UseFont(pdev, font);
  if (entry == nullptr) return FALSE;
  CdClip(pdev, clip);

  // A string of more than one glyph is gathered into a run list. Up to 72 glyphs use the stack;
  // larger lists come from the pool if their size fits in 31 bits. If there is no list, every
  // glyph is drawn singly.
  uint8_t stack_list[journal::kRunHeaderSize + journal::kRunEntrySize * kStackRunGlyphs];
  GlyphRun run = {};
  bool run_mode = total > 1;
  uint8_t* pool_list = nullptr;
  uint64_t list_size = journal::kRunHeaderSize + uint64_t{journal::kRunEntrySize} * total;
  if (run_mode) {
    if (total <= kStackRunGlyphs) {
      run.list = stack_list;
    } else if (list_size <= 0x7FFFFFFF) {
      pool_list = static_cast<uint8_t*>(kDriverMemory.Allocate(static_cast<uint32_t>(list_size)));
      run.list = pool_list;
    }
    run_mode = run.list != nullptr;
  }
  // Zeroing leaves the last entry's step at 0. Entries for glyphs that get dropped stay zero
  // inside the list_size bytes that are sent.
  if (run_mode) std::memset(run.list, 0, static_cast<size_t>(list_size));

  // A pgp array is consumed as a single batch of all the glyphs; otherwise the string is
  // enumerated batch by batch.
  const bool from_array = string->pgp != nullptr;
  if (!from_array) STROBJ_vEnumStart(string);
  bool ok = true;
  bool more = true;
  uint32_t index = 0;
  POINTL first = {0, 0}, pen = {0, 0};  // the run's reference point, the current glyph's
  while (ok && more && index < total) {
    GLYPHPOS* batch = nullptr;
    ULONG count = 0;
    if (from_array) {
      batch = string->pgp;
      count = total;
      more = false;
    } else {
      const BOOL result = STROBJ_bEnum(string, &count, &batch);
      if (result == static_cast<BOOL>(DDI_ERROR)) break;
      more = result != FALSE;
    }
    if (batch == nullptr) break;
    // The engine's batches never go past the string's glyph count.
    if (count > total - index) count = total - index;
    for (ULONG j = 0; ok && j < count; ++j, ++index) {
      const GLYPHPOS& position = batch[j];
      // The first glyph takes its own position. With a fixed ulCharInc, later pens step from it,
      // leftward when SO_REVERSED is set; without one, each glyph takes its own position.
      if (index == 0) {
        pen = position.ptl;
      } else if (string->ulCharInc != 0) {
        const LONG step = static_cast<LONG>(string->ulCharInc);
        pen.x += (string->flAccel & SO_REVERSED) ? -step : step;
      } else {
        pen = position.ptl;
      }
      uint32_t id = 0;
      int32_t box[4];
      const GlyphResult glyph = UseGlyph(pdev, font, entry, position, codes[index], &id, box);
      // kFailed ends the whole string, while kSkipped only leaves that glyph out.
      if (glyph == GlyphResult::kFailed) ok = false;
      if (glyph != GlyphResult::kReady) continue;

      // A step down or up leaves the run for this glyph and the rest.
      if (run_mode && run.used > 0 && pen.y != run.last_pen.y) run_mode = false;
      if (run_mode) {
        // The run is placed at its first recorded glyph, which need not be
        // the string's first: a glyph without bits is left out.
        if (run.used == 0) first = pen;
        uint8_t* entries = run.list + journal::kRunHeaderSize;
        if (run.used > 0) {
          // The step is stored in the previous entry, as the gap between the two pens.
          bytes::Store32(entries + journal::kRunEntrySize * (run.used - 1) + 4,
                         static_cast<uint32_t>(pen.x - run.last_pen.x));
        }
        bytes::Store32(entries + journal::kRunEntrySize * run.used, id);
        // With the run's first glyph at x=100, a glyph at 130 whose box starts at 2 can push left
        // to 32.
        const int64_t offset = int64_t{pen.x} - first.x;
        if (run.used == 0) {
          run.left = box[0] + offset;
          run.right = box[2] + offset;
          run.bottom = box[3];
          run.top = box[1];
        } else {
          if (box[0] + offset < run.left) run.left = box[0] + offset;
          if (box[2] + offset > run.right) run.right = box[2] + offset;
          if (box[3] < run.bottom) run.bottom = box[3];
          if (box[1] > run.top) run.top = box[1];
        }
        ++run.used;
        run.last_pen = pen;
        continue;
      }
      // Each corner's y is negated back.
      const journal::Point reference = {pen.x, pen.y};
      const journal::Point corners[2] = {{box[0], -box[1]}, {box[2], -box[3]}};
      journal::DrawOperation single;
      single.op = journal::IMFOP_GLYPH;
      single.fore = color;
      single.flags = flags;
      single.glyph = id;
      single.reference = &reference;
      single.points = corners;
      single.point_count = 2;
      ok = Draw(pdev, single);
    }
  }

  // The run is drawn only after every glyph has been handled, and only if none failed. Its header
  // holds the count, left and bottom. extra_size is always the full list_size, even when glyphs
  // were dropped.
  if (ok && run.list != nullptr && run.used > 0) {
    bytes::Store32(run.list, run.used);
    bytes::Store32(run.list + 4, static_cast<uint32_t>(run.left));
    bytes::Store32(run.list + 8, static_cast<uint32_t>(run.bottom));
    const journal::Point reference = {first.x, first.y};
    const journal::Point corners[2] = {
        {static_cast<int32_t>(run.left), static_cast<int32_t>(-run.top)},
        {static_cast<int32_t>(run.right), static_cast<int32_t>(-run.bottom)}};
    journal::DrawOperation glyphs;
    glyphs.op = journal::IMFOP_GLYPHRUN;
    glyphs.fore = color;
    glyphs.flags = flags;
    glyphs.reference = &reference;
    glyphs.points = corners;
    glyphs.point_count = 2;
    glyphs.extra = run.list;
    glyphs.extra_size = static_cast<uint32_t>(list_size);
    ok = Draw(pdev, glyphs);
  }
  // pool_list is null whenever the stack list was used or no list was needed.
  kDriverMemory.Release(pool_list);
  return ok;
}
