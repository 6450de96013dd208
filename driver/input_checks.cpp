/*
 * Checks the devmode the engine hands over, reads device settings out of it and answers escapes,
 * all on plain byte buffers with explicit sizes. LocateDevmodeParts proves that the public part,
 * the private part and the information block behind them lie inside the buffer. ReadDeviceSettings
 * then reads fixed offsets with no checks of its own, so it must only be given parts that call
 * returned. AnswerEscape answers the queries first and touches the copy count only when one is
 * supplied.
 */
#include "input_checks.h"

#include "byteorder.h"

namespace driver {
namespace {

namespace layout = devmode_layout;

uint32_t Info(const uint8_t* info, uint32_t offset) { return bytes::Load32(info + offset); }

// The first value of an escape's input; false when there is not even a
// 16-bit word.
bool ReadInput(const uint8_t* input, uint32_t size, uint32_t* value) {
  if (input == nullptr || size < 2) return false;
  *value = size >= 4 ? bytes::Load32(input) : bytes::Load16(input);
  return true;
}

uint32_t LimitCopies(uint32_t requested) {
  // The request is read as signed, so a huge value such as 0xFFFFFFFF becomes -1 and is raised to
  // 1 rather than cut to kMaxCopies.
  const int32_t count = static_cast<int32_t>(requested);
  if (count < 1) return 1;
  return count > static_cast<int32_t>(kMaxCopies) ? kMaxCopies : static_cast<uint32_t>(count);
}

}  // namespace

uint32_t ClaimedDevmodeSize(const uint8_t* header) {
  return uint32_t{bytes::Load16(header + layout::kSize)} +
         bytes::Load16(header + layout::kDriverExtra);
}

bool LocateDevmodeParts(const uint8_t* devmode, uint32_t size, DevmodeParts* parts,
                        uint32_t priv_length_offset) {
  if (devmode == nullptr || size < layout::kDriverExtra + 2) return false;
  const uint32_t public_size = bytes::Load16(devmode + layout::kSize);
  const uint32_t extra = bytes::Load16(devmode + layout::kDriverExtra);
  // Both are 16-bit: the sum cannot wrap.
  if (public_size + extra > size) return false;
  // The public part must reach dmCopies and the private part hold its own
  // length word, which lies beyond everything else the driver reads there.
  if (public_size < layout::kCopies + 2 || extra < priv_length_offset + 4) return false;
  const uint8_t* priv = devmode + public_size;
  // The earlier check that extra >= priv_length_offset + 4 keeps this read inside the buffer.
  // Below, priv_size is compared with extra before extra - priv_size is taken, so the subtraction
  // cannot wrap.
  const uint32_t priv_size = bytes::Load32(priv + priv_length_offset);
  // The block behind the private part must hold everything the driver reads.
  if (priv_size < priv_length_offset + 4 || priv_size > extra ||
      extra - priv_size < layout::kInfoReadSize) {
    return false;
  }
  const uint32_t version = bytes::Load32(priv + priv_size + layout::kInfoVersion);
  if (version < layout::kInfoVersionMin || version > layout::kInfoVersionMax) return false;
  *parts = {public_size, priv_size, public_size + priv_size, extra - priv_size};
  return true;
}

DeviceSettings ReadDeviceSettings(const uint8_t* devmode, const DevmodeParts& parts) {
  const uint32_t driver_flags =
      bytes::Load32(devmode + parts.public_size + layout::kPrivDriverFlags);
  const uint8_t* info = devmode + parts.info_offset;
  DeviceSettings s = {};
  s.driver_flags = driver_flags;
  const uint32_t caps_a = Info(info, layout::kInfoCapsA);
  const uint32_t caps_b = Info(info, layout::kInfoCapsB);
  const uint32_t caps_c = Info(info, layout::kInfoCapsC);
  const uint32_t caps_d = Info(info, layout::kInfoCapsD);
  // The monochrome flag wins over the caps. Otherwise caps_b above 1, or a nonzero caps_c or
  // caps_d, gives 24 bits; caps_b of 1 or less with both others 0 gives 8.
  if (driver_flags & layout::kFlagMonochrome) {
    s.bits_per_pixel = 1;
    s.colors = 2;
  } else if (caps_b > 1 || caps_c != 0 || caps_d != 0) {
    s.bits_per_pixel = 24;
    s.colors = 0x800;
  } else {
    s.bits_per_pixel = 8;
    s.colors = 256;
  }
  // These are three independent bits: for example, caps_a 8, caps_c 0 and the threshold flag give
  // 2 | 4 = 6.
  s.text_color_mode = (caps_c != 0 ? 1u : 0u) | (caps_a >= 8 ? 2u : 0u) |
                      (driver_flags & layout::kFlagTextThresholdWhite ? 4u : 0u);
  s.trace_flags = Info(info, layout::kInfoTraceFlags);
  const uint32_t major = Info(info, layout::kInfoOsMajor);
  const uint32_t minor = Info(info, layout::kInfoOsMinor);
  // Versions below 5, and exactly 5.0, count as legacy: 4.9 and 5.0 do, while 5.1 and 6.0 do not.
  s.legacy_os = major < 5 || (major == 5 && minor == 0);
  s.glyph_threshold = Info(info, layout::kInfoGlyphThreshold);
  if (s.glyph_threshold == 0) s.glyph_threshold = 640;
  s.page_width_mm = Info(info, layout::kInfoPageWidthMm);
  s.page_height_mm = Info(info, layout::kInfoPageHeightMm);
  s.width = Info(info, layout::kInfoPrintableWidth);
  s.height = Info(info, layout::kInfoPrintableHeight);
  s.phys_width = Info(info, layout::kInfoPhysWidth);
  s.phys_height = Info(info, layout::kInfoPhysHeight);
  s.phys_offset_x = Info(info, layout::kInfoPhysOffsetX);
  s.phys_offset_y = Info(info, layout::kInfoPhysOffsetY);
  s.dpi_x = Info(info, layout::kInfoDpiX);
  s.dpi_y = Info(info, layout::kInfoDpiY);
  s.aspect_x = Info(info, layout::kInfoAspectX);
  s.aspect_y = Info(info, layout::kInfoAspectY);
  s.aspect_xy = Info(info, layout::kInfoAspectXY);
  s.process_id = Info(info, layout::kInfoProcessId);
  s.option_flags = Info(info, layout::kInfoOptionFlags);
  return s;
}

bool EscapeNeedsDevice(uint32_t escape) {
  // Only these two escapes are answered without a device; DrvEscape skips looking up the PDEV for
  // them.
  return escape != kEscapeQuerySupport && escape != kEscapeGetTechnology;
}

uint32_t AnswerEscape(uint32_t escape, const uint8_t* input, uint32_t input_size, uint8_t* output,
                      uint32_t output_size, uint32_t* copies) {
  switch (escape) {
    case kEscapeQuerySupport: {
      uint32_t asked;
      if (!ReadInput(input, input_size, &asked)) return 0;
      // SETCOPYCOUNT is answered with the largest copy count, PASSTHROUGH and GETTECHNOLOGY with
      // 1, and anything else, including too short an input, with 0.
      if (asked == kEscapeSetCopyCount) return kMaxCopies;
      return asked == kEscapePassthrough || asked == kEscapeGetTechnology ? 1 : 0;
    }
    case kEscapeGetTechnology: {
      // The text and zero bytes up to nine.
      static constexpr char kTechnology[9] = "CoreRIP";
      if (output == nullptr || output_size < sizeof kTechnology) return 0;
      for (uint32_t i = 0; i < sizeof kTechnology; ++i) output[i] = static_cast<uint8_t>(kTechnology[i]);
      return 1;
    }
    default:
      break;
  }
  // The remaining escapes need the copy count; without it they are not handled.
  if (copies == nullptr) return kEscapeNotHandled;
  switch (escape) {
    case kEscapeSetCopyCount: {
      uint32_t requested;
      if (!ReadInput(input, input_size, &requested)) return 0;
      *copies = LimitCopies(requested);
      if (output != nullptr && output_size >= 4) bytes::Store32(output, *copies);
      return 1;
    }
    case kEscapePassthrough:
      // The data would bypass the journal: it is not recorded, only counted.
      if (input == nullptr || input_size < 2) return 0;
      // The result is the 16-bit word at the start of the input; nothing past it is read.
      return bytes::Load16(input);
    default:
      return kEscapeNotHandled;
  }
}

}  // namespace driver
