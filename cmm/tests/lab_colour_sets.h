// The colour sets the Lab cache benchmarks convert: packed Lab colours
// (L, a, b, pad), made from fixed seeds so every run sees the same data.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lab_cache.h"

namespace lab_colour_sets {

using Packed = std::array<uint16_t, 4>;

struct ColourSet {
  std::string name;
  std::vector<Packed> colours;
};

// Two colours that share a cache slot (and are not in slot 0).
inline std::array<Packed, 2> CollidingPair() {
  std::array<Packed, 2> pair{};
  int found = 0;
  for (uint32_t c0 = 1000; found < 2; ++c0) {
    if (lab::SlotOf(uint16_t(c0), 500, 600) == 4321) pair[found++] = {uint16_t(c0), 500, 600, 0};
  }
  return pair;
}

inline std::vector<ColourSet> Sets() {
  std::vector<ColourSet> sets;
  std::mt19937 random(7110);
  // Flat fills: a few colours repeated, as text and fills are.
  ColourSet flat{"flat fills (8 colours)", {}};
  std::vector<Packed> palette;
  for (int i = 0; i < 8; ++i) palette.push_back({uint16_t(random()), uint16_t(random()), uint16_t(random()), 0});
  for (int i = 0; i < 65536; ++i) flat.colours.push_back(palette[(i / 97) % 8]);
  sets.push_back(flat);
  // A gradient: 4096 distinct colours along a ramp, each used 16 times.
  ColourSet gradient{"gradient (4096 colours)", {}};
  for (int i = 0; i < 65536; ++i) {
    const uint16_t step = uint16_t(i / 16);
    gradient.colours.push_back({uint16_t(step * 16), uint16_t(0x4000 + step * 4), uint16_t(0xC000 - step * 8), 0});
  }
  sets.push_back(gradient);
  // A photo: a million random colours.
  ColourSet photo{"photo (1M random colours)", {}};
  for (int i = 0; i < 1000000; ++i) photo.colours.push_back({uint16_t(random()), uint16_t(random()), uint16_t(random()), 0});
  sets.push_back(photo);
  // Two colours of one slot, alternating: every lookup misses.
  ColourSet colliding{"two colliding colours alternating", {}};
  const auto pair = CollidingPair();
  for (int i = 0; i < 65536; ++i) colliding.colours.push_back(pair[i & 1]);
  sets.push_back(colliding);
  return sets;
}

}  // namespace lab_colour_sets
