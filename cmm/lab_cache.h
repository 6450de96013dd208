// The per-transform cache of Lab to CMYK results.
//
// Colours are packed in 8 bytes: four 16-bit words in host order, L, a, b
// and a pad word in; C, M, Y, K out. The cache is direct-mapped: 24007
// slots, the colour (c0, c1, c2) going to slot
//
//     ((c0 << 11) | (c1 << 2) | (c2 >> 7)) mod 24007    (32-bit arithmetic)
//
// plus a separate slot for (0, 0, 0). Slot 0 of the table is reserved: only
// (0, 0, 0) maps there, and it is kept in the separate slot; other colours
// that land on slot 0 are never cached. A lookup hits when the stored key's
// three components equal the colour's (the pad word is not compared); a
// store overwrites whatever the slot held. 24008 slots of 16 bytes come to
// 384128 bytes per transform.
//
// Several threads may convert through one transform at once. Each slot is
// two 64-bit words, the key word and the result; the key word's pad field
// holds a sequence number that a store makes odd while it writes the
// result, so a lookup that races a store sees a miss, never a key with
// another colour's result. A store that finds another store under way
// leaves the slot alone. Sequence 0 marks a slot never written.
//
// Plain portable C++, no windows.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace lab {

inline constexpr uint32_t kSlots = 24007;
inline constexpr size_t kColourSize = 8;

uint32_t SlotOf(uint16_t c0, uint16_t c1, uint16_t c2);

class LabCache {
 public:
  // Copies the cached result of `colour` into `result` when there is one.
  bool Lookup(const uint8_t colour[kColourSize], uint8_t result[kColourSize]) const;
  // Keeps `result` for `colour`, unless the colour lands on reserved slot 0.
  void Store(const uint8_t colour[kColourSize], const uint8_t result[kColourSize]);

 private:
  struct Slot {
    std::atomic<uint64_t> key{0};     // c0 | c1 << 16 | c2 << 32 | sequence << 48
    std::atomic<uint64_t> result{0};
  };
  const Slot& SlotFor(const uint8_t colour[kColourSize], bool* cacheable) const;

  Slot table_[kSlots];
  Slot black_;  // (0, 0, 0)
};

inline constexpr size_t kCacheBytes = sizeof(LabCache);

// The cache of one transform, made on first use. Two threads that both
// find it missing may both allocate one; the first to publish its own
// wins and the other frees its copy, so every caller sees the same cache.
class LazyLabCache {
 public:
  using Allocate = LabCache* (*)();
  static LabCache* NewCache();

  explicit LazyLabCache(Allocate allocate = &NewCache) : allocate_(allocate) {}
  ~LazyLabCache();
  LazyLabCache(const LazyLabCache&) = delete;
  LazyLabCache& operator=(const LazyLabCache&) = delete;

  // The cache, or null when it cannot be allocated (then the next call
  // tries again).
  LabCache* Get();

 private:
  Allocate allocate_;
  std::atomic<LabCache*> cache_{nullptr};
};

// Converts `count` packed colours through `cache` (which may be null: then
// every colour is converted). `convert(colour, result)` converts one colour
// and returns the converter's result; a zero result stops the loop and is
// returned. Otherwise the result of the last conversion is returned, or 1
// when every colour was cached.
template <class Convert>
int ConvertThroughCache(LabCache* cache, const uint8_t* colours, size_t count, uint8_t* results,
                        Convert&& convert) {
  int result = 1;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* colour = colours + i * kColourSize;
    uint8_t* out = results + i * kColourSize;
    if (cache != nullptr && cache->Lookup(colour, out)) continue;
    result = convert(colour, out);
    if (result == 0) return result;
    if (cache != nullptr) cache->Store(colour, out);
  }
  return result;
}

}  // namespace lab
