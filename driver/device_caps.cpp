#include "device_caps.h"

#include <cstddef>
#include <cstring>

#include "byteorder.h"
#include "devmode_layout.h"

namespace driver {
namespace {

namespace layout = devmode_layout;

// The engine's buffers are copied into only as far as the NT 4.0 structures
// reach (through hpalDefault for DEVINFO).
constexpr size_t kGdiInfoCopyLimit = 264;
constexpr size_t kDevInfoCopyLimit = offsetof(DEVINFO, hpalDefault) + sizeof(HPALETTE);

constexpr ULONG kTextCaps = 0x19F7;
constexpr FLONG kGraphicsCaps = GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL | GCAPS_HALFTONE |
                                GCAPS_DONTJOURNAL;

uint32_t Info(const uint8_t* info, uint32_t offset) { return bytes::Load32(info + offset); }

void SetFont(LOGFONTW* font, const wchar_t* face, BYTE pitch_and_family, LONG height) {
  std::memset(font, 0, sizeof *font);
  font->lfHeight = height;
  font->lfWeight = 400;
  font->lfPitchAndFamily = pitch_and_family;
  for (size_t i = 0; face[i] != 0 && i + 1 < LF_FACESIZE; ++i) font->lfFaceName[i] = face[i];
}

}  // namespace

DeviceSettings ReadDeviceSettings(uint32_t driver_flags, const uint8_t* info) {
  DeviceSettings s = {};
  s.driver_flags = driver_flags;
  const uint32_t caps_a = Info(info, layout::kInfoCapsA);
  const uint32_t caps_b = Info(info, layout::kInfoCapsB);
  const uint32_t caps_c = Info(info, layout::kInfoCapsC);
  const uint32_t caps_d = Info(info, layout::kInfoCapsD);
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
  s.text_color_mode = (caps_c != 0 ? 1u : 0u) | (caps_a >= 8 ? 2u : 0u) |
                      (driver_flags & layout::kFlagTextThresholdWhite ? 4u : 0u);
  s.trace_flags = Info(info, layout::kInfoTraceFlags);
  const uint32_t major = Info(info, layout::kInfoOsMajor);
  const uint32_t minor = Info(info, layout::kInfoOsMinor);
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

void FillGdiInfo(const DeviceSettings& s, ULONG size, ULONG* out) {
  if (out == nullptr) return;
  GDIINFO info;
  std::memset(&info, 0, sizeof info);
  info.ulVersion = 0x400;
  info.ulTechnology = DT_RASPRINTER;
  info.ulHorzSize = s.page_width_mm;
  info.ulVertSize = s.page_height_mm;
  info.ulHorzRes = s.width;
  info.ulVertRes = s.height;
  info.cBitsPixel = s.bits_per_pixel;
  info.cPlanes = 1;
  info.ulNumColors = s.colors;
  info.ulLogPixelsX = s.dpi_x;
  info.ulLogPixelsY = s.dpi_y;
  info.flTextCaps = kTextCaps;
  info.ulAspectX = s.aspect_x;
  info.ulAspectY = s.aspect_y;
  info.ulAspectXY = s.aspect_xy;
  info.xStyleStep = 1;
  info.yStyleStep = 1;
  info.denStyleStep = s.dpi_x / 25;
  info.ptlPhysOffset.x = static_cast<LONG>(s.phys_offset_x);
  info.ptlPhysOffset.y = static_cast<LONG>(s.phys_offset_y);
  info.szlPhysSize.cx = static_cast<LONG>(s.phys_width);
  info.szlPhysSize.cy = static_cast<LONG>(s.phys_height);
  const size_t n = size < kGdiInfoCopyLimit ? size : kGdiInfoCopyLimit;
  std::memcpy(out, &info, n);
}

void FillDevInfo(const DeviceSettings& s, HPALETTE palette, ULONG size, DEVINFO* out) {
  if (out == nullptr) return;
  DEVINFO info;
  std::memset(&info, 0, sizeof info);
  info.flGraphicsCaps =
      kGraphicsCaps | (s.driver_flags & devmode_layout::kFlagGeometricWide ? GCAPS_GEOMETRICWIDE : 0);
  const LONG height = -static_cast<LONG>((10 * s.dpi_y + 36) / 72);
  SetFont(&info.lfDefaultFont, L"Courier", 0x31, height);
  SetFont(&info.lfAnsiVarFont, L"Arial", 0x22, height);
  SetFont(&info.lfAnsiFixFont, L"Courier", 0x31, height);
  info.cFonts = 0;
  info.iDitherFormat = BMF_24BPP;
  info.hpalDefault = palette;
  const size_t n = size < kDevInfoCopyLimit ? size : kDevInfoCopyLimit;
  std::memcpy(out, &info, n);
}

}  // namespace driver
