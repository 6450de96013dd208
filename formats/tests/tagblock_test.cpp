/*
 * Tests the ytag tag-block code: how each element form is encoded and read back, how a block
 * grows, what happens when memory runs out, the difference between a copied block and a wrapped
 * one, how the typed getters check what they read, how the reader copes with malformed bytes, and
 * how each entry point rejects a bad handle. The fixture makes every block through a
 * LedgerAllocator and remembers it in open_. Its destructor closes whatever is still open and then
 * requires the ledger to be empty. Expected bytes are built with Concat from Pieces, so a test can
 * mix little-endian words with raw bytes.
 */
#include "tagblock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "ledger_allocator.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian words and raw bytes, concatenated.
struct Piece {
  // Implicit on purpose, so that a plain word such as 5u can stand in a Concat list. The lowest
  // byte comes first, so 0x030201u gives 01 02 03 00.
  Piece(uint32_t word) : bytes{uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                               uint8_t(word >> 24)} {}
  Piece(Bytes raw) : bytes(std::move(raw)) {}
  Bytes bytes;
};

// Pieces are appended in the order listed, with no padding between them.
Bytes Concat(std::initializer_list<Piece> pieces) {
  Bytes out;
  for (const Piece& p : pieces) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
  return out;
}

// Values wrap modulo 256. Sequence(4, 200) is 200 201 202 203, and Sequence(70000) passes through
// 0 after 255.
Bytes Sequence(size_t n, uint8_t first = 1) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = uint8_t(first + i);
  return out;
}

class TagBlock : public ::testing::Test {
 protected:
  // Blocks are closed before the leak check, so a test may leave them open. Any buffer still live
  // after CloseBlock then counts as a leak of the block code.
  ~TagBlock() override {
    for (ytag::Block* b : open_) ytag::CloseBlock(b);
    EXPECT_EQ(ledger_.live(), 0u) << "the block code leaked";
  }

  ytag::Block* Create(uint32_t kind = 0, uint32_t size = 0) {
    // A null result is not remembered, so a failed create is never handed to CloseBlock.
    return Keep(ytag::CreateBlock(ledger_.allocator(), kind, size));
  }
  ytag::Block* Keep(ytag::Block* b) {
    if (b != nullptr) open_.push_back(b);
    return b;
  }
  void Close(ytag::Block* b) {
    // Removing the block from open_ first keeps the destructor from closing it a second time.
    std::erase(open_, b);
    EXPECT_TRUE(ytag::CloseBlock(b));
  }
  static Bytes Contents(const ytag::Block* b) {
    uint32_t length = 0;
    const uint8_t* p = ytag::GetBlock(b, &length);
    return Bytes(p, p + length);
  }

  LedgerAllocator ledger_;
  std::vector<ytag::Block*> open_;
};

struct EncodingCase {
  const char* name;
  uint32_t tag, type, unit;
  Bytes value;
  Bytes encoded;
};

