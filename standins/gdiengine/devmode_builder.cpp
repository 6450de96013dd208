#include "devmode_builder.h"

#include <utility>

#include "byteorder.h"
#include "devmode_layout.h"

namespace gdiengine {

namespace layout = devmode_layout;

std::vector<uint8_t> BuildDevmode(const DevmodeOptions& o) {
  const uint32_t public_size = layout::kPublicSize;
  std::vector<uint8_t> d(public_size + o.private_size + o.info_size);
  uint8_t* p = d.data();
  for (size_t i = 0; i < o.device_name.size() && i < 31; ++i) {
    bytes::Store16(p + layout::kDeviceName + 2 * i, static_cast<uint16_t>(o.device_name[i]));
  }
  bytes::Store16(p + layout::kSpecVersion, 0x0401);
  bytes::Store16(p + layout::kDriverVersion, 0x0300);
  bytes::Store16(p + layout::kSize, static_cast<uint16_t>(public_size));
  bytes::Store16(p + layout::kDriverExtra, static_cast<uint16_t>(o.private_size + o.info_size));
  bytes::Store32(p + layout::kFields, 0x00000101);  // DM_ORIENTATION | DM_COPIES
  bytes::Store16(p + layout::kOrientation, o.orientation);
  bytes::Store16(p + layout::kCopies, o.copies);

  uint8_t* priv = p + public_size;
  bytes::Store32(priv + layout::kPrivVersion, 0x0300);
  const char model[] = "tintora 7110DN";
  for (size_t i = 0; i + 1 < sizeof model; ++i) priv[layout::kPrivModelName + i] = model[i];
  bytes::Store32(priv + layout::kPrivDriverFlags, o.driver_flags);
  if (layout::kPrivLength + 4 <= o.private_size) {
    bytes::Store32(priv + layout::kPrivLength, o.private_size);
  }

  uint8_t* info = priv + o.private_size;
  const std::pair<uint32_t, uint32_t> words[] = {
      {layout::kInfoVersion, o.info_version},
      {layout::kInfoLength, o.info_size},
      {layout::kInfoCapsA, o.caps_a},
      {layout::kInfoCapsB, o.caps_b},
      {layout::kInfoCapsC, o.caps_c},
      {layout::kInfoCapsD, o.caps_d},
      {layout::kInfoTraceFlags, o.trace_flags},
      {layout::kInfoOsMajor, o.os_major},
      {layout::kInfoOsMinor, o.os_minor},
      {layout::kInfoGlyphThreshold, o.glyph_threshold},
      {layout::kInfoPageWidthMm, o.page_width_mm},
      {layout::kInfoPageHeightMm, o.page_height_mm},
      {layout::kInfoPrintableWidth, o.width},
      {layout::kInfoPrintableHeight, o.height},
      {layout::kInfoPhysWidth, o.phys_width},
      {layout::kInfoPhysHeight, o.phys_height},
      {layout::kInfoPhysOffsetX, o.offset_x},
      {layout::kInfoPhysOffsetY, o.offset_y},
      {layout::kInfoDpiX, o.dpi},
      {layout::kInfoDpiY, o.dpi},
      {layout::kInfoAspectX, o.dpi},
      {layout::kInfoAspectY, o.dpi},
      {layout::kInfoAspectXY, o.dpi * 1414 / 1000},
      {layout::kInfoProcessId, o.process_id},
      {layout::kInfoOptionFlags, o.option_flags},
  };
  for (const auto& [offset, value] : words) {
    if (offset + 4 <= o.info_size) bytes::Store32(info + offset, value);
  }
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
