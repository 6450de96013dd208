// Brushes: realization for the engine and IMFR_BRUSH records.
#include <cstring>

#include "byteorder.h"
#include "drawing.h"

namespace driver {
namespace {

// Bits per pixel by engine bitmap format (BMF_1BPP ... BMF_8RLE); the
// run-length formats are not read.
constexpr uint8_t kFormatBits[] = {0, 1, 4, 8, 16, 24, 32, 0, 0};

// Patterns larger than this are not realized: a brush is a small tile.
constexpr uint64_t kMaxPatternBytes = 16u << 20;
// A translation table beyond 256 colours belongs to no pattern format.
constexpr uint32_t kMaxBrushColors = 256;

}  // namespace

// Indexes the format table and yields 0 for formats past its end and for the run-length entries;
// callers treat 0 as a format they cannot read. For example, format 3 gives 8.
uint32_t BitsPerPixel(ULONG format) {
  return format < sizeof kFormatBits ? kFormatBits[format] : 0;
}

// A null brush yields solid colour 0 with no realization. Any iSolidColor other than 0xFFFFFFFF is
// used directly. Otherwise the realization is fetched, and a null result is recorded as
// unrealizable.
BrushUse UseBrush(BRUSHOBJ* brush) {
  BrushUse use = {0, nullptr, false};
  if (brush == nullptr) return use;
  use.solid = brush->iSolidColor;
  if (use.solid != 0xFFFFFFFF) return use;
  use.realized = static_cast<const RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
  use.unrealizable = use.realized == nullptr;
  return use;
}

// The record id is brush_ids + 1 but is stored back only after the record is written, so a failed
// write uses up no id. The function then returns 0, which PaintWithBrush reports as failure.
uint32_t WriteBrush(Pdev* pdev, const RealizedBrush* brush, uint32_t* flags) {
  journal::JournalWriter* writer = &pdev->writer;
  uint8_t header[journal::kBitmapStructSize] = {};
  bytes::Store32(header + journal::kBitmapWidth, brush->width);
  bytes::Store32(header + journal::kBitmapHeight, brush->height);
  bytes::Store32(header + journal::kBitmapRowBytes, brush->row_bytes);
  bytes::Store16(header + journal::kBitmapPlanes, brush->planes);
  bytes::Store16(header + journal::kBitmapBitsPerPixel, brush->bits_per_pixel);
  const void* params[2] = {header, PatternBits(brush)};
  // The bits length is height times row_bytes, the padded rows that DrvRealizeBrush copied just
  // after the RealizedBrush header.
  const uint32_t lengths[2] = {journal::kBitmapStructSize, brush->height * brush->row_bytes};
  const uint32_t id = writer->brush_ids + 1;
  if (!journal::WriteRecord(writer, journal::IMFR_BRUSH, id, 2, params, lengths)) return 0;
  writer->brush_ids = id;
  if (brush->planes > 1 || brush->bits_per_pixel > 1) writer->page_color = true;
  *flags |= journal::kDrawFlagPatternBrush;
  return id;
}

void BrushColorPair(const RealizedBrush* brush, uint32_t* first, uint32_t* second) {
  // Fewer than two translated colours leaves *first and *second as the caller set them.
  if (brush->color_count < 2) return;
  *first = BrushColors(brush)[0];
  *second = BrushColors(brush)[1];
}

// Both colours start as the solid value, which is 0xFFFFFFFF for a pattern brush. They are then
// replaced by the first two table colours when there are at least two. Without a realization the
// call succeeds with no brush record.
bool PaintWithBrush(Pdev* pdev, const BrushUse& use, journal::DrawOperation* draw,
                    uint32_t* flags) {
  draw->fore = draw->back = use.solid;
  if (use.realized == nullptr) return true;
  BrushColorPair(use.realized, &draw->fore, &draw->back);
  draw->brush = WriteBrush(pdev, use.realized, flags);
  return draw->brush != 0;
}

}  // namespace driver

using namespace driver;

