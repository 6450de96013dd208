// What the libFuzzer targets share: the input read as a script, and the
// check that stops a run on a broken invariant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzing {

// A broken invariant: trap so that libFuzzer reports the input.
inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The input as a script of bytes and little-endian words; zeros once it is
// used up.
struct Script {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  bool more() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint32_t Word() {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= uint32_t{Byte()} << (8 * i);
    return word;
  }
  std::vector<uint8_t> Take(size_t n) {
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out) b = Byte();
    return out;
  }
};

}  // namespace fuzzing
