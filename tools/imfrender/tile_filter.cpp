#include "tile_filter.h"

#include <cmath>

namespace imfrender {
namespace {

// A limit on the work: tiles that would need more target pixels than this
// (or as many partial sums) are not shrunk.
constexpr size_t kMaxShrunkPixels = size_t{1} << 22;

// One target pixel's share of the tile pixels along an axis.
struct Share {
  uint32_t index;  // tile pixel, within one repeat
  double weight;   // the part of the target pixel it covers (the shares sum to 1)
};

// The target pixels along an axis of `length` tile pixels: how many span a
// whole number of repeats, and what each one covers. False when no count of
// repeats up to kMaxTileRepeats spans a whole number of target pixels.
bool AxisShares(uint32_t length, double scale, std::vector<std::vector<Share>>* shares) {
  for (uint32_t repeats = 1; repeats <= kMaxTileRepeats; ++repeats) {
    const double span = double(repeats) * length * scale;  // target pixels
    const double whole = std::round(span);
    if (whole < 1 || std::fabs(span - whole) > 1e-6) continue;
    const double step = 1.0 / scale;  // tile pixels per target pixel
    shares->assign(static_cast<size_t>(whole), {});
    for (size_t i = 0; i < shares->size(); ++i) {
      const double start = i * step, end = (i + 1) * step;
      for (double at = std::floor(start); at < end; ++at) {
        const double covered = std::fmin(end, at + 1) - std::fmax(start, at);
        if (covered <= 0) continue;
        const uint64_t pixel = static_cast<uint64_t>(at);
        (*shares)[i].push_back({static_cast<uint32_t>(pixel % length), covered / step});
      }
    }
    return true;
  }
  return false;
}

}  // namespace

bool ShrinkTile(const Tile& tile, double scale, Tile* shrunk) {
  if (tile.width == 0 || tile.height == 0 || !(scale > 0 && scale < 1) ||
      tile.pixels.size() != size_t(tile.width) * tile.height) {
    return false;
  }
  std::vector<std::vector<Share>> across, down;
  if (!AxisShares(tile.width, scale, &across) || !AxisShares(tile.height, scale, &down)) {
    return false;
  }
  const size_t columns = across.size();
  if (columns * tile.height > kMaxShrunkPixels || columns * down.size() > kMaxShrunkPixels) {
    return false;
  }
  // Across first: each tile row averaged into the target's columns.
  std::vector<double> rows(size_t(tile.height) * columns * 3, 0.0);
  for (uint32_t y = 0; y < tile.height; ++y) {
    for (size_t x = 0; x < columns; ++x) {
      double* sum = &rows[(size_t(y) * columns + x) * 3];
      for (const Share& s : across[x]) {
        const uint32_t c = tile.pixels[size_t(y) * tile.width + s.index];
        for (int channel = 0; channel < 3; ++channel) {
          sum[channel] += s.weight * ((c >> (8 * channel)) & 0xFF);
        }
      }
    }
  }
  // Then down: the averaged rows into the target's rows.
  shrunk->width = static_cast<uint32_t>(columns);
  shrunk->height = static_cast<uint32_t>(down.size());
  shrunk->pixels.assign(columns * down.size(), 0);
  for (size_t y = 0; y < down.size(); ++y) {
    for (size_t x = 0; x < columns; ++x) {
      uint32_t color = 0;
      for (int channel = 0; channel < 3; ++channel) {
        double sum = 0;
        for (const Share& s : down[y]) sum += s.weight * rows[(size_t(s.index) * columns + x) * 3 + channel];
        const long level = std::lround(sum);
        color |= static_cast<uint32_t>(level < 0 ? 0 : level > 255 ? 255 : level) << (8 * channel);
      }
      shrunk->pixels[y * columns + x] = color;
    }
  }
  return true;
}

}  // namespace imfrender
