/*
 * Reads an in-memory ICC profile's header, tag count, tag table and element bounds, checking each
 * read against the buffer size first. TagAt and FindTag go through CheckTable, so no entry is read
 * unless the whole table fits. ElementRange checks an entry against the file only when it is used.
 * Fields are converted from big-endian, except the signature, which is loaded raw.
 */
#include "icc_profile.h"

#include <cstring>

namespace icc {

namespace {

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint32_t Raw32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace

Status ProfileView::Header(uint8_t out[kHeaderSize]) const {
  // A buffer shorter than 128 bytes is refused, and out is left unwritten.
  if (size_ < kHeaderSize) return Status::kTruncated;
  std::memcpy(out, bytes_, kHeaderSize);
  return Status::kOk;
}

Status ProfileView::TagCount(uint32_t* count) const {
  if (size_ < kTagTableOffset) return Status::kTruncated;
  *count = BigEndian32(bytes_ + kTagCountOffset);
  return Status::kOk;
}

Status ProfileView::CheckTable(uint32_t* count) const {
  const Status status = TagCount(count);
  if (status != Status::kOk) return status;
  // At most 2^32 entries of 12 bytes: the sum fits in 64 bits.
  const uint64_t end = uint64_t(kTagTableOffset) + uint64_t(*count) * kTagEntrySize;
  // Example: a count of 2 gives 156, which fits the 188-byte synthetic file, while 0xFFFFFFFF asks
  // for over 51 billion bytes and is refused.
  return end <= size_ ? Status::kOk : Status::kTruncated;
}

Status ProfileView::TagAt(uint32_t index, TagEntry* entry) const {
  uint32_t count = 0;
  const Status status = CheckTable(&count);
  if (status != Status::kOk) return status;
  // Entries are numbered from 1, so entry 1 starts right at offset 132.
  if (index == 0 || index > count) return Status::kBadIndex;
  const uint8_t* at = bytes_ + kTagTableOffset + size_t(index - 1) * kTagEntrySize;
  entry->signature = Raw32(at);
  entry->offset = BigEndian32(at + 4);
  entry->size = BigEndian32(at + 8);
  return Status::kOk;
}

Status ProfileView::FindTag(uint32_t signature, TagEntry* entry) const {
  uint32_t count = 0;
  const Status status = CheckTable(&count);
  if (status != Status::kOk) return status;
  for (uint32_t i = 1; i <= count; ++i) {
    // i lies within the checked count, so this call cannot fail and its status is not read.
    TagAt(i, entry);
    if (entry->signature == signature) return Status::kOk;
  }
  return Status::kTagNotFound;
}

Status ProfileView::ElementRange(const TagEntry& entry, uint32_t offset, const uint8_t** data,
                                 uint32_t* available) const {
  // Example: offset 0xFFFFFFF8 plus size 20 is summed in 64 bits and exceeds the file, where
  // 32-bit arithmetic would have wrapped to a small value.
  if (uint64_t(entry.offset) + entry.size > size_) return Status::kElementOutside;
  // An offset equal to the size is accepted and gives zero bytes at the element's end.
  if (offset > entry.size) return Status::kOffsetPastElement;
  *data = bytes_ + entry.offset + offset;
  *available = entry.size - offset;
  return Status::kOk;
}

}  // namespace icc
