// The device-module information block that the device-module core appends
// behind a devmode's private part and the graphics driver reads when it
// enables a PDEV (offsets in devmode_layout.h). One writer for the core
// stand-in and the graphics engine stand-in's devmode builder.
#pragma once

#include <cstdint>

namespace ddminfo {

// Bytes the core stand-in appends: every word the driver reads fits.
inline constexpr uint32_t kBlockSize = 0x200;

struct InfoValues {
  uint32_t version = 0x500;
  uint32_t caps_a = 8, caps_b = 2, caps_c = 1, caps_d = 0;  // a colour device
  uint32_t trace_flags = 3;
  uint32_t os_major = 10, os_minor = 0;
  uint32_t glyph_threshold = 0;
  uint32_t page_width_mm = 0, page_height_mm = 0;
  uint32_t printable_width = 0, printable_height = 0;  // pixels
  uint32_t phys_width = 0, phys_height = 0;            // pixels
  uint32_t offset_x = 0, offset_y = 0;                 // pixels
  uint32_t dpi_x = 600, dpi_y = 600;
  uint32_t aspect_x = 600, aspect_y = 600, aspect_xy = 848;
  uint32_t process_id = 0;
  uint32_t option_flags = 0;
};

// Writes the block into `size` bytes at `block` (zeroed first): every word
// that fits, and `size` as the block's length word.
void WriteInfoBlock(const InfoValues& values, uint8_t* block, uint32_t size);

// Capability words for a colour or a monochrome page: colour pages get 24
// bits per pixel from the driver, monochrome ones 8.
void SetColour(InfoValues* values, bool colour);

// Page geometry for a paper of width x length tenths of a millimetre with
// margins (left, top, right, bottom, tenths of a millimetre) at a
// resolution; landscape turns the page and its margins.
struct PaperGeometry {
  int32_t width = 0, length = 0;
  int32_t margins[4] = {};
};
void SetPage(InfoValues* values, const PaperGeometry& paper, bool landscape, uint32_t dpi_x,
             uint32_t dpi_y);

}  // namespace ddminfo