TEST_F(TagBlock, EncodesEachFormAndReadsItBack) {
  const Bytes seventy_k = Sequence(70000);
  const EncodingCase cases[] = {
      {"compact immediate", 5, YTAG_UINT, 4, {7, 0, 0, 0}, Concat({0xD2050007u})},
      {"value above 16 bits", 5, YTAG_UINT, 4, {0x45, 0x23, 0x01, 0},
       Concat({0x92050004u, Bytes{0x45, 0x23, 0x01, 0}})},
      {"array of unit 2", 5, YTAG_UINT, 2, Sequence(10), Concat({0xAA05000Au, Sequence(10)})},
      {"one byte", 1, YTAG_UINT, 1, {0xFF}, Concat({0xC20100FFu})},
      {"signed 16-bit", 9, YTAG_INT, 2, {0x00, 0x80}, Concat({0xC8098000u})},
      {"text", 7, YTAG_TEXT, 2, {'A', 0, 0, 0}, Concat({0xAE070004u, Bytes{'A', 0, 0, 0}})},
      {"shorter than its unit", 5, YTAG_UINT, 4, {1, 2}, Concat({0x92050002u, Bytes{1, 2}})},
      {"type 2 stays compact", 3, 2, 4, {1, 0, 0, 0}, Concat({0xD4030001u})},
      {"tag 511 is compact", 511, YTAG_UINT, 1, {3}, Concat({0xC3FF0003u})},
      {"tag 512 is long", 512, YTAG_UINT, 4, {7, 0, 0, 0},
       Concat({Bytes{0x43, 4, 1, 0}, 7u, 512u})},
      {"long with unit 3 reads 3 bytes", 5, YTAG_UINT, 3, {1, 2, 3},
       Concat({Bytes{0x43, 3, 1, 0}, 0x030201u, 5u})},
      {"unit 8 is long", 5, YTAG_UINT, 8, Sequence(8),
       Concat({Bytes{0x03, 8, 1, 0}, 8u, 5u, Sequence(8)})},
      {"type 4 is long", 5, 4, 1, {9}, Concat({Bytes{0x43, 1, 4, 0}, 9u, 5u})},
      {"70000 bytes is long", 5, YTAG_UINT, 1, seventy_k,
       Concat({Bytes{0x03, 1, 1, 0}, 70000u, 5u, seventy_k})},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ytag::Block* b = Create();
    // Each case gets a fresh block of kind 0. Since kind 0 adds no bytes, Contents is exactly the
    // one element.
    ASSERT_TRUE(ytag::AddElement(b, c.tag, c.type, c.unit, c.value.data(), c.value.size()));
    EXPECT_EQ(Contents(b), c.encoded);
    // EncodedSize has to predict the same byte count that AddElement appends.
    EXPECT_EQ(ytag::EncodedSize(c.tag, c.type, c.unit, c.value.data(), c.value.size()),
              c.encoded.size());

    YTagElement e;
    // Reading the element back checks that tag, type, unit and data survive the round trip.
    ASSERT_TRUE(ytag::GetElement(b, c.tag, &e));
    EXPECT_EQ(e.tag, c.tag);
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.unit, c.unit);
    EXPECT_EQ(Bytes(e.data, e.data + e.length), c.value);
  }
}

TEST_F(TagBlock, KindBecomesElementZero) {
  // The kind is stored as an element with tag 0. 0x12345 does not fit in 16 bits, so it takes the
  // same shape as the "value above 16 bits" case.
  EXPECT_EQ(Contents(Create(2)), (Bytes{0x02, 0x00, 0x00, 0xD2}));
  EXPECT_EQ(Contents(Create(0x12345)), Concat({0x92000004u, 0x12345u}));
  // With kind 0, no element 0 is written at all.
  EXPECT_TRUE(Contents(Create(0)).empty());
  EXPECT_EQ(ytag::GetUINT(Create(0xABCDEF01), 0, 0), 0xABCDEF01u);
}

TEST_F(TagBlock, GrowsByAtLeastTheGrowthSizeAndWipesTheOldBuffer) {
  ytag::Block* b = Create(0, 16);
  const Bytes first = Sequence(8), big = Sequence(40, 100), more = Sequence(4, 200);
  ASSERT_TRUE(ytag::AddElement(b, 1, YTAG_UINT, 1, first.data(), first.size()));  // 12 bytes
  ASSERT_TRUE(ytag::AddElement(b, 2, YTAG_UINT, 1, big.data(), big.size()));      // 44 bytes
  ASSERT_TRUE(ytag::AddElement(b, 3, YTAG_UINT, 1, more.data(), more.size()));    // 8 bytes

  // Buffers of 16, then 16 + 44 (the request beats the growth), then 60 + 16
  // (the growth wins); the handle is the second allocation.
  const std::vector<uint32_t>& sizes = ledger_.allocations();
  ASSERT_EQ(sizes.size(), 4u);
  EXPECT_EQ(sizes[0], 16u);
  // The first add needs 12 bytes and fits in the initial 16. The second brings the total to 56, so
  // a buffer of 16 + 44 = 60 is allocated. The third needs 64 > 60, and since the growth of 16
  // beats the 8 requested, the new buffer is 60 + 16 = 76.
  EXPECT_EQ(sizes[2], 60u);
  EXPECT_EQ(sizes[3], 76u);
  EXPECT_EQ(ledger_.releases().size(), 2u);
  // Each buffer given up during growth must be all zeros when released, as the ledger records.
  for (const auto& r : ledger_.releases()) EXPECT_TRUE(r.zeroed) << "released buffer of " << r.size;

  YTagElement e;
  ASSERT_TRUE(ytag::GetElement(b, 1, &e));
  EXPECT_EQ(Bytes(e.data, e.data + e.length), first);
  ASSERT_TRUE(ytag::GetElement(b, 2, &e));
  EXPECT_EQ(Bytes(e.data, e.data + e.length), big);
  ASSERT_TRUE(ytag::GetElement(b, 3, &e));
  EXPECT_EQ(Bytes(e.data, e.data + e.length), more);
  EXPECT_EQ(Contents(b).size(), 12u + 44u + 8u);
}

