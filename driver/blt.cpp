// Block transfers: fills and raster operations as rectangles, source
// bitmaps as bands of IMFOP_BITMAP with their rows as attached data.
#include <cstring>

#include "byteorder.h"
#include "drawing.h"
#include "fixed_math.h"
#include "pool.h"

namespace driver {
namespace {

// ROP3s without a source, in the order of the mix codes R2_BLACK (1) ...
// R2_WHITE (16); any other ROP3 records as R2_BLACK.
constexpr uint8_t kRop3Mixes[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                    0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};

uint32_t Mix(uint32_t rop3) {
  for (uint32_t i = 0; i < 16; ++i) {
    if (kRop3Mixes[i] == rop3) return i + 1;
  }
  return journal::kMixBlack;
}

bool IsGrey(uint32_t color) {
  return (color & 0xFF) == ((color >> 8) & 0xFF) && (color & 0xFF) == ((color >> 16) & 0xFF);
}

ULONG Translate(XLATEOBJ* translation, ULONG value) {
  if (translation == nullptr || (translation->flXlate & XO_TRIVIAL)) return value;
  return XLATEOBJ_iXlate(translation, value);
}

// How the rows of a high-colour source go out.
enum class RowForm { kAsIs, kAsIsBgr, kConvert };

RowForm HighColorForm(uint32_t bpp, XLATEOBJ* translation) {
  if (bpp == 16) return RowForm::kConvert;
  if (translation == nullptr || (translation->flXlate & XO_TRIVIAL)) return RowForm::kAsIs;
  const ULONG r = XLATEOBJ_iXlate(translation, 0xFF);
  const ULONG g = XLATEOBJ_iXlate(translation, 0xFF00);
  const ULONG b = XLATEOBJ_iXlate(translation, 0xFF0000);
  const ULONG a = XLATEOBJ_iXlate(translation, 0xFF000000);
  if (r == 0xFF && g == 0xFF00 && b == 0xFF0000 && (bpp != 32 || a == 0)) return RowForm::kAsIs;
  if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF) {
    return bpp == 24 ? RowForm::kAsIsBgr : RowForm::kConvert;
  }
  return RowForm::kConvert;
}

// One rectangle normalised: origin, size and whether it was given reversed.
struct Span {
  int64_t start;
  int64_t size;
  bool reversed;
};

Span Normalise(LONG a, LONG b) {
  return a <= b ? Span{a, int64_t{b} - a, false} : Span{b, int64_t{a} - b, true};
}

// Cuts the source span to [0, limit) and the destination span in
// proportion. With `reversed` set the destination runs the other way, so a
// cut at the source's start trims the destination's end. False when
// nothing is left.
bool CutToSource(Span* source, Span* destination, bool reversed, int64_t limit) {
  const int64_t start = source->start < 0 ? 0 : source->start;
  const int64_t end =
      source->start + source->size > limit ? limit : source->start + source->size;
  if (start >= end) return false;
  const int64_t cut_before = start - source->start, cut_after = source->start + source->size - end;
  if (cut_before != 0 || cut_after != 0) {
    const int64_t d = destination->size, s = source->size;
    const int64_t trim_before = (reversed ? cut_after : cut_before) * d / s;
    const int64_t trim_after = (reversed ? cut_before : cut_after) * d / s;
    destination->start += trim_before;
    destination->size -= trim_before + trim_after;
    if (destination->size <= 0) return false;
  }
  source->start = start;
  source->size = end - start;
  return true;
}

// Everything about one recorded bitmap that stays the same across bands.
struct BitmapJob {
  Pdev* pdev;
  // Source rows in ascending memory from the lowest-addressed row of the
  // region, `stride` bytes apart.
  const uint8_t* rows;
  uint64_t stride;
  uint32_t row_count;
  uint32_t bpp;
  uint32_t bitmap_width;  // pixels of the whole source row
  RowForm form;
  XLATEOBJ* translation;
  uint32_t region_left;   // source pixels
  uint32_t region_width;
  bool flipped;           // memory rows run bottom to top relative to the destination
  bool mirrored;
  int64_t dest_left, dest_top, dest_width, dest_height;
  bool banded;
  uint32_t rop3;
  uint32_t color;
  const ULONG* palette;
  uint32_t palette_entries;
  uint8_t* converted;     // one band of converted rows, or null
  uint64_t converted_stride;
  const ULONG* colors16;  // every 16-bit value translated, for large 16-bit sources; or null
  // For large 24- and 32-bit sources whose translation works channel by
  // channel: the translation of every value of each source byte, 256
  // entries a byte; or null.
  const ULONG* byte_colors;
};

// A 16-bit source of more pixels than it has values is translated once per
// value rather than once per pixel.
constexpr uint32_t kColors16 = 0x10000;

// A 24- or 32-bit source of more pixels than its byte tables have entries
// is translated through them when the translation takes each source byte
// on its own and combines them with OR, as the engine's translations from
// high-colour formats to red-green-blue do (channels moved, widened or
// narrowed). A few mixed colours are checked against the engine's own
// answer; a translation that fails any (one that inverts, say) is asked
// pixel by pixel.
constexpr uint32_t kByteColors = 256;

ULONG* ByteColorTables(XLATEOBJ* translation, uint32_t bytes_per_pixel) {
  auto* tables =
      static_cast<ULONG*>(kDriverMemory.Allocate(bytes_per_pixel * kByteColors * sizeof(ULONG)));
  if (tables == nullptr) return nullptr;
  for (uint32_t b = 0; b < bytes_per_pixel; ++b) {
    for (uint32_t v = 0; v < kByteColors; ++v) {
      tables[b * kByteColors + v] = Translate(translation, v << (8 * b));
    }
  }
  const auto combined = [&](ULONG value) {
    ULONG color = 0;
    for (uint32_t b = 0; b < bytes_per_pixel; ++b) {
      color |= tables[b * kByteColors + ((value >> (8 * b)) & 0xFF)];
    }
    return color;
  };
  const ULONG mask = bytes_per_pixel == 4 ? 0xFFFFFFFF : 0xFFFFFF;
  static constexpr ULONG kChecks[] = {0, 0xFFFFFFFF, 0x00A5C35A, 0x5A3CA5C3, 0x00808080, 0x7F01FE10};
  for (ULONG check : kChecks) {
    if (combined(check & mask) != Translate(translation, check & mask)) {
      kDriverMemory.Release(tables);
      return nullptr;
    }
  }
  return tables;
}

// Converts `count` memory rows from `first` to 24-bit red-green-blue.
void ConvertRows(const BitmapJob& job, uint32_t first, uint32_t count) {
  const uint32_t bytes_per_pixel = job.bpp / 8;
  for (uint32_t r = 0; r < count; ++r) {
    const uint8_t* in = job.rows + (first + r) * job.stride + job.region_left * bytes_per_pixel;
    uint8_t* out = job.converted + r * job.converted_stride;
    for (uint32_t x = 0; x < job.region_width; ++x, in += bytes_per_pixel) {
      const ULONG value = job.bpp == 16   ? bytes::Load16(in)
                          : job.bpp == 24 ? bytes::Load24(in)
                                          : bytes::Load32(in);
      ULONG color;
      if (job.colors16 != nullptr) {
        color = job.colors16[value];
      } else if (job.byte_colors != nullptr) {
        const ULONG* t = job.byte_colors;
        color = t[in[0]] | t[kByteColors + in[1]] | t[2 * kByteColors + in[2]] |
                (bytes_per_pixel == 4 ? t[3 * kByteColors + in[3]] : 0);
      } else {
        color = Translate(job.translation, value);
      }
      *out++ = static_cast<uint8_t>(color);
      *out++ = static_cast<uint8_t>(color >> 8);
      *out++ = static_cast<uint8_t>(color >> 16);
    }
    std::memset(out, 0, job.converted_stride - 3 * job.region_width);
  }
}

// Writes one band: destination rows [done, done + count).
bool WriteBand(const BitmapJob& job, uint32_t done, uint32_t count) {
  Pdev* pdev = job.pdev;
  const uint32_t first = job.flipped ? job.row_count - done - count : done;
  const uint8_t* data;
  uint64_t stride;
  uint32_t bpp, bitmap_width, region_offset, first_pixel, region_bytes;
  if (job.converted != nullptr) {
    ConvertRows(job, first, count);
    data = job.converted;
    stride = job.converted_stride;
    bpp = 24;
    bitmap_width = job.region_width;
    region_offset = 0;
    first_pixel = 0;
    region_bytes = 3 * job.region_width;
  } else {
    data = job.rows + first * job.stride;
    stride = job.stride;
    bpp = job.bpp;
    bitmap_width = job.bitmap_width;
    if (bpp >= 8) {
      region_offset = job.region_left * (bpp / 8);
      first_pixel = 0;
      region_bytes = job.region_width * (bpp / 8);
    } else {
      const uint32_t per_byte = 8 / bpp;
      region_offset = job.region_left / per_byte;
      first_pixel = job.region_left % per_byte;
      region_bytes = ((first_pixel + job.region_width) * bpp + 7) / 8;
    }
  }
  const uint64_t band_bytes = uint64_t{count} * stride;
  if (band_bytes > 0xFFFFFFFF || stride > 0xFFFFFFFF) return false;

  const int64_t top = job.banded ? job.dest_top + done : job.dest_top;
  const int64_t height = job.banded ? count : job.dest_height;
  uint32_t flags = journal::kBandAttached;
  if (job.form == RowForm::kAsIsBgr) flags |= journal::kBandBgr;
  if (job.flipped) flags |= journal::kBandBottomUp;
  if (job.mirrored) flags |= journal::kBandMirrored;
  const ULONG* palette = job.palette;
  const uint32_t entries = job.palette_entries;
  if (job.bpp == 1 && entries >= 2 && IsGrey(palette[0]) && IsGrey(palette[1])) {
    flags |= journal::kBandGreyPalette;
  }

  // The band's rows, packed when that makes them smaller.
  const uint8_t* attached = data;
  uint32_t attached_size = static_cast<uint32_t>(band_bytes);
  bool compressed = false;
  if (pdev->writer.compress != nullptr) {
    const bandcodec::BandDescription band = {count, static_cast<uint32_t>(stride), data};
    bandcodec::ControlBlock control = {};
    control.size = bandcodec::kControlBlockSize;
    control.band_size = attached_size;
    if (pdev->writer.compress(&band, &control) != 0) {
      const uint64_t need = uint64_t{control.output_capacity} + control.work_row_size +
                            control.further_data_size;
      if (need <= 0xFFFFFFFF && GetScratch(pdev, static_cast<uint32_t>(need)) != 0) {
        uint8_t* scratch = pdev->scratch.data;
        control.work_row = scratch;
        control.further_data = scratch + control.work_row_size;
        control.output = control.further_data + control.further_data_size;
        const uint32_t packed = pdev->writer.compress(&band, &control);
        if (packed != 0 && packed < attached_size) {
          attached = control.output;
          attached_size = packed;
          compressed = true;
        }
      }
    }
  }

  uint8_t* h = pdev->work.band_extra;
  std::memset(h, 0, journal::kBandHeaderSize);
  bytes::Store16(h + journal::kBandSize, journal::kBandHeaderSize);
  bytes::Store16(h + journal::kBandKind, journal::kBandHeaderKind);
  bytes::Store32(h + journal::kBandFlags, flags);
  bytes::Store32(h + journal::kBandDestLeft, static_cast<uint32_t>(job.dest_left));
  bytes::Store32(h + journal::kBandDestTop, static_cast<uint32_t>(top));
  bytes::Store32(h + journal::kBandDestWidth, static_cast<uint32_t>(job.dest_width));
  bytes::Store32(h + journal::kBandDestHeight, static_cast<uint32_t>(height));
  bytes::Store32(h + journal::kBandFirstPixel, first_pixel);
  bytes::Store32(h + journal::kBandSourceWidth, job.region_width);
  bytes::Store32(h + journal::kBandSourceRows, count);
  bytes::Store32(h + journal::kBandRop, job.rop3 << 16);
  bytes::Store32(h + journal::kBandRegionBytes, region_bytes);
  bytes::Store32(h + journal::kBandDataBytes, static_cast<uint32_t>(band_bytes));
  bytes::Store32(h + journal::kBandRegionOffset, region_offset);
  uint8_t* bitmap = h + journal::kBandBitmap;
  bytes::Store32(bitmap + journal::kBitmapWidth, bitmap_width);
  bytes::Store32(bitmap + journal::kBitmapHeight, count);
  bytes::Store32(bitmap + journal::kBitmapRowBytes, static_cast<uint32_t>(stride));
  bytes::Store16(bitmap + journal::kBitmapPlanes, 1);
  bytes::Store16(bitmap + journal::kBitmapBitsPerPixel, static_cast<uint16_t>(bpp));
  bytes::Store32(h + journal::kBandPaletteEntries, entries);
  bytes::Store32(h + journal::kBandCompressed, compressed ? 1 : 0);
  bytes::Store32(h + journal::kBandCompressedSize, compressed ? attached_size : 0);
  bytes::Store16(h + journal::kBandPaletteBytes, static_cast<uint16_t>(4 * entries));
  bytes::Store16(h + journal::kBandPaletteOffset, journal::kBandHeaderSize);
  bytes::Store16(h + journal::kBandFurtherBytes, 0);
  bytes::Store16(h + journal::kBandFurtherOffset,
                 static_cast<uint16_t>(journal::kBandHeaderSize + 4 * entries));
  for (uint32_t i = 0; i < entries; ++i) {
    bytes::Store32(h + journal::kBandHeaderSize + 4 * i, palette[i]);
  }

  const Point corners[2] = {
      {static_cast<int32_t>(job.dest_left), static_cast<int32_t>(top)},
      {static_cast<int32_t>(job.dest_left + job.dest_width - 1),
       static_cast<int32_t>(top + height - 1)}};
  // Packed rows and converted rows lie in the driver's own buffers; only the
  // caller's bitmap rows are copied before they go to the engine.
  if (compressed || job.converted != nullptr) {
    journal::SetOwnedAttachedData(&pdev->writer, attached, attached_size);
  } else {
    journal::SetAttachedData(&pdev->writer, attached, attached_size);
  }
  journal::DrawOperation op;
  op.op = journal::IMFOP_BITMAP;
  op.fore = job.color;
  op.back = 0;
  op.points = corners;
  op.point_count = 2;
  op.extra = h;
  op.extra_size = journal::kBandHeaderSize + 4 * entries;
  return Draw(pdev, op);
}

bool IsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

BOOL CdStretchBlt(Pdev* pdev, SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip,
                  XLATEOBJ* translation, const RECTL* destination_rect, const RECTL* source_rect,
                  BRUSHOBJ* brush, ROP4 rop) {
  if (source == nullptr || destination == nullptr || destination_rect == nullptr ||
      source_rect == nullptr || source->iType != STYPE_BITMAP ||
      destination->iType != STYPE_DEVICE) {
    return FALSE;
  }
  const uint32_t bpp = BitsPerPixel(source->iBitmapFormat);
  if (bpp == 0 || source->pvScan0 == nullptr) return FALSE;
  const LONG cx = source->sizlBitmap.cx, cy = source->sizlBitmap.cy;
  const LONG delta = source->lDelta;
  const uint64_t stride =
      delta < 0 ? 0 - static_cast<uint64_t>(int64_t{delta}) : static_cast<uint64_t>(delta);
  if (cx <= 0 || cy <= 0) return TRUE;
  if (stride < (uint64_t{bpp} * static_cast<uint32_t>(cx) + 7) / 8) return FALSE;

  // Destination and source normalised; a rectangle given reversed mirrors
  // the image along that axis.
  Span dx = Normalise(destination_rect->left, destination_rect->right);
  Span dy = Normalise(destination_rect->top, destination_rect->bottom);
  Span sx = Normalise(source_rect->left, source_rect->right);
  Span sy = Normalise(source_rect->top, source_rect->bottom);
  const bool mirrored = dx.reversed != sx.reversed;
  const bool upside_down = dy.reversed != sy.reversed;
  if (dx.size == 0 || dy.size == 0 || sx.size == 0 || sy.size == 0) return TRUE;
  // Only pixels of the source bitmap are read: the source rectangle is cut
  // to it on all four sides, and the destination with it.
  if (!CutToSource(&sx, &dx, mirrored, cx) || !CutToSource(&sy, &dy, upside_down, cy)) {
    return TRUE;
  }
  if (!IsInt32(dx.start) || !IsInt32(dy.start) || !IsInt32(dx.start + dx.size) ||
      !IsInt32(dy.start + dy.size)) {
    return FALSE;
  }

  CdClip(pdev, clip);

  BitmapJob job = {};
  job.pdev = pdev;
  job.stride = stride;
  job.row_count = static_cast<uint32_t>(sy.size);
  job.bpp = bpp;
  job.bitmap_width = static_cast<uint32_t>(cx);
  job.translation = translation;
  job.region_left = static_cast<uint32_t>(sx.start);
  job.region_width = static_cast<uint32_t>(sx.size);
  job.mirrored = mirrored;
  // The lowest-addressed row of the region: its top row in a top-down
  // bitmap, its bottom row in a bottom-up one.
  const auto* scan0 = static_cast<const uint8_t*>(source->pvScan0);
  const int64_t lowest_row = delta >= 0 ? sy.start : sy.start + sy.size - 1;
  job.rows = scan0 + static_cast<intptr_t>(lowest_row * delta);
  job.flipped = (delta < 0) != upside_down;
  job.dest_left = dx.start;
  job.dest_top = dy.start;
  job.dest_width = dx.size;
  job.dest_height = dy.size;
  job.banded = dy.size == sy.size;
  job.rop3 = rop & 0xFF;
  job.color = brush != nullptr ? brush->iSolidColor : 0;
  job.form = bpp > 8 ? HighColorForm(bpp, translation) : RowForm::kAsIs;
  if (bpp <= 8 && translation != nullptr && (translation->flXlate & XO_TABLE)) {
    job.palette = translation->pulXlate != nullptr ? translation->pulXlate
                                                   : XLATEOBJ_piVector(translation);
    const uint32_t most = 1u << bpp;
    const uint32_t entries = translation->cEntries != 0 ? translation->cEntries : most;
    job.palette_entries = job.palette == nullptr ? 0 : entries < most ? entries : most;
  }

  const uint32_t band_rows = job.banded && job.row_count > journal::kBandMaxRows
                                 ? journal::kBandMaxRows
                                 : job.row_count;
  if (job.form == RowForm::kConvert) {
    job.converted_stride = (uint64_t{job.region_width} * 3 + 3) / 4 * 4;
    const uint64_t size = job.converted_stride * band_rows;
    if (size > 0xFFFFFFFF) return FALSE;
    job.converted = static_cast<uint8_t*>(kDriverMemory.Allocate(static_cast<uint32_t>(size)));
    if (job.converted == nullptr) return FALSE;
    // Without room for the table the pixels are translated one by one.
    if (bpp == 16 && uint64_t{job.region_width} * job.row_count > kColors16) {
      auto* table = static_cast<ULONG*>(kDriverMemory.Allocate(kColors16 * sizeof(ULONG)));
      for (uint32_t v = 0; table != nullptr && v < kColors16; ++v) {
        table[v] = Translate(translation, v);
      }
      job.colors16 = table;
    }
    const uint32_t bytes_per_pixel = bpp / 8;
    if (bpp >= 24 &&
        uint64_t{job.region_width} * job.row_count > uint64_t{bytes_per_pixel} * kByteColors) {
      job.byte_colors = ByteColorTables(translation, bytes_per_pixel);
    }
  }
  bool ok = true;
  for (uint32_t done = 0; ok && done < job.row_count; done += band_rows) {
    const uint32_t count = job.row_count - done < band_rows ? job.row_count - done : band_rows;
    ok = WriteBand(job, done, count);
  }
  kDriverMemory.Release(job.converted);
  kDriverMemory.Release(const_cast<ULONG*>(job.colors16));
  kDriverMemory.Release(const_cast<ULONG*>(job.byte_colors));
  return ok;
}

}  // namespace driver

