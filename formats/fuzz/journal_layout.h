// Journals laid out by fuzz targets: records with sound headers, offset
// tables and cjPrevRecord chain, tagged blocks, and the tables a writer
// keeps, so that short runs without a corpus get past the framing to the
// code behind it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "byteorder.h"
#include "c_heap_allocator.h"
#include "journal_format.h"
#include "tagblock.h"

namespace fuzzing {

using Bytes = std::vector<uint8_t>;

inline Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes out(4 * words.size());
  size_t at = 0;
  for (uint32_t w : words) {
    bytes::Store32(&out[at], w);
    at += 4;
  }
  return out;
}

struct Element {
  uint32_t tag, type, unit;
  Bytes data;
};

// A tagged block of `kind`; elements without data are left out.
inline Bytes Block(uint32_t kind, std::initializer_list<Element> elements) {
  ytag::Block* block = ytag::CreateBlock(formats::kCHeapAllocator, kind, 64);
  if (block == nullptr) return {};
  for (const Element& e : elements) {
    if (!e.data.empty()) {
      ytag::AddElement(block, e.tag, e.type, e.unit, e.data.data(),
                       static_cast<uint32_t>(e.data.size()));
    }
  }
  uint32_t length = 0;
  const uint8_t* bytes = ytag::GetBlock(block, &length);
  Bytes out(bytes, bytes + length);
  ytag::CloseBlock(block);
  return out;
}

// Records laid out back to back with a sound cjPrevRecord chain, and the
// tables a writer keeps.
struct Layout {
  Bytes out = {'Y', 'I', 'M', 'F'};
  uint32_t prev = 0;
  uint32_t types[journal::kTypeOffsetEntries] = {};
  std::vector<uint32_t> pages;

  void Put(uint32_t word) {
    const size_t at = out.size();
    out.resize(at + 4);
    bytes::Store32(&out[at], word);
  }

  void Add(uint32_t type, uint32_t value, std::initializer_list<Bytes> params = {},
           const Bytes& attached = {}) {
    using namespace journal;
    const auto at = static_cast<uint32_t>(out.size());
    const auto count = static_cast<uint32_t>(params.size());
    const uint32_t fixed = count == 0 ? kRecordHeaderSize : kRecOffsetTable + 4 * (count + 1);
    uint32_t end = fixed;
    for (const Bytes& p : params) end += static_cast<uint32_t>(p.size());
    const uint32_t size = end + static_cast<uint32_t>(attached.size());
    for (uint32_t word : {kRecordMagic, size, static_cast<uint32_t>(attached.size()), prev, type,
                          value, 0u, count}) {
      Put(word);
    }
    uint32_t position = fixed;
    for (const Bytes& p : params) {
      Put(p.empty() ? 0 : position);
      position += static_cast<uint32_t>(p.size());
    }
    if (count > 0) Put(end);
    for (const Bytes& p : params) out.insert(out.end(), p.begin(), p.end());
    out.insert(out.end(), attached.begin(), attached.end());
    prev = size;
    if (type < kTypeOffsetEntries) types[type] = at;
    if (type == IMFR_STARTPAGE || type == IMFR_ENDPAGE) pages.push_back(at);
  }
};

}  // namespace fuzzing
