// The size of a journal page, from the public part of the devmode that the
// journal carries for it.
#pragma once

#include <cstdint>

namespace imfrender {

struct PageGeometry {
  uint32_t dpi;       // device pixels per inch
  double width;       // page size in device pixels, as the page is oriented
  double height;
  bool landscape;
};

// `devmode` may be null or short: what is missing falls back to A4 portrait
// at 600 dpi.
PageGeometry GeometryFromDevmode(const uint8_t* devmode, uint32_t size);

// The size in whole pixels of an image of the page at `dpi`.
struct ImageSize {
  int width;
  int height;
};
ImageSize ImageSizeAt(const PageGeometry& geometry, double dpi);

}  // namespace imfrender
