// The caches of fonts and glyphs already defined in the journal: sorted
// arrays of fixed-size records keyed by their first 32-bit word, searched by
// bisection and grown in steps of 64 records.
#pragma once

#include <cstdint>

#include "journal_format.h"

namespace driver {

struct SortedArray {
  uint8_t* data;
  uint32_t count;
  uint32_t capacity;  // records
};

inline constexpr uint32_t kCacheGrowth = 64;

// The record whose key equals the key of `record`, inserting a copy of
// `record` in key order when there is none yet. Null when the array is full
// and cannot grow. Keys compare as unsigned numbers: an ordering by their
// signed difference is not transitive and would lose records. Pointers into
// the array are valid until the next insertion.
void* CacheFind(SortedArray* array, uint32_t record_size, const void* record);
void ReleaseArray(SortedArray* array);

// A glyph of a font: defined once per document with IMFR_GLYPH.
struct GlyphEntry {
  uint32_t code;  // key: the character code
  int32_t box[4]; // x0, y0, x1, y1 around the glyph origin, y counted upward
  uint32_t id;    // 0 until its record is written
};

// A font: defined once per document with IMFR_FONT.
struct FontEntry {
  uint32_t uniq;  // key: the engine's iUniq
  uint32_t id;    // 0 until its record is written
  uint8_t descriptor[journal::kFontDescriptorSize];
  SortedArray glyphs;
};

struct FontCache {
  SortedArray fonts;
};

// Frees every font's glyphs and the fonts; the cache is empty afterwards.
void ReleaseFontCache(FontCache* cache);

}  // namespace driver
