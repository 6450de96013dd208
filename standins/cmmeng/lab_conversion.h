// The CMMENG03 stand-in's conversion of one Lab colour to CMYK (portable;
// the host benchmark runs the same code).
//
// The result is deterministic and distinct for distinct inputs: cyan,
// magenta and yellow are one-to-one functions of L, a and b. With the cost
// switch on, black comes from a trilinear interpolation through a 33x33x33
// Lab to CMYK grid, as a real colour management module's lookup would, and
// every channel of the interpolated point goes into it, so the work stays.
#pragma once

#include <cstdint>

namespace cmmeng {

struct Cmyk {
  uint16_t c, m, y, k;
};

Cmyk Convert(uint16_t l, uint16_t a, uint16_t b, bool interpolate);

// The gamut check the stand-in answers: 1 when L is above 60000 and a or b
// is far from neutral, else 0.
uint8_t OutOfGamut(uint16_t l, uint16_t a, uint16_t b);

}  // namespace cmmeng
