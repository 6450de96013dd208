// The Lab cache: slots, the reserved slot 0, collisions, the loop that
// converts through it, first use from two threads.
#include "lab_cache.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Colour = std::array<uint16_t, 4>;

// The four 16-bit words are handed over in host order, as the cache reads them.
const uint8_t* Bytes(const Colour& c) { return reinterpret_cast<const uint8_t*>(c.data()); }

// A converter that counts its calls and answers a value each colour gives.
struct Counting {
  // Tests count calls to tell hits from conversions: a hit makes no call.
  int calls = 0;
  int operator()(const uint8_t* in, uint8_t* out) {
    ++calls;
    uint16_t c[4];
    std::memcpy(c, in, 8);
    // The pad word comes out as 42 whatever went in, so colours that differ only in pad give equal
    // results.
    const uint16_t r[4] = {uint16_t(~c[0]), uint16_t(c[1] ^ 0x5A5A), uint16_t(c[2] + 7), 42};
    std::memcpy(out, r, 8);
    return 1;
  }
};

// Expected must mirror Counting's formula, or every result comparison fails.
Colour Expected(const Colour& c) {
  return {uint16_t(~c[0]), uint16_t(c[1] ^ 0x5A5A), uint16_t(c[2] + 7), 42};
}

// The first colour after `from` with a non-zero key whose slot is `slot`.
Colour ColourInSlot(uint32_t slot, uint16_t from = 0) {
  // c2 is fixed at 0x80, which adds 1 to the slot number, and c1 starts at 1, so the key is never
  // zero.
  for (uint32_t c0 = from; c0 < 0x10000; ++c0) {
    for (uint32_t c1 = 1; c1 < 0x10000; ++c1) {
      if (lab::SlotOf(uint16_t(c0), uint16_t(c1), 0x80) == slot) return {uint16_t(c0), uint16_t(c1), 0x80, 0};
    }
  }
  // All zeros means nothing was found; callers assert against it.
  return {};
}

// Each case traces the shifts and the modulo of SlotOf on known inputs.
TEST(LabCache, SlotFormula) {
  const struct {
    uint16_t c0, c1, c2;
    uint32_t slot;
  } cases[] = {
      {0, 0, 0, 0},
      {0, 0, 127, 0},  // c2 counts from 128 on
      {0, 0, 128, 1},
      {0, 1, 0, 4},
      {1, 0, 0, 2048},
      {0xFFFF, 0xFFFF, 0xFFFF, (0x7FFF800u | 0x3FFFCu | 0x1FFu) % 24007},
      {11, 1483, 0, (11u << 11 | 1483u << 2) % 24007},  // the bits overlap: or, not plus
  };
  // Example for the last case: 11 << 11 is 22528 and 1483 << 2 is 5932; OR gives 24364, which is
  // slot 357, while plus would give 28460, slot 4453.
  for (const auto& c : cases) EXPECT_EQ(lab::SlotOf(c.c0, c.c1, c.c2), c.slot) << c.c0 << "," << c.c1 << "," << c.c2;
  // The size assumes the slots hold no padding between them.
  EXPECT_EQ(lab::kCacheBytes, 24008u * 16u);
}

// Six colours, three conversions: (100, 200, 300) once, with its pad-9 copy and its repeat served
// from the cache, black once, and (5, 6, 7) once.
TEST(LabCache, RepeatsAreServedFromTheCache) {
  auto cache = std::make_unique<lab::LabCache>();
  const std::vector<Colour> in = {{100, 200, 300, 0}, {100, 200, 300, 9}, {0, 0, 0, 0},
                                  {0, 0, 0, 0},       {100, 200, 300, 0}, {5, 6, 7, 0}};
  std::vector<Colour> out(in.size());
  Counting convert;
  EXPECT_EQ(lab::ConvertThroughCache(cache.get(), Bytes(in[0]), in.size(),
                                     reinterpret_cast<uint8_t*>(out.data()), convert), 1);
  EXPECT_EQ(convert.calls, 3) << "the pad word is not part of the key; (0,0,0) has its own slot";
  for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[i], Expected(in[i])) << i;
}

// The search starts at c0 = 1, so the colour shares slot 0 with black without being black.
TEST(LabCache, SlotZeroKeepsOnlyBlack) {
  auto cache = std::make_unique<lab::LabCache>();
  const Colour zero_slot = ColourInSlot(0, 1);
  ASSERT_NE(zero_slot, (Colour{}));
  const Colour black = {0, 0, 0, 0};
  const std::vector<Colour> in = {black, zero_slot, zero_slot, black, zero_slot};
  std::vector<Colour> out(in.size());
  Counting convert;
  lab::ConvertThroughCache(cache.get(), Bytes(in[0]), in.size(), reinterpret_cast<uint8_t*>(out.data()), convert);
  // Calls go black, other, other, then black is a hit, then other again: the uncacheable colour is
  // converted on each of its three uses.
  EXPECT_EQ(convert.calls, 4) << "black once, the other slot-0 colour every time";
  for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[i], Expected(in[i])) << i;
}

