// Integer arithmetic for the geometry the driver computes. The kernel-mode
// image uses no floating point (the engine's FLOATL is a DWORD of IEEE bits
// there), so square roots and the engine's floats go through these helpers,
// which give the same results on i386 and x64.
#pragma once

#include <cstdint>
#include <cstring>

#include "ddi.h"

namespace driver {

// floor(sqrt(value)).
inline uint64_t SquareRoot(uint64_t value) {
  uint64_t root = 0;
  uint64_t bit = uint64_t{1} << 62;
  while (bit > value) bit >>= 2;
  while (bit != 0) {
    if (value >= root + bit) {
      value -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return root;
}

inline int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// Floor and ceiling of a / b for b > 0.
inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

inline int32_t Clamp32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The IEEE single-precision bits of an engine FLOATL, whichever type the
// build gives it.
inline uint32_t FloatBits(const FLOATL* value) {
  static_assert(sizeof(FLOATL) == 4, "FLOATL holds a single-precision value");
  uint32_t bits;
  std::memcpy(&bits, value, sizeof bits);
  return bits;
}

// An IEEE single as a fixed-point number with `fraction` fractional bits,
// truncated toward zero. Magnitudes beyond 2^40 saturate there; NaN is 0.
inline int64_t FloatToFixed(uint32_t bits, int fraction) {
  const int exponent = static_cast<int>((bits >> 23) & 0xFF);
  if (exponent == 0) return 0;  // zero and denormals
  constexpr int64_t kSaturated = int64_t{1} << 40;
  int64_t magnitude;
  if (exponent == 0xFF) {
    magnitude = (bits & 0x7FFFFF) != 0 ? 0 : kSaturated;
  } else {
    const uint64_t mantissa = (bits & 0x7FFFFF) | 0x800000;
    const int shift = exponent - 150 + fraction;
    if (shift >= 17) {
      magnitude = kSaturated;
    } else if (shift >= 0) {
      magnitude = static_cast<int64_t>(mantissa << shift);
      if (magnitude > kSaturated) magnitude = kSaturated;
    } else {
      magnitude = shift <= -64 ? 0 : static_cast<int64_t>(mantissa >> -shift);
    }
  }
  return (bits & 0x80000000u) ? -magnitude : magnitude;
}

// Length of (dx, dy) in 1/16 pixels, truncated. Differences of 32-bit
// coordinates are below 2^33.
inline int64_t Length16(int64_t dx, int64_t dy) {
  uint64_t ax = static_cast<uint64_t>(Abs64(dx)), ay = static_cast<uint64_t>(Abs64(dy));
  int scale = 0;
  while (ax >= (uint64_t{1} << 31) || ay >= (uint64_t{1} << 31)) {
    ax >>= 1;
    ay >>= 1;
    ++scale;
  }
  const uint64_t squares = ax * ax + ay * ay;
  const uint64_t length = squares < (uint64_t{1} << 56) ? SquareRoot(squares << 8)
                                                        : SquareRoot(squares) << 4;
  return static_cast<int64_t>(length << scale);
}

}  // namespace driver
