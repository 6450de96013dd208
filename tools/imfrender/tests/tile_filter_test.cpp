#include "tile_filter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using imfrender::ShrinkTile;
using imfrender::Tile;

// Grey levels make the expected means easy to read; every channel is checked.
uint32_t Grey(uint32_t level) { return level * 0x010101; }

Tile Row(std::vector<uint32_t> levels) {
  Tile t;
  t.width = static_cast<uint32_t>(levels.size());
  t.height = 1;
  for (uint32_t level : levels) t.pixels.push_back(Grey(level));
  return t;
}

TEST(ShrinkTile, AveragesEachTargetPixelsArea) {
  struct Case {
    const char* what;
    Tile tile;
    double scale;
    std::vector<uint32_t> expected;  // grey levels of the shrunk row
  };
  const Case kCases[] = {
      {"halves", Row({0, 0, 200, 200}), 0.5, {0, 200}},
      {"a row of 3 at one half takes two repeats", Row({0, 90, 180}), 0.5, {45, 90, 135}},
      {"a third over a tile of 2 takes three repeats", Row({0, 240}), 1.0 / 3, {80, 160}},
      {"target pixels 2.5 tile pixels wide", Row({100, 100, 0, 250, 250}), 0.4, {80, 200}},
      {"a quarter of a tile of 2 takes two repeats", Row({0, 255}), 0.25, {128}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Tile shrunk;
    ASSERT_TRUE(ShrinkTile(c.tile, c.scale, &shrunk));
    // The one-row tile repeats down as well: every shrunk row is the same.
    ASSERT_GE(shrunk.height, 1u);
    ASSERT_EQ(shrunk.width, c.expected.size());
    for (size_t i = 0; i < shrunk.pixels.size(); ++i) {
      EXPECT_EQ(shrunk.pixels[i], Grey(c.expected[i % shrunk.width])) << "pixel " << i;
    }
  }
}

TEST(ShrinkTile, CheckerboardTurnsGreyAndChannelsStaySeparate) {
  // Red and blue single pixels, two by two: at half size one purple pixel.
  Tile checker;
  checker.width = checker.height = 2;
  checker.pixels = {0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF};
  Tile shrunk;
  ASSERT_TRUE(ShrinkTile(checker, 0.5, &shrunk));
  ASSERT_EQ(shrunk.width, 1u);
  ASSERT_EQ(shrunk.height, 1u);
  EXPECT_EQ(shrunk.pixels[0], 0x800080u);
  // At 150 dpi of a 600-dpi device: two repeats each way, still one pixel.
  ASSERT_TRUE(ShrinkTile(checker, 0.25, &shrunk));
  EXPECT_EQ(shrunk.width * shrunk.height, 1u);
  EXPECT_EQ(shrunk.pixels[0], 0x800080u);
}

TEST(ShrinkTile, RefusesWhatItCannotShrink) {
  const Tile two = Row({0, 255});
  Tile empty, broken = two, shrunk;
  broken.pixels.pop_back();
  EXPECT_FALSE(ShrinkTile(two, 1.0, &shrunk));
  EXPECT_FALSE(ShrinkTile(two, 0.0, &shrunk));
  EXPECT_FALSE(ShrinkTile(two, std::nan(""), &shrunk));
  EXPECT_FALSE(ShrinkTile(empty, 0.5, &shrunk));
  EXPECT_FALSE(ShrinkTile(broken, 0.5, &shrunk));
  // No count of repeats up to the limit spans whole target pixels.
  EXPECT_FALSE(ShrinkTile(two, 1 / M_PI, &shrunk));
  // A large tile whose result would be too large to be worth it.
  Tile wide;
  wide.width = 4096;
  wide.height = 4096;
  wide.pixels.assign(size_t(4096) * 4096, 0);
  EXPECT_FALSE(ShrinkTile(wide, 0.999, &shrunk));
}

}  // namespace