// b starts its search after a's c0, so it is a different colour in slot 777.
TEST(LabCache, CollidingColoursEvictEachOther) {
  auto cache = std::make_unique<lab::LabCache>();
  const Colour a = ColourInSlot(777);
  const Colour b = ColourInSlot(777, uint16_t(a[0] + 1));
  ASSERT_NE(a, b);
  const std::vector<Colour> in = {a, b, a, a, b};
  std::vector<Colour> out(in.size());
  Counting convert;
  lab::ConvertThroughCache(cache.get(), Bytes(in[0]), in.size(), reinterpret_cast<uint8_t*>(out.data()), convert);
  EXPECT_EQ(convert.calls, 4) << "a, b, a again after b evicted it, then b";
  for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[i], Expected(in[i])) << i;
}

// The converter returns 3 on its first call and 0 on its second, so the loop stops before the
// third colour and stores nothing for the failing one.
TEST(LabCache, AFailedConversionStopsTheLoopAndIsNotCached) {
  auto cache = std::make_unique<lab::LabCache>();
  const std::vector<Colour> in = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  std::vector<Colour> out(in.size());
  int calls = 0;
  auto fail_second = [&](const uint8_t* colour, uint8_t* result) {
    ++calls;
    std::memcpy(result, colour, 8);
    return calls == 2 ? 0 : 3;  // the converter's own non-zero result is passed on
  };
  EXPECT_EQ(lab::ConvertThroughCache(cache.get(), Bytes(in[0]), in.size(), reinterpret_cast<uint8_t*>(out.data()), fail_second), 0);
  EXPECT_EQ(calls, 2);
  uint8_t result[8];
  // Only the colour converted before the failure was stored.
  EXPECT_TRUE(cache->Lookup(Bytes(in[0]), result));
  EXPECT_FALSE(cache->Lookup(Bytes(in[1]), result));
  // Call 3 converts in[2] and returns 3, and that result is passed on and stored.
  EXPECT_EQ(lab::ConvertThroughCache(cache.get(), Bytes(in[2]), 1, result, fail_second), 3);
  // The second pass is all hits, so no conversion runs and the initial 1 is returned.
  EXPECT_EQ(lab::ConvertThroughCache(cache.get(), Bytes(in[2]), 1, result, fail_second), 1)
      << "every colour cached: TRUE";
  // With count 0 the loop never runs, and neither pointer is read.
  EXPECT_EQ(lab::ConvertThroughCache(cache.get(), nullptr, 0, nullptr, fail_second), 1);
}

// An allocator that always fails leaves Get null, so the loop converts every colour, repeats
// included.
TEST(LabCache, WithoutACacheEveryColourIsConverted) {
  lab::LazyLabCache lazy([]() -> lab::LabCache* { return nullptr; });
  EXPECT_EQ(lazy.Get(), nullptr);
  const std::vector<Colour> in = {{1, 2, 3, 0}, {1, 2, 3, 0}};
  std::vector<Colour> out(in.size());
  Counting convert;
  lab::ConvertThroughCache(lazy.Get(), Bytes(in[0]), in.size(), reinterpret_cast<uint8_t*>(out.data()), convert);
  EXPECT_EQ(convert.calls, 2);
  EXPECT_EQ(out[1], Expected(in[1]));
}

// made is static because Allocate is a plain function pointer, and only a lambda without captures
// converts to one.
TEST(LabCache, FirstUseFromTwoThreadsMakesOneCache) {
  static std::atomic<int> made{0};
  // Twenty rounds give the two threads more chances to reach Get at the same moment.
  for (int round = 0; round < 20; ++round) {
    made = 0;
    lab::LazyLabCache lazy([]() -> lab::LabCache* {
      ++made;
      return new lab::LabCache();
    });
    std::atomic<bool> go{false};
    lab::LabCache* seen[2] = {};
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
      threads[t] = std::thread([&, t] {
        // Both threads spin here until go is set, so their Get calls start close together.
        while (!go) {
        }
        seen[t] = lazy.Get();
      });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(lazy.Get(), seen[0]);
    // Each thread allocates at most once, so two allocations mean one copy lost and was freed.
    EXPECT_LE(made.load(), 2) << "a losing copy is freed (the sanitizers see a leak otherwise)";
  }
}

// Two threads alternate two colours that share slot 4242, each in the other's order, so stores and
// lookups race on one slot.
TEST(LabCache, ThreadsStoringCollidingColoursNeverMixKeyAndResult) {
  auto cache = std::make_unique<lab::LabCache>();
  const Colour a = ColourInSlot(4242);
  const Colour b = ColourInSlot(4242, uint16_t(a[0] + 1));
  std::atomic<int> wrong{0};
  auto work = [&](const Colour& mine, const Colour& other) {
    Counting convert;
    for (int i = 0; i < 200000; ++i) {
      // Odd iterations use mine and even ones use other; the two threads start with opposite
      // colours.
      const Colour& c = (i & 1) ? mine : other;
      Colour out;
      lab::ConvertThroughCache(cache.get(), Bytes(c), 1, reinterpret_cast<uint8_t*>(out.data()), convert);
      // A hit that returned the other colour's result would show up here as a mismatch.
      if (out != Expected(c)) ++wrong;
    }
  };
  std::thread t1(work, a, b), t2(work, b, a);
  t1.join();
  t2.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
