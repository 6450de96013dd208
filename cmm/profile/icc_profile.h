// Reading ICC colour profiles held in memory.
//
// The part of the format read here (all fields big-endian):
//
//   offset 0    128 bytes  header
//   offset 128  4 bytes    tag count N
//   offset 132  12*N bytes tag table, one entry per tag:
//                 +0 signature, +4 data offset, +8 data size
//
// An element's data lie at [data offset, data offset + data size) of the
// file. Signatures are handed out and compared as the raw 32-bit value of
// their four file bytes (the host's load of them, not converted), which is
// what callers of the colour shim pass back in.
//
// Profiles come from files anyone can write, so every byte is untrusted: a
// file shorter than the header or the tag count, a tag table running past
// the end of the file, an element outside the file and an offset past the
// element's end are each refused with their own status; sizes are summed
// in 64 bits, so nothing wraps. Plain portable C++, no windows.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace icc {

inline constexpr size_t kHeaderSize = 128;
inline constexpr size_t kTagCountOffset = 128;
inline constexpr size_t kTagTableOffset = 132;
inline constexpr size_t kTagEntrySize = 12;

enum class Status {
  kOk,
  kTruncated,        // the file ends inside the header, the count or the tag table
  kBadIndex,         // a tag index outside 1..count
  kTagNotFound,      // no entry carries the signature
  kElementOutside,   // the element's data do not lie inside the file
  kOffsetPastElement,// the offset asked for lies past the element's end
};

struct TagEntry {
  uint32_t signature;  // raw, as the file holds it
  uint32_t offset;     // host order
  uint32_t size;       // host order
};

// A profile's bytes; the caller keeps them alive.
class ProfileView {
 public:
  ProfileView(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

  // Copies the 128 header bytes as the file holds them.
  Status Header(uint8_t out[kHeaderSize]) const;
  // The tag count in host order. Needs only the header and the count.
  Status TagCount(uint32_t* count) const;
  // Entry number `index`, counted from 1. The whole table must lie inside
  // the file for any entry to be read.
  Status TagAt(uint32_t index, TagEntry* entry) const;
  // The first entry carrying `signature` (raw).
  Status FindTag(uint32_t signature, TagEntry* entry) const;

  // Where an element's bytes from `offset` on lie: checks the element
  // against the file and the offset against the element, and gives the
  // number of bytes from `offset` to the element's end.
  Status ElementRange(const TagEntry& entry, uint32_t offset, const uint8_t** data,
                      uint32_t* available) const;

 private:
  Status CheckTable(uint32_t* count) const;

  const uint8_t* bytes_;
  size_t size_;
};

}  // namespace icc
