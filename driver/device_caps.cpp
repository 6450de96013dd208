/*
 * These routines fill the engine's GDIINFO and DEVINFO from a DeviceSettings. Each structure is
 * built in a zeroed local copy and then copied out, up to the smaller of the caller's size and a
 * fixed limit. A null output pointer leaves everything untouched.
 */
#include "device_caps.h"

#include <cstddef>
#include <cstring>

#include "devmode_layout.h"

namespace driver {
namespace {

// The engine's buffers are copied into only as far as the NT 4.0 structures
// reach (through hpalDefault for DEVINFO).
constexpr size_t kGdiInfoCopyLimit = 264;
// The limit ends just after hpalDefault.
constexpr size_t kDevInfoCopyLimit = offsetof(DEVINFO, hpalDefault) + sizeof(HPALETTE);

constexpr ULONG kTextCaps = 0x19F7;
constexpr FLONG kGraphicsCaps = GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL | GCAPS_HALFTONE |
                                GCAPS_DONTJOURNAL;

void SetFont(LOGFONTW* font, const wchar_t* face, BYTE pitch_and_family, LONG height) {
  std::memset(font, 0, sizeof *font);
  font->lfHeight = height;
  font->lfWeight = 400;
  font->lfPitchAndFamily = pitch_and_family;
  // Copies at most LF_FACESIZE − 1 characters, so the memset leaves a terminator.
  for (size_t i = 0; face[i] != 0 && i + 1 < LF_FACESIZE; ++i) font->lfFaceName[i] = face[i];
}

}  // namespace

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
  // At 600 dpi this gives 24.
  info.denStyleStep = s.dpi_x / 25;
  info.ptlPhysOffset.x = static_cast<LONG>(s.phys_offset_x);
  info.ptlPhysOffset.y = static_cast<LONG>(s.phys_offset_y);
  info.szlPhysSize.cx = static_cast<LONG>(s.phys_width);
  info.szlPhysSize.cy = static_cast<LONG>(s.phys_height);
  // For example, a size of 300 copies 264 bytes.
  const size_t n = size < kGdiInfoCopyLimit ? size : kGdiInfoCopyLimit;
  std::memcpy(out, &info, n);
}

void FillDevInfo(const DeviceSettings& s, HPALETTE palette, ULONG size, DEVINFO* out) {
  if (out == nullptr) return;
  DEVINFO info;
  std::memset(&info, 0, sizeof info);
  // Wide geometric lines are advertised only when the settings' driver flags ask for them.
  info.flGraphicsCaps =
      kGraphicsCaps | (s.driver_flags & devmode_layout::kFlagGeometricWide ? GCAPS_GEOMETRICWIDE : 0);
  // This is a 10-point height in device pixels, rounded: at 600 dpi it is (6000+36)/72 = 83. The
  // negative sign makes it a character height.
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
