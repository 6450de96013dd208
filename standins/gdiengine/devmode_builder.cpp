/*
 * Builds a devmode as one byte buffer: the public part, then the private part, then the
 * information block, sized public_size + private_size + info_size and zero-filled. BuildDevmode
 * writes the public fields, then the private version, model name, flags and length word, and hands
 * the block's values to WriteInfoBlock for the tail. Landscape returns a copy of the options with
 * orientation 2 and each width/height pair and the two offsets swapped, so the result is fed
 * straight to BuildDevmode.
 */
#include "devmode_builder.h"

#include <utility>

#include "byteorder.h"
#include "devmode_layout.h"
#include "info_block.h"

namespace gdiengine {

namespace layout = devmode_layout;

std::vector<uint8_t> BuildDevmode(const DevmodeOptions& o) {
  const uint32_t public_size = layout::kPublicSize;
  std::vector<uint8_t> d(public_size + o.private_size + o.info_size);
  uint8_t* p = d.data();
  // At most 31 UTF-16 units are copied. The buffer starts zeroed, so the name stays terminated.
  for (size_t i = 0; i < o.device_name.size() && i < 31; ++i) {
    bytes::Store16(p + layout::kDeviceName + 2 * i, static_cast<uint16_t>(o.device_name[i]));
  }
  bytes::Store16(p + layout::kSpecVersion, 0x0401);
  bytes::Store16(p + layout::kDriverVersion, 0x0300);
  bytes::Store16(p + layout::kSize, static_cast<uint16_t>(public_size));
  // The driver-extra count covers the private part and the information block together.
  bytes::Store16(p + layout::kDriverExtra, static_cast<uint16_t>(o.private_size + o.info_size));
  bytes::Store32(p + layout::kFields, 0x00000101);  // DM_ORIENTATION | DM_COPIES
  bytes::Store16(p + layout::kOrientation, o.orientation);
  bytes::Store16(p + layout::kCopies, o.copies);

  uint8_t* priv = p + public_size;
  bytes::Store32(priv + layout::kPrivVersion, 0x0300);
  const char model[] = "tintora 7110DN";
  // i + 1 < sizeof model copies the 14 characters without the terminator; the zeroed buffer
  // supplies it.
  for (size_t i = 0; i + 1 < sizeof model; ++i) priv[layout::kPrivModelName + i] = model[i];
  bytes::Store32(priv + layout::kPrivDriverFlags, o.driver_flags);
  // The length word is written only when the private part is big enough to hold it.
  if (layout::kPrivLength + 4 <= o.private_size) {
    bytes::Store32(priv + layout::kPrivLength, o.private_size);
  }

  ddminfo::InfoValues v;
  v.version = o.info_version;
  v.caps_a = o.caps_a;
  v.caps_b = o.caps_b;
  v.caps_c = o.caps_c;
  v.caps_d = o.caps_d;
  v.trace_flags = o.trace_flags;
  v.os_major = o.os_major;
  v.os_minor = o.os_minor;
  v.glyph_threshold = o.glyph_threshold;
  v.page_width_mm = o.page_width_mm;
  v.page_height_mm = o.page_height_mm;
  v.printable_width = o.width;
  v.printable_height = o.height;
  v.phys_width = o.phys_width;
  v.phys_height = o.phys_height;
  v.offset_x = o.offset_x;
  v.offset_y = o.offset_y;
  v.dpi_x = v.dpi_y = v.aspect_x = v.aspect_y = o.dpi;
  // Integer arithmetic: at 600 dpi, 600 × 1414 / 1000 = 848.
  v.aspect_xy = o.dpi * 1414 / 1000;
  v.process_id = o.process_id;
  v.option_flags = o.option_flags;
  ddminfo::WriteInfoBlock(v, priv + o.private_size, o.info_size);
  return d;
}

DevmodeOptions Landscape(DevmodeOptions o) {
  o.orientation = 2;
  std::swap(o.page_width_mm, o.page_height_mm);
  std::swap(o.phys_width, o.phys_height);
  std::swap(o.offset_x, o.offset_y);
  std::swap(o.width, o.height);
  return o;
}

}  // namespace gdiengine
