/*
 * Checks an ANSI devmode against the conversion buffer before the core appends its information
 * block, and afterwards folds that block into dmDriverExtra.
 */
#include "info_attach.h"

#include "byteorder.h"
#include "devmode_layout.h"

namespace shim {

namespace layout = devmode_layout;

bool RoomForInfoBlock(const DevmodeSizes& ansi, uint32_t private_length_at) {
  // The private length word's four bytes must lie inside dmDriverExtra, and the largest block must
  // fit after the whole devmode. For example, 156 + 64 bytes plus 0x1000 still fits within 16384.
  return ansi.driver_extra >= private_length_at + 4 &&
         size_t(ansi.total()) + kLargestInfoBlock <= kConversionBuffer;
}

std::optional<DevmodeSizes> FinishInfoBlock(uint8_t* devmode, size_t buffer_size,
                                            std::optional<uint32_t> trace_flags,
                                            uint32_t private_length_at) {
  const std::optional<DevmodeSizes> sizes = CheckDevmode(devmode, buffer_size, DevmodeForm::kAnsi);
  if (!sizes || !RoomForInfoBlock(*sizes, private_length_at)) return std::nullopt;
  uint8_t* block = devmode + sizes->total();
  const uint32_t length = bytes::Load32(block + layout::kInfoLength);
  // For example, with dmDriverExtra 64 and a block length of 0x200, the new dmDriverExtra is 576,
  // which is within 0xFFFF and accepted.
  if (length < kSmallestInfoBlock || length > kLargestInfoBlock ||
      sizes->total() + size_t(length) > buffer_size || sizes->driver_extra + length > 0xFFFF) {
    return std::nullopt;
  }
  // The flags are written only when the block is long enough to hold that word.
  if (trace_flags && length >= layout::kInfoTraceFlags + 4) {
    bytes::Store32(block + layout::kInfoTraceFlags, *trace_flags);
  }
  uint8_t* private_part = devmode + sizes->public_size;
  // The old dmDriverExtra is written before it grows, so the private part's end, which is the
  // block's start, can still be found.
  bytes::Store32(private_part + private_length_at, sizes->driver_extra);
  const DevmodeSizes grown = {sizes->public_size, sizes->driver_extra + length};
  bytes::Store16(devmode + layout::kAnsiDriverExtra, static_cast<uint16_t>(grown.driver_extra));
  return grown;
}

}  // namespace shim
