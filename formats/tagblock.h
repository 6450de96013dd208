// Tagged blocks: flat, self-describing lists of tagged elements.
//
// A block is the concatenation of its elements in the order they were added,
// with no header, alignment or terminator; its length travels beside it. All
// multi-byte fields are little-endian. Every element takes one of two forms.
//
// Compact form: tag < 512, data length <= 0xFFFF, type <= 3, unit 1, 2 or 4.
// One 32-bit header word, then the data bytes unless the element is immediate:
//
//   bit  31     1 = compact form
//   bit  30     1 = immediate: the value sits in bits 0-15, no data follows
//   bit  29     1 = array: the data is longer than one unit
//   bits 27-28  unit code, unit size = 1 << code
//   bits 25-26  type
//   bits 16-24  tag
//   bits 0-15   data length in bytes, or the value when immediate
//
// A compact element is immediate when its data is exactly one unit of at most
// 4 bytes and the value read at the unit's width fits in 16 bits.
//
// Long form: every other element. A 12-byte header, then the data bytes
// unless immediate:
//
//   offset 0  1 byte   header length in 32-bit words (3), plus 0x40 when immediate
//   offset 1  1 byte   unit size in bytes
//   offset 2  1 byte   type
//   offset 3  1 byte   0
//   offset 4  4 bytes  data length, or the value masked to the unit's width
//   offset 8  4 bytes  tag
//
// A long element is immediate when its data is exactly one unit of at most 4
// bytes. Bit 31 of a long element's first word is always clear, which tells
// the two forms apart.
//
// Blocks arrive inside spool files and from other modules, so the readers
// here treat every byte as untrusted: a walk stops at the first element that
// is malformed or runs past the end, and no size computation can wrap.
//
// This file is plain portable C++ with no runtime dependencies beyond the
// allocator the caller supplies, so the kernel-mode graphics driver compiles
// the very same source with its pool allocator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "allocator.h"

// Element types.
enum : uint32_t {
  YTAG_INT = 0,   // signed integer(s)
  YTAG_UINT = 1,  // unsigned integer(s) or raw bytes
  YTAG_TEXT = 3,  // UTF-16 text with its terminating zero, unit 2
};

// Description of one element, as filled by the getters. For a compact
// immediate element the value has no bytes in the block: it is stored in
// `value` and `data` points at that field, so the description must not be
// copied while `data` is in use.
struct YTagElement {
  uint32_t tag;
  uint32_t type;
  uint32_t unit;
  const uint8_t* data;
  uint32_t length;
  uint32_t value;
};

namespace ytag {

// Storage for block buffers and handles: the C heap in user mode, the
// tagged pool in the graphics driver.
using Allocator = formats::Allocator;

// The handle of a block under construction or opened for reading.
struct Block;

inline constexpr uint32_t kDefaultSize = 1024;

// Size in bytes that an element of these parameters takes in a block, or 0
// when no element can be made of them. Exposed so that writers can size
// records ahead of time.
uint32_t EncodedSize(uint32_t tag, uint32_t type, uint32_t unit, const void* data,
                     uint32_t length);

Block* CreateBlock(const Allocator& allocator, uint32_t kind, uint32_t initial_size);
Block* UpdateBlock(const Allocator& allocator, const void* bytes, uint32_t length);
Block* OpenBlock(const Allocator& allocator, const void* bytes, uint32_t length);

// True when `block` carries the handle signature.
bool IsBlock(const Block* block);

bool CloseBlock(Block* block);
bool AddElement(Block* block, uint32_t tag, uint32_t type, uint32_t unit, const void* data,
                uint32_t length);
const uint8_t* GetBlock(const Block* block, uint32_t* length);

bool GetElement(const Block* block, uint32_t tag, YTagElement* element);
const uint8_t* GetElementPtr(const Block* block, uint32_t tag, uint32_t type, uint32_t unit);
uint32_t GetUINT(const Block* block, uint32_t tag, uint32_t default_value);
int32_t GetINT(const Block* block, uint32_t tag, int32_t default_value);

// Readers over bytes that have no handle (records of a journal, a spool file
// mapped in memory). They behave exactly like the handle getters.
//
// ParseElement describes the element at the start of `bytes` and returns its
// size, or 0 when the bytes do not begin with a whole, well-formed element.
uint32_t ParseElement(const uint8_t* bytes, uint32_t length, YTagElement* element);
bool FindElement(const uint8_t* bytes, uint32_t length, uint32_t tag, YTagElement* element);
uint32_t FindUINT(const uint8_t* bytes, uint32_t length, uint32_t tag, uint32_t default_value);
int32_t FindINT(const uint8_t* bytes, uint32_t length, uint32_t tag, int32_t default_value);

}  // namespace ytag
