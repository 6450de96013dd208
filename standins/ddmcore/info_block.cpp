/*
 * Lays printer capability and page values into a zero-filled block of 32-bit words, at the offsets
 * from devmode_layout.h. SetColour and SetPage only fill fields of an InfoValues, so they must run
 * before WriteInfoBlock for their words to reach the block.
 */
#include "info_block.h"

#include <cstring>
#include <utility>

#include "byteorder.h"
#include "devmode_layout.h"

namespace ddminfo {

namespace layout = devmode_layout;

void WriteInfoBlock(const InfoValues& v, uint8_t* block, uint32_t size) {
  std::memset(block, 0, size);
  const std::pair<uint32_t, uint32_t> words[] = {
      {layout::kInfoVersion, v.version},
      {layout::kInfoLength, size},
      {layout::kInfoCapsA, v.caps_a},
      {layout::kInfoCapsB, v.caps_b},
      {layout::kInfoCapsC, v.caps_c},
      {layout::kInfoCapsD, v.caps_d},
      {layout::kInfoTraceFlags, v.trace_flags},
      {layout::kInfoOsMajor, v.os_major},
      {layout::kInfoOsMinor, v.os_minor},
      {layout::kInfoGlyphThreshold, v.glyph_threshold},
      {layout::kInfoPageWidthMm, v.page_width_mm},
      {layout::kInfoPageHeightMm, v.page_height_mm},
      {layout::kInfoPrintableWidth, v.printable_width},
      {layout::kInfoPrintableHeight, v.printable_height},
      {layout::kInfoPhysWidth, v.phys_width},
      {layout::kInfoPhysHeight, v.phys_height},
      {layout::kInfoPhysOffsetX, v.offset_x},
      {layout::kInfoPhysOffsetY, v.offset_y},
      {layout::kInfoDpiX, v.dpi_x},
      {layout::kInfoDpiY, v.dpi_y},
      {layout::kInfoAspectX, v.aspect_x},
      {layout::kInfoAspectY, v.aspect_y},
      {layout::kInfoAspectXY, v.aspect_xy},
      {layout::kInfoProcessId, v.process_id},
      {layout::kInfoOptionFlags, v.option_flags},
  };
  // A word whose four bytes would pass `size` is skipped rather than cut short, so a small block
  // holds only the words that fit and the rest stay zero from the memset.
  for (const auto& [offset, value] : words) {
    if (offset + 4 <= size) bytes::Store32(block + offset, value);
  }
}

void SetColour(InfoValues* v, bool colour) {
  v->caps_a = 8;
  v->caps_b = colour ? 2 : 1;
  v->caps_c = colour ? 1 : 0;
  v->caps_d = 0;
}

namespace {
// Tenths of a millimetre to pixels, rounded down (254 tenths per inch).
uint32_t Pixels(int64_t tenths, uint32_t dpi) { return static_cast<uint32_t>(tenths * dpi / 254); }
}  // namespace

void SetPage(InfoValues* v, const PaperGeometry& paper, bool landscape, uint32_t dpi_x,
             uint32_t dpi_y) {
  int32_t width = paper.width, length = paper.length;
  int32_t left = paper.margins[0], top = paper.margins[1], right = paper.margins[2],
          bottom = paper.margins[3];
  // Example: margins (left 1, top 2, right 3, bottom 4) become (left 2, top 3, right 4, bottom 1).
  if (landscape) {
    // Turned a quarter counter-clockwise: the old right margin is the new top.
    std::swap(width, length);
    const int32_t old_left = left;
    left = top;
    top = right;
    right = bottom;
    bottom = old_left;
  }
  v->dpi_x = dpi_x;
  v->dpi_y = dpi_y;
  v->aspect_x = dpi_x;
  v->aspect_y = dpi_y;
  // The diagonal of one pixel step: sqrt(x^2 + y^2), by integer Newton steps.
  const uint64_t square = static_cast<uint64_t>(dpi_x) * dpi_x + static_cast<uint64_t>(dpi_y) * dpi_y;
  // Starting at the square and stopping once a step no longer shrinks gives the floor of the root:
  // 600 and 600 give 720000, and the loop ends at 848. A zero square stops at once, before any
  // division.
  uint64_t root = square;
  for (uint64_t next = (root + 1) / 2; next < root; next = (root + square / root) / 2) root = next;
  v->aspect_xy = static_cast<uint32_t>(root);
  v->page_width_mm = static_cast<uint32_t>(width / 10);
  v->page_height_mm = static_cast<uint32_t>(length / 10);
  // Pixels multiplies in 64 bits and then divides by 254: 2100 tenths at 600 dpi is 1260000 / 254,
  // rounded down to 4960.
  v->phys_width = Pixels(width, dpi_x);
  v->phys_height = Pixels(length, dpi_y);
  v->offset_x = Pixels(left, dpi_x);
  v->offset_y = Pixels(top, dpi_y);
  v->printable_width = Pixels(width - left - right, dpi_x);
  v->printable_height = Pixels(length - top - bottom, dpi_y);
}

}  // namespace ddminfo