TEST_F(TagBlock, FailedGrowthLeavesTheBlockAsItWas) {
  ytag::Block* b = Create(7, 8);
  const Bytes before = Contents(b);
  const Bytes big = Sequence(64);
  // The very next allocation fails, so the block cannot grow.
  ledger_.FailAfter(0);
  EXPECT_FALSE(ytag::AddElement(b, 1, YTAG_UINT, 1, big.data(), big.size()));
  EXPECT_EQ(Contents(b), before);
  ledger_.FailAfter(-1);
  // The same add succeeds once memory is back, and the kind element is still intact.
  ASSERT_TRUE(ytag::AddElement(b, 1, YTAG_UINT, 1, big.data(), big.size()));
  EXPECT_EQ(ytag::GetUINT(b, 0, 0), 7u);
}

TEST_F(TagBlock, CreateFailsCleanlyWhenMemoryRunsOut) {
  for (int n = 0; n < 2; ++n) {
    // With n = 0 the first allocation fails. With n = 1 the second one, the handle, fails after
    // the first buffer was already taken, so that buffer must be given back.
    ledger_.FailAfter(n);
    EXPECT_EQ(ytag::CreateBlock(ledger_.allocator(), 1, 0), nullptr);
    EXPECT_EQ(ledger_.live(), 0u);
  }
}

