/*
 * Caches 8-byte colour results in a direct-mapped table shared by threads, keyed by the first
 * three 16-bit words of each colour. Lookup and Store both go through SlotFor, which picks the
 * table slot or the separate black slot and flags other slot-0 colours as uncacheable. Each slot's
 * key word doubles as a sequence lock: Store makes it odd while writing, and Lookup checks it
 * before and after reading the result. LazyLabCache::Get allocates on first use and settles races
 * with one compare-exchange on the shared pointer.
 */
#include "lab_cache.h"

#include <cstring>
#include <new>

namespace lab {

namespace {

constexpr uint64_t kKeyMask = 0x0000FFFFFFFFFFFFull;
constexpr int kSequenceShift = 48;

void Components(const uint8_t colour[kColourSize], uint16_t c[3]) {
  // Only the first six bytes are read, so the pad word never reaches the key or the slot choice.
  std::memcpy(c, colour, 3 * sizeof(uint16_t));
}

uint64_t KeyOf(const uint16_t c[3]) {
  return uint64_t(c[0]) | uint64_t(c[1]) << 16 | uint64_t(c[2]) << 32;
}

uint16_t Sequence(uint64_t word) { return uint16_t(word >> kSequenceShift); }

}  // namespace

uint32_t SlotOf(uint16_t c0, uint16_t c1, uint16_t c2) {
  return ((uint32_t(c0) << 11) | (uint32_t(c1) << 2) | (uint32_t(c2) >> 7)) % kSlots;
}

const LabCache::Slot& LabCache::SlotFor(const uint8_t colour[kColourSize], bool* cacheable) const {
  uint16_t c[3];
  Components(colour, c);
  const uint32_t slot = SlotOf(c[0], c[1], c[2]);
  *cacheable = slot != 0 || KeyOf(c) == 0;
  // A slot-0 colour with a non-zero key still gets black_ back, so callers must test the flag
  // before reading or writing the slot.
  return slot == 0 ? black_ : table_[slot];
}

bool LabCache::Lookup(const uint8_t colour[kColourSize], uint8_t result[kColourSize]) const {
  bool cacheable = false;
  const Slot& slot = SlotFor(colour, &cacheable);
  if (!cacheable) return false;
  uint16_t c[3];
  Components(colour, c);
  const uint64_t before = slot.key.load(std::memory_order_acquire);
  const uint16_t sequence = Sequence(before);
  if (sequence == 0 || (sequence & 1) != 0 || (before & kKeyMask) != KeyOf(c)) return false;
  const uint64_t value = slot.result.load(std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_acquire);
  // The whole key word is re-read, sequence included, to catch a store that began or ended while
  // the result was being read; such a result is dropped as a miss.
  if (slot.key.load(std::memory_order_relaxed) != before) return false;
  std::memcpy(result, &value, kColourSize);
  return true;
}

void LabCache::Store(const uint8_t colour[kColourSize], const uint8_t result[kColourSize]) {
  bool cacheable = false;
  Slot& slot = const_cast<Slot&>(SlotFor(colour, &cacheable));
  if (!cacheable) return;
  uint64_t before = slot.key.load(std::memory_order_relaxed);
  const uint16_t sequence = Sequence(before);
  if ((sequence & 1) != 0) return;  // another store is under way
  const uint64_t writing = (before & kKeyMask) | uint64_t(uint16_t(sequence + 1)) << kSequenceShift;
  // This fails when another store changed the word after it was read; that store keeps the slot
  // and this result is dropped.
  if (!slot.key.compare_exchange_strong(before, writing, std::memory_order_acquire)) return;
  std::atomic_thread_fence(std::memory_order_release);
  uint64_t value;
  std::memcpy(&value, result, kColourSize);
  slot.result.store(value, std::memory_order_relaxed);
  // Example: sequence 0xFFFE becomes 0xFFFF while writing, then wraps to 0 here and is bumped to
  // 2.
  uint16_t next = uint16_t(sequence + 2);
  if (next == 0) next = 2;  // 0 means never written
  uint16_t c[3];
  Components(colour, c);
  // The new colour's key and the even sequence are published in one store, after the result.
  slot.key.store(KeyOf(c) | uint64_t(next) << kSequenceShift, std::memory_order_release);
}

LabCache* LazyLabCache::NewCache() { return new (std::nothrow) LabCache(); }

LazyLabCache::~LazyLabCache() { delete cache_.load(std::memory_order_acquire); }

LabCache* LazyLabCache::Get() {
  LabCache* cache = cache_.load(std::memory_order_acquire);
  if (cache != nullptr) return cache;
  LabCache* made = allocate_();
  if (made == nullptr) return nullptr;
  if (cache_.compare_exchange_strong(cache, made, std::memory_order_acq_rel)) return made;
  delete made;  // another thread published its cache first
  // The failed compare-exchange loaded the winning pointer into cache.
  return cache;
}

}  // namespace lab
