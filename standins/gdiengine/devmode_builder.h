// Devmodes as the device-module core hands them to the graphics driver: the
// public part, the private part with its length word, and the device-module
// information block behind it, in this build's layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gdiengine {

struct DevmodeOptions {
  std::wstring device_name = L"tintora 7110DN";
  uint16_t copies = 1;
  uint16_t orientation = 1;  // 1 portrait, 2 landscape
  uint32_t driver_flags = 0;  // fsCdBitFlags
  uint32_t private_size = 0x400;
  uint32_t info_size = 0x200;
  uint32_t info_version = 0x500;
  // Capability words A to D: a colour device by default.
  uint32_t caps_a = 8, caps_b = 2, caps_c = 1, caps_d = 0;
  uint32_t trace_flags = 3;
  uint32_t os_major = 10, os_minor = 0;
  uint32_t glyph_threshold = 0;
  uint32_t dpi = 600;
  // A4 at 600 dpi: page 4960 x 7014 pixels, printable area inside 100-pixel margins.
  uint32_t page_width_mm = 210, page_height_mm = 297;
  uint32_t phys_width = 4960, phys_height = 7014;
  uint32_t offset_x = 100, offset_y = 100;
  uint32_t width = 4760, height = 6814;
  uint32_t process_id = 0x1234;
  uint32_t option_flags = 0;
};

std::vector<uint8_t> BuildDevmode(const DevmodeOptions& options);

// The same device turned to landscape: sizes and offsets swapped.
DevmodeOptions Landscape(DevmodeOptions options);

}  // namespace gdiengine