TEST_F(TagBlock, RejectsElementsItCannotRepresent) {
  ytag::Block* b = Create(1);
  const Bytes before = Contents(b);
  const uint8_t v[4] = {1, 2, 3, 4};
  struct {
    const char* name;
    uint32_t type, unit;
    const void* data;
    uint32_t length;
  } cases[] = {
      {"no data", YTAG_UINT, 4, nullptr, 4},
      {"empty data", YTAG_UINT, 4, v, 0},
      {"unit 0", YTAG_UINT, 0, v, 4},
      {"unit wider than its byte", YTAG_UINT, 256, v, 4},
      {"type wider than its byte", 256, 1, v, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every rejection must leave the block byte-for-byte unchanged. Type and unit each have to fit
    // in one byte, so 256 is refused.
    EXPECT_FALSE(ytag::AddElement(b, 9, c.type, c.unit, c.data, c.length));
    EXPECT_EQ(Contents(b), before);
  }
}

TEST_F(TagBlock, UpdateCopiesAndOpenWraps) {
  ytag::Block* original = Create(3);
  const uint32_t v = 0x10000;
  ASSERT_TRUE(ytag::AddElement(original, 4, YTAG_UINT, 4, &v, 4));
  const Bytes bytes = Contents(original);

  // UpdateBlock copies the bytes into a block that can grow. Adding to the copy leaves the
  // original untouched.
  ytag::Block* copy = Keep(ytag::UpdateBlock(ledger_.allocator(), bytes.data(), bytes.size()));
  ASSERT_NE(copy, nullptr);
  const uint16_t w = 5;
  ASSERT_TRUE(ytag::AddElement(copy, 6, YTAG_UINT, 2, &w, 2));
  EXPECT_EQ(Contents(original), bytes);
  EXPECT_EQ(ytag::GetUINT(copy, 4, 0), 0x10000u);
  EXPECT_EQ(ytag::GetUINT(copy, 6, 0), 5u);

  ytag::Block* view = Keep(ytag::OpenBlock(ledger_.allocator(), bytes.data(), bytes.size()));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(ytag::GetBlock(view, nullptr), bytes.data()) << "a wrapped block is not copied";
  EXPECT_EQ(ytag::GetUINT(view, 0, 0), 3u);
  // A wrapped block refuses additions, and its pointer stays the caller's own buffer.
  EXPECT_FALSE(ytag::AddElement(view, 6, YTAG_UINT, 2, &w, 2));
  EXPECT_EQ(ytag::GetBlock(view, nullptr), bytes.data());

  // Both entry points return null for a null source.
  EXPECT_EQ(ytag::OpenBlock(ledger_.allocator(), nullptr, 4), nullptr);
  EXPECT_EQ(ytag::UpdateBlock(ledger_.allocator(), nullptr, 4), nullptr);
}

TEST_F(TagBlock, GettersCheckTypeUnitAndLength) {
  ytag::Block* b = Create();
  const uint8_t ff = 0xFF;
  const uint16_t minus_two = 0xFFFE;
  const uint32_t big = 0x89ABCDEF;
  const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t two[2] = {0x34, 0x12};
  ASSERT_TRUE(ytag::AddElement(b, 1, YTAG_INT, 1, &ff, 1));
  ASSERT_TRUE(ytag::AddElement(b, 2, YTAG_INT, 2, &minus_two, 2));
  ASSERT_TRUE(ytag::AddElement(b, 3, YTAG_UINT, 4, &big, 4));
  ASSERT_TRUE(ytag::AddElement(b, 4, YTAG_UINT, 1, &ff, 1));
  ASSERT_TRUE(ytag::AddElement(b, 5, YTAG_UINT, 8, eight, 8));
  ASSERT_TRUE(ytag::AddElement(b, 6, YTAG_UINT, 4, two, 2));  // shorter than its unit
  ASSERT_TRUE(ytag::AddElement(b, 1000, YTAG_INT, 4, &big, 4));
  ASSERT_TRUE(ytag::AddElement(b, 1001, YTAG_UINT, 3, eight, 3));

  // GetINT sign-extends from the element's unit, so 0xFF with unit 1 reads as -1 and 0xFFFE with
  // unit 2 reads as -2.
  EXPECT_EQ(ytag::GetINT(b, 1, 0), -1);
  EXPECT_EQ(ytag::GetINT(b, 2, 0), -2);
  EXPECT_EQ(ytag::GetUINT(b, 1, 77), 77u) << "type 0 is not unsigned";
  EXPECT_EQ(ytag::GetINT(b, 3, 77), 77) << "type 1 is not signed";
  EXPECT_EQ(ytag::GetUINT(b, 3, 0), 0x89ABCDEFu);
  EXPECT_EQ(ytag::GetUINT(b, 4, 0), 0xFFu);
  EXPECT_EQ(ytag::GetUINT(b, 5, 77), 77u) << "unit 8 is not an integer unit";
  EXPECT_EQ(ytag::GetUINT(b, 6, 77), 77u) << "no whole unit to read";
  // A tag above 511 uses the long form and still reads back as a signed 32-bit value.
  EXPECT_EQ(ytag::GetINT(b, 1000, 0), int32_t(0x89ABCDEF));
  // Unit 3 is stored but is not an integer unit, so GetUINT returns the default. GetElementPtr can
  // still reach the bytes.
  EXPECT_EQ(ytag::GetUINT(b, 1001, 77), 77u);
  EXPECT_EQ(ytag::GetUINT(b, 99, 77), 77u);

  // GetElementPtr needs an exact match on both type and unit.
  EXPECT_EQ(ytag::GetElementPtr(b, 5, YTAG_UINT, 4), nullptr) << "unit mismatch";
  EXPECT_EQ(ytag::GetElementPtr(b, 5, YTAG_INT, 8), nullptr) << "type mismatch";
  const uint8_t* p = ytag::GetElementPtr(b, 5, YTAG_UINT, 8);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, eight, 8), 0);
  EXPECT_EQ(ytag::GetElementPtr(b, 4, YTAG_UINT, 1), nullptr)
      << "a compact immediate value has no bytes in the block";
  p = ytag::GetElementPtr(b, 1001, YTAG_UINT, 3);
  ASSERT_NE(p, nullptr) << "a long immediate value lives in its header";
  EXPECT_EQ(std::memcmp(p, eight, 3), 0);
}

TEST_F(TagBlock, FirstElementOfATagWins) {
  ytag::Block* b = Create();
  const uint32_t one = 1, two = 2;
  ASSERT_TRUE(ytag::AddElement(b, 8, YTAG_UINT, 4, &one, 4));
  ASSERT_TRUE(ytag::AddElement(b, 8, YTAG_UINT, 4, &two, 4));
  ASSERT_TRUE(ytag::AddElement(b, 8, YTAG_INT, 4, &two, 4));
  // The lookup stops at the first element with tag 8. The signed lookup therefore meets an
  // unsigned element and returns its default rather than going on to the later signed one.
  EXPECT_EQ(ytag::GetUINT(b, 8, 0), 1u);
  EXPECT_EQ(ytag::GetINT(b, 8, 0), 0) << "the first element is unsigned: the default comes back";
  YTagElement e;
  ASSERT_TRUE(ytag::GetElement(b, 8, &e));
  EXPECT_EQ(e.value, 1u);
}

