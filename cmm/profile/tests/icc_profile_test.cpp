// The ICC reader on the synthetic profile and on every damaged copy of it.
#include "icc_profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "synthetic_profile.h"

namespace {

using icc::Status;
using synthetic_profile::Breaks;
using synthetic_profile::Raw;

// Checks every query against the known layout: two tags, desc first and wtpt second.
TEST(IccProfile, ReadsTheSyntheticProfile) {
  const std::vector<uint8_t> bytes = synthetic_profile::Profile();
  const icc::ProfileView view(bytes.data(), bytes.size());

  uint8_t header[icc::kHeaderSize];
  ASSERT_EQ(view.Header(header), Status::kOk);
  // The header is copied byte for byte, not decoded.
  EXPECT_EQ(std::memcmp(header, bytes.data(), sizeof header), 0) << "copied as the file holds it";

  uint32_t count = 0;
  ASSERT_EQ(view.TagCount(&count), Status::kOk);
  EXPECT_EQ(count, 2u);

  icc::TagEntry entry{};
  ASSERT_EQ(view.TagAt(2, &entry), Status::kOk);
  EXPECT_EQ(entry.signature, Raw("wtpt"));
  EXPECT_EQ(entry.offset, synthetic_profile::kWtptOffset);
  EXPECT_EQ(entry.size, synthetic_profile::kWtptSize);
  // Index 0 and count + 1 lie just outside the 1-based range.
  EXPECT_EQ(view.TagAt(0, &entry), Status::kBadIndex);
  EXPECT_EQ(view.TagAt(3, &entry), Status::kBadIndex);

  // The table is intact, so a signature that no entry carries gives kTagNotFound and not a
  // truncation status.
  EXPECT_EQ(view.FindTag(Raw("cprt"), &entry), Status::kTagNotFound);
  // The raw value, not the big-endian reading of the signature.
  EXPECT_EQ(view.FindTag(0x64657363, &entry), Status::kTagNotFound);
  ASSERT_EQ(view.FindTag(Raw("desc"), &entry), Status::kOk);
  const uint8_t* data = nullptr;
  uint32_t available = 0;
  // Offset 0 gives the element's whole 12 bytes, beginning with the text the synthetic profile
  // writes.
  ASSERT_EQ(view.ElementRange(entry, 0, &data, &available), Status::kOk);
  EXPECT_EQ(available, synthetic_profile::kDescSize);
  EXPECT_EQ(std::memcmp(data, "synthetic", 9), 0);
}

// Walks one offset across the 20-byte wtpt element, whose byte i holds 0x10 + i.
TEST(IccProfile, OffsetsWithinAnElement) {
  const std::vector<uint8_t> bytes = synthetic_profile::Profile();
  const icc::ProfileView view(bytes.data(), bytes.size());
  icc::TagEntry entry{};
  ASSERT_EQ(view.FindTag(Raw("wtpt"), &entry), Status::kOk);
  const struct {
    uint32_t offset;
    Status status;
    uint32_t available;
  } cases[] = {
      {0, Status::kOk, 20},
      {5, Status::kOk, 15},
      {20, Status::kOk, 0},  // the element's end: nothing left, but no fault
      {21, Status::kOffsetPastElement, 0},
      {0xFFFFFFFF, Status::kOffsetPastElement, 0},
  };
  // Each case checks the status, and on success also the byte count left.
  for (const auto& c : cases) {
    const uint8_t* data = nullptr;
    uint32_t available = 0;
    EXPECT_EQ(view.ElementRange(entry, c.offset, &data, &available), c.status) << c.offset;
    if (c.status == Status::kOk) {
      EXPECT_EQ(available, c.available) << c.offset;
      if (available > 0) {
        // Example: offset 5 points at byte 0x15.
        EXPECT_EQ(*data, 0x10 + c.offset);
      }
    }
  }
}

// Breaks is ordered header, count, tag table, wtpt, so each query must succeed exactly when the
// damage lies in a later stage than the one it reads.
TEST(IccProfile, DamagedCopiesFailFromTheFirstQueryTheyBreak) {
  for (const auto& damaged : synthetic_profile::DamagedCopies()) {
    SCOPED_TRACE(damaged.name);
    // An exact-size copy, so the sanitizers see any read past its end.
    std::vector<uint8_t> bytes = damaged.bytes;
    const icc::ProfileView view(bytes.data(), bytes.size());
    uint8_t header[icc::kHeaderSize];
    uint32_t count = 0;
    icc::TagEntry entry{};
    // Example: header-only (128 bytes) breaks kCount, so Header succeeds and TagCount fails.
    EXPECT_EQ(view.Header(header) == Status::kOk, damaged.breaks > Breaks::kHeader);
    EXPECT_EQ(view.TagCount(&count) == Status::kOk, damaged.breaks > Breaks::kCount);
    // count-huge keeps a readable count but fails every table query, because the table it
    // describes cannot fit.
    const bool table_ok = damaged.breaks > Breaks::kTagTable;
    EXPECT_EQ(view.TagAt(1, &entry), table_ok ? Status::kOk : Status::kTruncated);
    EXPECT_EQ(view.FindTag(Raw("desc"), &entry), table_ok ? Status::kOk : Status::kTruncated);
    // Element checks need a readable table to find their entries.
    if (!table_ok) continue;
    const uint8_t* data = nullptr;
    uint32_t available = 0;
    EXPECT_EQ(view.ElementRange(entry, 0, &data, &available), Status::kOk) << "desc is intact";
    // Damage confined to wtpt's offset or size leaves the table, and so the search, intact.
    ASSERT_EQ(view.FindTag(Raw("wtpt"), &entry), Status::kOk);
    // Each wtpt damage, including the 64-bit cases whose sums would wrap in 32 bits, puts the
    // element outside the 188-byte file.
    EXPECT_EQ(view.ElementRange(entry, 0, &data, &available), Status::kElementOutside);
  }
}

}  // namespace