using namespace driver;

BOOL APIENTRY DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ*, CLIPOBJ* clip,
                        XLATEOBJ* translation, RECTL* target_rect, POINTL* source_point, POINTL*,
                        BRUSHOBJ* brush, POINTL*, ROP4 rop) {
  Pdev* pdev = DrawingPdev(target);
  if (pdev == nullptr || target_rect == nullptr) return FALSE;
  if (source != nullptr) {
    if (source_point == nullptr) return FALSE;
    const RECTL source_rect = {
        source_point->x, source_point->y,
        Clamp32(int64_t{source_point->x} + target_rect->right - target_rect->left),
        Clamp32(int64_t{source_point->y} + target_rect->bottom - target_rect->top)};
    return CdStretchBlt(pdev, target, source, clip, translation, target_rect, &source_rect, brush,
                        rop);
  }
  uint32_t fore = Mix(rop & 0xFF);
  const uint32_t back = Mix((rop >> 8) & 0xFF);
  const RECTL& t = *target_rect;
  if (t.right <= t.left || t.bottom <= t.top) return TRUE;
  const Point corners[2] = {{t.left, t.top}, {t.right - 1, t.bottom - 1}};
  const BrushUse use = UseBrush(brush);
  if (use.unrealizable) fore = journal::kMixNop;

  journal::DrawOperation rect;
  rect.op = journal::IMFOP_RECT;
  rect.points = corners;
  rect.point_count = 2;
  if (use.realized != nullptr && use.realized->hatch <= kLastHatchStyle) {
    if (fore == journal::kMixNop && back == journal::kMixNop) return TRUE;
    CdClip(pdev, clip);
    uint32_t background = use.solid, hatch = 0;
    BrushColorPair(use.realized, &background, &hatch);
    if (back != journal::kMixNop) {
      rect.fore = background;
      rect.back = use.solid;
      rect.flags = back << journal::kDrawMixShift;
      if (!Draw(pdev, rect)) return FALSE;
    }
    if (fore == journal::kMixNop) return TRUE;
    // The hatch clip is the rectangle as the engine gives it, right and
    // bottom exclusive, like every rectangle that becomes a clip.
    const Point clip_corners[2] = {{t.left, t.top}, {t.right, t.bottom}};
    if (!PushClip(pdev, journal::IMFOP_RECT, clip_corners, 2, 0)) return FALSE;
    const RECTL bounds = {t.left, t.top, t.right - 1, t.bottom - 1};
    const bool lines = WriteHatch(pdev, use.realized->hatch, hatch,
                                  fore << journal::kDrawMixShift, bounds);
    return PopClip(pdev) && lines;
  }
  if (fore == journal::kMixNop) return TRUE;
  CdClip(pdev, clip);
  uint32_t flags = fore << journal::kDrawMixShift;
  if (!PaintWithBrush(pdev, use, &rect, &flags)) return FALSE;
  rect.flags = flags;
  return Draw(pdev, rect);
}

BOOL APIENTRY DrvCopyBits(SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip,
                          XLATEOBJ* translation, RECTL* destination_rect, POINTL* source_point) {
  if (destination != nullptr && destination->iType == STYPE_DEVICE &&
      FromSurface(destination) != nullptr) {
    return DrvBitBlt(destination, source, nullptr, clip, translation, destination_rect,
                     source_point, nullptr, nullptr, nullptr, 0xAACC);
  }
  // The engine reads back from the device surface, which holds no pixels:
  // the copy comes out white.
  return EngBitBlt(destination, nullptr, nullptr, clip, nullptr, destination_rect, nullptr, nullptr,
                   nullptr, nullptr, 0xFFFF);
}

BOOL APIENTRY DrvStretchBlt(SURFOBJ* destination, SURFOBJ* source, SURFOBJ*, CLIPOBJ* clip,
                            XLATEOBJ* translation, COLORADJUSTMENT*, POINTL*,
                            RECTL* destination_rect, RECTL* source_rect, POINTL*, ULONG) {
  Pdev* pdev = DrawingPdev(destination);
  if (pdev == nullptr) return FALSE;
  return CdStretchBlt(pdev, destination, source, clip, translation, destination_rect, source_rect,
                      nullptr, 0xAACC);
}