TEST(TagBlockReader, StopsAtMalformedElements) {
  const Bytes good = Concat({0xD2010007u});  // tag 1 = 7, compact immediate
  const struct {
    const char* name;
    Bytes bad;
  } cases[] = {
      {"long header of 0 words", Concat({Bytes{0x00, 1, 1, 0}, 0u, 2u})},
      {"long header of 2 words", Concat({Bytes{0x02, 1, 1, 0}, 0u, 2u})},
      {"long immediate header of 0 words", Concat({Bytes{0x40, 1, 1, 0}, 0u, 2u})},
      {"long header past the end", Bytes{0x0F, 1, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0}},
      {"long data length that would wrap", Concat({Bytes{0x03, 1, 1, 0}, 0xFFFFFFF8u, 2u})},
      {"long data past the end", Concat({Bytes{0x03, 1, 1, 0}, 5u, 2u, Bytes{1, 2, 3, 4}})},
      {"long immediate of unit 8", Concat({Bytes{0x43, 8, 1, 0}, 1u, 2u})},
      {"compact data past the end", Concat({0x82020008u, Bytes{1, 2, 3}})},
      {"compact unit code 3", Concat({0xDA020001u})},
      {"truncated header", Bytes{0x07, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each bad element sits between a good tag-1 element and a tag-2 element.
    Bytes block = good;
    block.insert(block.end(), c.bad.begin(), c.bad.end());
    // An element after the bad one must not be reached by misreading.
    const Bytes after = Concat({0xD2020009u});
    block.insert(block.end(), after.begin(), after.end());
    YTagElement e;
    EXPECT_TRUE(ytag::FindElement(block.data(), block.size(), 1, &e));
    // Tag 3 is absent, so the search has to walk the whole block. It must report nothing, overflow
    // nothing, and not misread the trailing element as tag 3.
    EXPECT_FALSE(ytag::FindElement(block.data(), block.size(), 3, &e));
    EXPECT_EQ(ytag::FindUINT(block.data(), block.size(), 3, 77), 77u);
  }
}

TEST(TagBlockReader, LongElementSizeComesFromItsHeaderLength) {
  // A long header of 4 words: the data starts after 16 bytes.
  const Bytes block = Concat({Bytes{0x04, 1, 1, 0}, 2u, 300u, 0u, Bytes{0xAB, 0xCD}, 0xD2010007u});
  YTagElement e;
  // The reader skips the header by its declared length, so the extra zero word is stepped over.
  // The tag-1 element after the data is then found at its true place.
  ASSERT_TRUE(ytag::FindElement(block.data(), block.size(), 300, &e));
  EXPECT_EQ(e.length, 2u);
  EXPECT_EQ(e.data, block.data() + 16);
  EXPECT_EQ(ytag::FindUINT(block.data(), block.size(), 1, 0), 7u);
}

TEST_F(TagBlock, EveryEntryPointChecksTheSignature) {
  struct {
    char signature[4] = {'X', 'T', 'A', 'G'};
    uint8_t rest[64] = {};
  } fake;
  // The fake handle carries a different four-byte signature and is never added to open_.
  auto* not_a_block = reinterpret_cast<ytag::Block*>(&fake);
  const uint32_t v = 1;
  YTagElement e;
  uint32_t length = 123;
  for (ytag::Block* b : {not_a_block, static_cast<ytag::Block*>(nullptr)}) {
    EXPECT_FALSE(ytag::CloseBlock(b));
    EXPECT_FALSE(ytag::AddElement(b, 1, YTAG_UINT, 4, &v, 4));
    // A rejected GetBlock must not write the length, which is why 123 is checked afterwards.
    EXPECT_EQ(ytag::GetBlock(b, &length), nullptr);
    EXPECT_FALSE(ytag::GetElement(b, 0, &e));
    EXPECT_EQ(ytag::GetElementPtr(b, 0, YTAG_UINT, 4), nullptr);
    EXPECT_EQ(ytag::GetUINT(b, 0, 5), 5u);
    EXPECT_EQ(ytag::GetINT(b, 0, -5), -5);
  }
  EXPECT_EQ(length, 123u);
  EXPECT_TRUE(ledger_.releases().empty()) << "nothing may be freed through a bad handle";

  // A real block still creates and closes normally, leaving nothing live.
  ytag::Block* b = Create(1);
  Close(b);
  EXPECT_EQ(ledger_.live(), 0u);
}

}  // namespace