// The realization is one block: the RealizedBrush header, then height × row_bytes pattern bits,
// then color_count 4-byte colours at color_offset. A hatch style up to kLastHatchStyle copies no
// bits, since width and height stay 0.
BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ*,
                              XLATEOBJ* translation, ULONG hatch) {
  if (brush == nullptr || FromSurface(target) == nullptr) return FALSE;
  RealizedBrush r = {};
  r.planes = 1;
  r.hatch = hatch;
  uint64_t bits_size = 0;
  if (hatch > kLastHatchStyle) {
    if (pattern == nullptr || pattern->pvScan0 == nullptr) return FALSE;
    const uint32_t bpp = BitsPerPixel(pattern->iBitmapFormat);
    const LONG cx = pattern->sizlBitmap.cx, cy = pattern->sizlBitmap.cy;
    if (bpp == 0 || cx <= 0 || cy <= 0) return FALSE;
    // Rows are padded to 4-byte multiples. For example, 1 bpp and 8 pixels wide gives row_bytes
    // (8+31)/32*4 = 4 and used_bytes (8+7)/8 = 1.
    const uint64_t row_bytes = (uint64_t{bpp} * static_cast<uint32_t>(cx) + 31) / 32 * 4;
    const uint64_t used_bytes = (uint64_t{bpp} * static_cast<uint32_t>(cx) + 7) / 8;
    const LONG delta = pattern->lDelta;
    // The magnitude is taken in 64 bits, so the most negative LONG does not overflow.
    const uint64_t stride = delta < 0 ? 0 - static_cast<uint64_t>(int64_t{delta})
                                      : static_cast<uint64_t>(delta);
    bits_size = row_bytes * static_cast<uint32_t>(cy);
    // Each source row must hold at least the bytes copied from it.
    if (bits_size > kMaxPatternBytes || stride < used_bytes) return FALSE;
    r.width = static_cast<uint32_t>(cx);
    r.height = static_cast<uint32_t>(cy);
    r.row_bytes = static_cast<uint32_t>(row_bytes);
    r.bits_per_pixel = static_cast<uint16_t>(bpp);
    r.pattern_flags = pattern->fjBitmap;
  }
  const ULONG* table = nullptr;
  if (translation != nullptr && (translation->flXlate & XO_TABLE)) {
    table = translation->pulXlate != nullptr ? translation->pulXlate
                                             : XLATEOBJ_piVector(translation);
    r.color_count = table != nullptr ? translation->cEntries : 0;
    // The table is capped at 256 entries.
    if (r.color_count > kMaxBrushColors) r.color_count = kMaxBrushColors;
  }
  // For an 8×8 1 bpp pattern, the bits take 4 × 8 = 32 bytes, so the colours start 32 bytes after
  // the header.
  r.color_offset = static_cast<uint32_t>(sizeof r + bits_size);
  const uint32_t size = r.color_offset + 4 * r.color_count;
  auto* realized = static_cast<uint8_t*>(BRUSHOBJ_pvAllocRbrush(brush, size));
  if (realized == nullptr) return FALSE;

  std::memcpy(realized, &r, sizeof r);
  // Rows top first: the scan line at pvScan0 is the top one whichever way
  // the pattern lies in memory.
  uint8_t* rows = realized + sizeof r;
  // Only the used bytes are read from each source row. The padding up to row_bytes is zeroed, so
  // the journal gets deterministic bytes.
  const uint32_t used = (r.bits_per_pixel * r.width + 7) / 8;
  for (uint32_t y = 0; y < r.height; ++y) {
    const auto* source =
        static_cast<const uint8_t*>(pattern->pvScan0) + static_cast<intptr_t>(y) * pattern->lDelta;
    uint8_t* row = rows + y * r.row_bytes;
    std::memcpy(row, source, used);
    std::memset(row + used, 0, r.row_bytes - used);
  }
  if (r.color_count != 0) std::memcpy(realized + r.color_offset, table, 4 * r.color_count);
  brush->pvRbrush = realized;
  return TRUE;
}
