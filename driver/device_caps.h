// What the driver tells the engine about the device, from the devmode's
// driver flags and the device-module information block behind it.
#pragma once

#include <cstdint>

#include "ddi.h"

namespace driver {

struct DeviceSettings {
  uint32_t driver_flags;
  uint32_t bits_per_pixel;
  uint32_t colors;
  uint32_t text_color_mode;  // bit 0 caps C set, bit 1 caps A >= 8, bit 2 white text threshold
  uint32_t trace_flags;
  bool legacy_os;            // Windows 5.0 or older
  uint32_t glyph_threshold;  // pixels
  uint32_t page_width_mm, page_height_mm;
  uint32_t width, height;    // printable area in pixels: the surface
  uint32_t phys_width, phys_height;
  uint32_t phys_offset_x, phys_offset_y;
  uint32_t dpi_x, dpi_y;
  uint32_t aspect_x, aspect_y, aspect_xy;
  uint32_t process_id;
  uint32_t option_flags;
};

// `info` holds at least devmode_layout::kInfoReadSize bytes.
DeviceSettings ReadDeviceSettings(uint32_t driver_flags, const uint8_t* info);

// Copy out at most the NT 4.0 structure sizes and at most `size` bytes.
void FillGdiInfo(const DeviceSettings& settings, ULONG size, ULONG* out);
void FillDevInfo(const DeviceSettings& settings, HPALETTE palette, ULONG size, DEVINFO* out);

}  // namespace driver
