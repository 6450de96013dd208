/*
 * Tests how an information block that the core appends behind an ANSI devmode's private part is
 * folded into that part. FinishInfoBlock checks the block's length, grows dmDriverExtra over the
 * block, stores the old private length at the given offset and may replace the block's trace
 * flags. RoomForInfoBlock is the check made before the core is called, and FinishInfoBlock repeats
 * it afterwards.
 */
#include "info_attach.h"

#include <gtest/gtest.h>

#include <vector>

#include "byteorder.h"
#include "devmode_layout.h"

namespace {

namespace layout = devmode_layout;

// 156 is the ANSI public size that ends after the form name. With kPrivMinSize private bytes, the
// block starts at 156 + kPrivMinSize.
constexpr uint32_t kPublic = 156;
constexpr uint32_t kPrivate = layout::kPrivMinSize;

// An ANSI devmode in the conversion buffer with a block of `block_length`
// bytes appended behind its private part, as the core leaves it.
std::vector<uint8_t> WithBlock(uint32_t block_length, uint32_t extra = kPrivate) {
  std::vector<uint8_t> buffer(shim::kConversionBuffer);
  bytes::Store16(&buffer[layout::kAnsiSize], kPublic);
  bytes::Store16(&buffer[layout::kAnsiDriverExtra], static_cast<uint16_t>(extra));
  // The block begins right where dmDriverExtra says the private part ends.
  uint8_t* block = &buffer[kPublic + extra];
  bytes::Store32(block + layout::kInfoVersion, 0x500);
  bytes::Store32(block + layout::kInfoLength, block_length);
  bytes::Store32(block + layout::kInfoTraceFlags, 3);
  return buffer;
}

TEST(InfoAttach, TheBlockJoinsThePrivatePartForTheDriver) {
  // Each private length offset gets the same treatment; only the place of the old length word
  // differs.
  for (uint32_t at : {layout::kPrivLengthX64, layout::kPrivLengthI386}) {
    std::vector<uint8_t> dm = WithBlock(0x200);
    // 0x1F is the trace flags to write over the core's 3, as taken from CD_Debug.
    const auto sizes = shim::FinishInfoBlock(dm.data(), dm.size(), 0x1F, at);
    ASSERT_TRUE(sizes) << at;
    EXPECT_EQ(sizes->driver_extra, kPrivate + 0x200);
    EXPECT_EQ(bytes::Load16(&dm[layout::kAnsiDriverExtra]), kPrivate + 0x200);
    EXPECT_EQ(bytes::Load32(&dm[kPublic + at]), kPrivate) << "the private length word holds the old dmDriverExtra";
    EXPECT_EQ(bytes::Load32(&dm[kPublic + kPrivate + layout::kInfoTraceFlags]), 0x1Fu);
  }
  // Without "CD_Debug" the core's trace flags stay.
  std::vector<uint8_t> dm = WithBlock(0x200);
  ASSERT_TRUE(shim::FinishInfoBlock(dm.data(), dm.size(), std::nullopt, layout::kPrivLength));
  EXPECT_EQ(bytes::Load32(&dm[kPublic + kPrivate + layout::kInfoTraceFlags]), 3u);
}

TEST(InfoAttach, BlockLengthsThatDoNotFitAreRefused) {
  const struct {
    uint32_t length;
    bool ok;
    const char* why;
  } cases[] = {
      {shim::kSmallestInfoBlock, true, "version and length only"},
      {shim::kSmallestInfoBlock - 1, false, "shorter than its own words"},
      {0, false, "no length"},
      {shim::kLargestInfoBlock, true, "the largest accepted"},
      {shim::kLargestInfoBlock + 1, false, "larger than any accepted block"},
      {0xFFFFFFFF, false, "a length that would wrap"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> dm = WithBlock(c.length);
    const std::vector<uint8_t> before = dm;
    // Trace flags are asked for in every case, so any write to a refused devmode would show in the
    // comparison with its copy.
    EXPECT_EQ(shim::FinishInfoBlock(dm.data(), dm.size(), 1, layout::kPrivLength).has_value(), c.ok)
        << c.length << ": " << c.why;
    if (!c.ok) {
      EXPECT_EQ(dm, before) << "a refused devmode is left as it was";
    }
  }
  // A short block still gets its length accounted, but no trace word
  // outside it is written.
  std::vector<uint8_t> dm = WithBlock(0x40);
  // A 0x40-byte block is accepted but is too short to reach the trace word, so the core's 3 stays.
  ASSERT_TRUE(shim::FinishInfoBlock(dm.data(), dm.size(), 0x1F, layout::kPrivLength));
  EXPECT_EQ(bytes::Load32(&dm[kPublic + kPrivate + layout::kInfoTraceFlags]), 3u);
}

TEST(InfoAttach, RoomIsCheckedBeforeTheCoreIsCalled) {
  const uint32_t at = layout::kPrivLength;
  // The most private bytes that still leave room for the largest block in the conversion buffer
  // behind a 156-byte public part.
  const uint32_t most = shim::kConversionBuffer - shim::kLargestInfoBlock - kPublic;
  EXPECT_TRUE(shim::RoomForInfoBlock({kPublic, most}, at));
  EXPECT_FALSE(shim::RoomForInfoBlock({kPublic, most + 1}, at)) << "the largest block would not fit";
  // The private part must reach past the four-byte length word at `at`: at + 4 fits, at + 3 does
  // not.
  EXPECT_TRUE(shim::RoomForInfoBlock({kPublic, at + 4}, at));
  EXPECT_FALSE(shim::RoomForInfoBlock({kPublic, at + 3}, at)) << "no room for the private length word";
  EXPECT_FALSE(shim::RoomForInfoBlock({kPublic, 0}, at));
  // A devmode the core was given too full a buffer for is refused after
  // the call as well.
  std::vector<uint8_t> dm = WithBlock(0x200, most + 1);
  EXPECT_FALSE(shim::FinishInfoBlock(dm.data(), dm.size(), 1, at));
}

}  // namespace
