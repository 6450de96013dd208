/*
 * Tests SelectHalftone and WriteThresholdTables on raw ANSI devmode buffers: the choice and
 * resolutions are read from the buffer, and the three members, GCR and BlackGeneration are written
 * back into its private part. The Devmode helper builds such a buffer with 600 by 600 resolution
 * and little-endian fields. The fixture pairs it with a FakeWorld that offers two halftone entries
 * and TRC tables only for members 12, 8, 8 at dot gain 10 and aspect 100. The last test checks
 * that buffers whose sizes do not cover the fields are refused and left unchanged.
 */
#include "halftone_devmode.h"

#include <gtest/gtest.h>

#include <vector>

#include "devmode_layout.h"
#include "fake_world.h"

namespace {

namespace layout = devmode_layout;
using halftone_test::FakeWorld;

// An ANSI devmode with a private part of the minimum size.
class Devmode {
 public:
  // dmSize is the public size and dmDriverExtra the private size, so a test can shrink the private
  // part below the choice field; equal resolutions give aspect 100.
  explicit Devmode(uint32_t private_size = layout::kPrivMinSize)
      : bytes_(layout::kAnsiPublicSize + private_size, 0) {
    Put16(layout::kAnsiSize, layout::kAnsiPublicSize);
    Put16(layout::kAnsiDriverExtra, private_size);
    Put16(layout::kAnsiPrintQuality, 600);
    Put16(layout::kAnsiYResolution, 600);
  }
  void Put16(uint32_t offset, uint32_t value) {
    bytes_[offset] = static_cast<uint8_t>(value);
    bytes_[offset + 1] = static_cast<uint8_t>(value >> 8);
  }
  // Writes a 32-bit little-endian value into the private part, which starts right after the public
  // part.
  void SetPrivate(uint32_t offset, int32_t value) {
    for (int i = 0; i < 4; ++i) {
      bytes_[layout::kAnsiPublicSize + offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
  }
  int32_t Private(uint32_t offset) const {
    uint32_t value = 0;
    // Reads from the highest byte down, so bytes {1, 0, 0, 0} give 1.
    for (int i = 3; i >= 0; --i) value = value << 8 | bytes_[layout::kAnsiPublicSize + offset + i];
    return static_cast<int32_t>(value);
  }
  std::vector<int32_t> Halftone() const {
    return {Private(layout::kPrivDither), Private(layout::kPrivGrayBits),
            Private(layout::kPrivCellSize)};
  }
  uint8_t* data() { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class HalftoneDevmode : public ::testing::Test {
 protected:
  void SetUp() override {
    // Choice 1 selects "Fine=HTDTC88", whose digits C, 8, 8 are the members 12, 8, 8; only those
    // members have TRC tables here.
    world.extension_strings = {{3500, "Auto=HTDT188;"}, {3501, "Fine=HTDTC88;"}};
    world.dot_gain = 10;
    for (int table = 0; table < 4; ++table) {
      world.resources[{"TRC", "dCDTAC88" + std::to_string(table) + "_D10_A100"}] = {
          static_cast<uint8_t>(table)};
    }
    // Values no GCRBG resource would give, so a test can tell whether one changed them.
    devmode.SetPrivate(layout::kPrivGCR, 77);
    devmode.SetPrivate(layout::kPrivBlackGeneration, 88);
  }
  std::vector<std::string> WrittenNames() const {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : world.written) names.push_back(name);
    return names;
  }

  FakeWorld world;
  halftone::Environment environment{world, world, world};
  Devmode devmode;
};

TEST_F(HalftoneDevmode, TheChoiceSetsTheMembersAndInstallsTheirTables) {
  devmode.SetPrivate(layout::kMdmDitherPattern, 1);
  ASSERT_TRUE(halftone::SelectHalftone(devmode.data(), devmode.size(), environment));
  EXPECT_EQ(devmode.Halftone(), (std::vector<int32_t>{12, 8, 8}));
  EXPECT_EQ(WrittenNames(), (std::vector<std::string>{"dCDTAC880_D10_A100", "dCDTAC881_D10_A100",
                                                      "dCDTAC882_D10_A100", "dCDTAC883_D10_A100"}));
  EXPECT_EQ(devmode.Private(layout::kPrivGCR), 77) << "no GCRBG resource: GCR stays";
  EXPECT_EQ(devmode.Private(layout::kPrivBlackGeneration), 88);
}

TEST_F(HalftoneDevmode, AnUnusableChoiceLeavesTheMembersAsTheyAre) {
  // Pattern 5 is past the two-entry list, and the negative and largest values must not index
  // anything either.
  for (int32_t pattern : {5, -1, INT32_MAX}) {
    devmode.SetPrivate(layout::kPrivDither, 12);
    devmode.SetPrivate(layout::kPrivGrayBits, 8);
    devmode.SetPrivate(layout::kPrivCellSize, 8);
    devmode.SetPrivate(layout::kMdmDitherPattern, pattern);
    // Cleared each round so the count covers this pattern alone.
    world.written.clear();
    ASSERT_TRUE(halftone::SelectHalftone(devmode.data(), devmode.size(), environment));
    EXPECT_EQ(devmode.Halftone(), (std::vector<int32_t>{12, 8, 8})) << pattern;
    EXPECT_EQ(world.written.size(), 4u) << "the present members' tables are still installed";
  }
}

TEST_F(HalftoneDevmode, GcrBgResourcesSetGcrAndBlackGeneration) {
  const struct {
    size_t bytes;
    int32_t gcr, black_generation;
  } cases[] = {{0, 77, 88}, {3, 77, 88}, {4, 1, 88}, {8, 1, 2}, {12, 1, 3}};
  for (const auto& c : cases) {
    std::vector<uint8_t> resource = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    resource.resize(c.bytes);
    // Only table 0's short name carries it; the full name "dCDTAC880_D10_A100" has no GCRBG, so it
    // is found by the short name.
    world.resources[{"GCRBG", "dCDTAC880"}] = resource;
    devmode.SetPrivate(layout::kPrivDither, 12);
    devmode.SetPrivate(layout::kPrivGrayBits, 8);
    devmode.SetPrivate(layout::kPrivCellSize, 8);
    devmode.SetPrivate(layout::kPrivGCR, 77);
    devmode.SetPrivate(layout::kPrivBlackGeneration, 88);
    ASSERT_TRUE(halftone::WriteThresholdTables(devmode.data(), devmode.size(), environment));
    EXPECT_EQ(devmode.Private(layout::kPrivGCR), c.gcr) << c.bytes;
    EXPECT_EQ(devmode.Private(layout::kPrivBlackGeneration), c.black_generation) << c.bytes;
  }
}

TEST_F(HalftoneDevmode, ADevmodeTooShortForTheMembersIsLeftAlone) {
  // A private part of kMdmDitherPattern + 3 bytes ends one byte before the 32-bit choice field
  // does, so the call must fail and leave every byte as it was; one byte more holds the whole
  // field.
  Devmode short_private(layout::kMdmDitherPattern + 3);
  Devmode enough(layout::kMdmDitherPattern + 4);
  for (Devmode* d : {&short_private, &enough}) d->SetPrivate(layout::kPrivDither, 1);
  const std::vector<uint8_t> before = short_private.bytes();
  EXPECT_FALSE(halftone::SelectHalftone(short_private.data(), short_private.size(), environment));
  EXPECT_EQ(short_private.bytes(), before);
  EXPECT_TRUE(halftone::SelectHalftone(enough.data(), enough.size(), environment));
  // The choice field is 0 in a fresh buffer, so entry 0, "Auto=HTDT188", gives 1, 8, 8 in place of
  // the 1 set above.
  EXPECT_EQ(enough.Halftone(), (std::vector<int32_t>{1, 8, 8}));

  // dmDriverExtra claiming more than the buffer holds; dmSize too small for
  // the resolutions; no devmode at all.
  Devmode lying;
  // One private byte more than the buffer holds must make the call fail.
  lying.Put16(layout::kAnsiDriverExtra, layout::kPrivMinSize + 1);
  EXPECT_FALSE(halftone::WriteThresholdTables(lying.data(), lying.size(), environment));
  Devmode small_public;
  // A dmSize that ends one byte into dmYResolution does not cover the whole resolution field.
  small_public.Put16(layout::kAnsiSize, layout::kAnsiYResolution + 1);
  EXPECT_FALSE(halftone::WriteThresholdTables(small_public.data(), small_public.size(),
                                              environment));
  EXPECT_FALSE(halftone::SelectHalftone(nullptr, 0, environment));
  // A length that stops one byte into the 16-bit dmDriverExtra leaves the private size unreadable.
  EXPECT_FALSE(halftone::SelectHalftone(lying.data(), layout::kAnsiDriverExtra + 1, environment));
  // None of the refused calls may have copied a table.
  EXPECT_TRUE(world.written.empty());
}

}  // namespace
