/*
 * Turns one 16-bit Lab colour into CMYK. Cyan, magenta and yellow come straight from L, a and b
 * through a bit flip, an XOR and an odd multiplication. Black either mixes the three inputs or,
 * when interpolation is asked for, mixes all four channels of a trilinear lookup. That lookup
 * reads a grid of 33 points per axis, built once on first use. The grid stores four 16-bit
 * channels per point in L, a, b order with b varying fastest, and Locate and Interpolate address
 * it in that same order.
 */
#include "lab_conversion.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cmmeng {

namespace {

constexpr int kGridPoints = 33;

// A plausible Lab to CMYK table: lightness sets the ink, a and b the balance.
std::vector<uint16_t> BuildGrid() {
  std::vector<uint16_t> grid(size_t(kGridPoints) * kGridPoints * kGridPoints * 4);
  size_t at = 0;
  for (int i = 0; i < kGridPoints; ++i) {
    for (int j = 0; j < kGridPoints; ++j) {
      for (int k = 0; k < kGridPoints; ++k) {
        const double l = i / 32.0, a = j / 32.0 - 0.5, b = k / 32.0 - 0.5;
        const double ink = 1.0 - l;
        const double channels[4] = {ink * (1 - a) * 0.8, ink * (1 + a) * 0.8, ink * (1 + b) * 0.8,
                                    std::max(0.0, ink - 0.4) * 1.6};
        for (double v : channels) grid[at++] = uint16_t(std::clamp(v, 0.0, 1.0) * 65535.0);
      }
    }
  }
  return grid;
}

const std::vector<uint16_t>& Grid() {
  static const std::vector<uint16_t> grid = BuildGrid();
  return grid;
}

// Grid cell and the 16-bit fraction inside it for one component.
void Locate(uint16_t value, int* cell, uint32_t* fraction) {
  // Example: 32768 gives scaled 1048576, cell 16 and fraction 16 of 65536. 65535 is capped to cell
  // 31 with fraction 65536, which puts all the weight on the top grid point.
  const uint32_t scaled = uint32_t(value) * 32;  // 32 cells over 0..65535
  *cell = std::min(int(scaled / 65535), 31);
  *fraction = uint32_t((uint64_t(scaled) - uint64_t(*cell) * 65535) * 65536 / 65535);
}

void Interpolate(uint16_t l, uint16_t a, uint16_t b, uint32_t out[4]) {
  const std::vector<uint16_t>& grid = Grid();
  int cell[3];
  uint32_t f[3];
  Locate(l, &cell[0], &f[0]);
  Locate(a, &cell[1], &f[1]);
  Locate(b, &cell[2], &f[2]);
  uint64_t sum[4] = {};
  for (int corner = 0; corner < 8; ++corner) {
    uint64_t weight = 1;
    size_t index = 0;
    for (int axis = 0; axis < 3; ++axis) {
      const int high = (corner >> axis) & 1;
      // Each weight is a product of three factors of at most 65536, and the eight weights sum to
      // 2^48, which is why the sums are shifted right by 48 below.
      weight *= high ? f[axis] : 65536 - f[axis];
      index = index * kGridPoints + size_t(cell[axis] + high);
    }
    for (int ch = 0; ch < 4; ++ch) sum[ch] += weight * grid[index * 4 + ch];
  }
  for (int ch = 0; ch < 4; ++ch) out[ch] = uint32_t(sum[ch] >> 48);
}

}  // namespace

Cmyk Convert(uint16_t l, uint16_t a, uint16_t b, bool interpolate) {
  Cmyk out;
  out.c = uint16_t(~l);
  out.m = uint16_t(a ^ 0x5A5A);
  out.y = uint16_t(b * 40503u);  // odd factor: one-to-one modulo 2^16
  if (interpolate) {
    uint32_t v[4];
    Interpolate(l, a, b, v);
    out.k = uint16_t(v[3] ^ (v[0] >> 3) ^ (v[1] >> 5) ^ (v[2] >> 7));
  } else {
    out.k = uint16_t((l + a + b) ^ 0x0F0F);
  }
  return out;
}

uint8_t OutOfGamut(uint16_t l, uint16_t a, uint16_t b) {
  const auto far = [](uint16_t v) { return v < 0x2000 || v > 0xE000; };
  return l > 60000 && (far(a) || far(b)) ? 1 : 0;
}

}  // namespace cmmeng
