// Repeating tiles (pattern brushes) shown at a lower resolution than the
// device's: a tile of single-pixel detail drawn with one sample per target
// pixel shows whichever of its colours the samples hit; averaged over each
// target pixel's area it keeps the tone the page has.
#pragma once

#include <cstdint>
#include <vector>

namespace imfrender {

struct Tile {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;  // rows top first; colours 0x00BBGGRR
};

// The most repeats of a tile along one axis that ShrinkTile tries.
inline constexpr uint32_t kMaxTileRepeats = 64;

// `tile`, repeated from the origin, as seen by target pixels `scale` device
// pixels wide (0 < scale < 1): each target pixel holds the area-weighted mean
// of the tile pixels it covers. The result repeats on the target's pixel
// grid from the same origin; along each axis it spans the fewest repeats of
// the tile (at most kMaxTileRepeats) that make a whole number of target
// pixels. False when there is no such number, when the result would be
// too large to be worth it, or when the tile is empty.
bool ShrinkTile(const Tile& tile, double scale, Tile* shrunk);

}  // namespace imfrender
