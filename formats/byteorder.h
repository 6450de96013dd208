// Little-endian loads and stores for the package's byte formats.
//
// Formats are written field by field through these helpers, never by copying
// a structure whose padding or member sizes differ between architectures.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bytes {

inline uint16_t Load16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t Load24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16);
}

inline uint32_t Load32(const uint8_t* p) {
  return Load24(p) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void Store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Reads an unsigned integer of 1 to 4 bytes.
inline uint32_t LoadUnsigned(const uint8_t* p, uint32_t width) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < width && i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// Zeroes memory in a way the compiler may not drop, for buffers that held a
// caller's data and are about to be released.
inline void SecureZero(void* memory, size_t size) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(memory);
  while (size--) *p++ = 0;
}

}  // namespace bytes
