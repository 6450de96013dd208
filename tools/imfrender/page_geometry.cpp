/*
 * Works out a page's resolution and size in device pixels from a devmode byte block, then rescales
 * that size for images. It starts from A4 portrait at 600 dpi. Each setting is replaced only when
 * its bit is set in the block's field mask and its stored value is usable. A known paper code
 * picks a size from a table, an explicit width or length overrides that size, and print quality
 * overrides the y-resolution.
 */
#include "page_geometry.h"

#include "byteorder.h"
#include "devmode_layout.h"

namespace imfrender {
namespace {

namespace layout = devmode_layout;

struct Paper {
  uint16_t code;
  uint16_t width, length;  // tenths of a millimetre
};
// Sizes are in tenths of a millimetre; a code not listed leaves the size from before, A4 by
// default.
const Paper kPapers[] = {
    {1, 2159, 2794},  // Letter
    {5, 2159, 3556},  // Legal
    {7, 1842, 2667},  // Executive
    {8, 2970, 4200},  // A3
    {9, 2100, 2970},  // A4
    {11, 1480, 2100}, // A5
    {13, 1820, 2570}, // B5 (JIS)
};

constexpr uint32_t kDefaultDpi = 600;

}  // namespace

PageGeometry GeometryFromDevmode(const uint8_t* devmode, uint32_t size) {
  double width_mm10 = 2100, length_mm10 = 2970;
  uint32_t dpi = kDefaultDpi;
  bool landscape = false;
  // A null block, or one too short to reach the two-byte y-resolution field, leaves every default
  // in place.
  if (devmode != nullptr && size >= layout::kYResolution + 2) {
    const uint32_t fields = bytes::Load32(devmode + layout::kFields);
    if (fields & layout::kFieldOrientation) {
      landscape = bytes::Load16(devmode + layout::kOrientation) == layout::kOrientationLandscape;
    }
    if (fields & layout::kFieldPaperSize) {
      const uint16_t code = bytes::Load16(devmode + layout::kPaperSize);
      for (const Paper& p : kPapers) {
        if (p.code == code) {
          width_mm10 = p.width;
          length_mm10 = p.length;
        }
      }
    }
    // Read as signed so that zero or negative sizes are ignored rather than taken as huge values.
    const int16_t length = static_cast<int16_t>(bytes::Load16(devmode + layout::kPaperLength));
    const int16_t width = static_cast<int16_t>(bytes::Load16(devmode + layout::kPaperWidth));
    if ((fields & layout::kFieldPaperLength) && length > 0) length_mm10 = length;
    if ((fields & layout::kFieldPaperWidth) && width > 0) width_mm10 = width;
    const int16_t quality = static_cast<int16_t>(bytes::Load16(devmode + layout::kPrintQuality));
    const int16_t y_resolution =
        static_cast<int16_t>(bytes::Load16(devmode + layout::kYResolution));
    if ((fields & layout::kFieldYResolution) && y_resolution > 0) dpi = y_resolution;
    // Applied after the y-resolution, so a positive print quality wins when both are set.
    if ((fields & layout::kFieldPrintQuality) && quality > 0) dpi = quality;
  }
  if (dpi > 4800) dpi = kDefaultDpi;
  PageGeometry g;
  g.dpi = dpi;
  g.landscape = landscape;
  // Tenths of a millimetre divided by 254 gives inches: Letter is 2159 / 254 × 600 = 5100 pixels
  // wide.
  const double w = width_mm10 / 254.0 * dpi, h = length_mm10 / 254.0 * dpi;
  g.width = landscape ? h : w;
  g.height = landscape ? w : h;
  return g;
}

ImageSize ImageSizeAt(const PageGeometry& geometry, double dpi) {
  const double scale = dpi / geometry.dpi;
  // Rounds to the nearest pixel: A4 at 600 dpi shown at 150 dpi is 4960.63 × 0.25 = 1240.16, which
  // becomes 1240 pixels.
  return {static_cast<int>(geometry.width * scale + 0.5),
          static_cast<int>(geometry.height * scale + 0.5)};
}

}  // namespace imfrender
