/*
 * Bisection finds where a key belongs. The record already under that key is returned; otherwise
 * the tail moves up one place and a copy is inserted, after the buffer first grows if it is full.
 * Growth copies the live records into a zeroed buffer and frees the old one, so earlier slot
 * pointers go stale. Fonts embed their glyph arrays, so release frees each font's glyphs before
 * the fonts.
 */
#include "font_cache.h"

#include <cstring>

#include "pool.h"

namespace driver {
namespace {

uint32_t KeyOf(const void* record) {
  // The key is read with memcpy because records start at any multiple of record_size in a byte
  // buffer.
  uint32_t key;
  std::memcpy(&key, record, sizeof key);
  return key;
}

// The first index whose key is not below `key`.
uint32_t LowerBound(const SortedArray* array, uint32_t record_size, uint32_t key) {
  // For example, with keys 3, 7, 9 and key 8: middle 1 (7 < 8) sets low to 2, then middle 2 (9)
  // sets high to 2, giving 2.
  uint32_t low = 0, high = array->count;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (KeyOf(array->data + middle * record_size) < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

bool Grow(SortedArray* array, uint32_t record_size) {
  const uint64_t capacity = uint64_t{array->capacity} + kCacheGrowth;
  if (capacity * record_size > 0x7FFFFFFF) return false;
  auto* grown = static_cast<uint8_t*>(
      AllocateZeroed(static_cast<unsigned long>(capacity * record_size)));
  if (grown == nullptr) return false;
  if (array->count != 0) std::memcpy(grown, array->data, array->count * record_size);
  Free(array->data);
  array->data = grown;
  array->capacity = static_cast<uint32_t>(capacity);
  return true;
}

}  // namespace

void* CacheFind(SortedArray* array, uint32_t record_size, const void* record) {
  const uint32_t key = KeyOf(record);
  const uint32_t at = LowerBound(array, record_size, key);
  uint8_t* slot = array->data + at * record_size;
  if (at < array->count && KeyOf(slot) == key) return slot;
  if (array->count == array->capacity) {
    if (!Grow(array, record_size)) return nullptr;
    // Growing moved the data, so the slot is recomputed in the new buffer.
    slot = array->data + at * record_size;
  }
  // Inserting in place keeps the order without sorting the whole array.
  for (uint32_t i = array->count; i > at; --i) {
    // Copying from the back moves each record before it is overwritten: with count 3 and at 1,
    // record 2 moves to 3, then 1 moves to 2.
    std::memcpy(array->data + i * record_size, array->data + (i - 1) * record_size, record_size);
  }
  std::memcpy(slot, record, record_size);
  ++array->count;
  return slot;
}

void ReleaseArray(SortedArray* array) {
  Free(array->data);
  array->data = nullptr;
  // Zeroed fields let ReleaseFontCache run again, as both DrvEndDoc and DestroyPdev do, without
  // walking freed glyph arrays.
  array->count = 0;
  array->capacity = 0;
}

void ReleaseFontCache(FontCache* cache) {
  auto* fonts = reinterpret_cast<FontEntry*>(cache->fonts.data);
  for (uint32_t i = 0; i < cache->fonts.count; ++i) ReleaseArray(&fonts[i].glyphs);
  ReleaseArray(&cache->fonts);
}

}  // namespace driver
