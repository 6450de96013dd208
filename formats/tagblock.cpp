#include "tagblock.h"

#include <cstring>

#include "byteorder.h"

namespace ytag {

// "YTAG" in memory order.
constexpr uint32_t kSignature = 0x47415459;

constexpr uint32_t kCompactFlag = 0x80000000u;
constexpr uint32_t kImmediateFlag = 0x40000000u;
constexpr uint32_t kArrayFlag = 0x20000000u;
constexpr uint32_t kCompactMaxTag = 511;
constexpr uint32_t kCompactMaxLength = 0xFFFF;
constexpr uint32_t kCompactMaxType = 3;

constexpr uint32_t kLongHeaderWords = 3;
constexpr uint32_t kLongHeaderSize = 4 * kLongHeaderWords;
constexpr uint8_t kLongImmediateFlag = 0x40;
constexpr uint8_t kLongHeaderWordsMask = 0x0F;

struct Block {
  uint32_t signature;
  uint32_t growth;    // minimum number of bytes added when the buffer grows
  uint8_t* buffer;    // owned storage, null for a wrapped external block
  uint32_t capacity;  // size of the owned storage
  const uint8_t* start;
  uint32_t used;
  Allocator allocator;
};

namespace {

// How one element will be written.
struct Encoding {
  bool compact;
  bool immediate;
  uint32_t value;  // the value of an immediate element
  uint32_t size;   // bytes the element takes in the block
};

bool IsCompactUnit(uint32_t unit) { return unit == 1 || unit == 2 || unit == 4; }

uint32_t UnitCode(uint32_t unit) { return unit == 1 ? 0 : unit == 2 ? 1 : 2; }

// Chooses form and immediacy. Fails for parameters no element can carry: a
// missing or empty value, or a type or unit that does not fit the long
// form's one-byte fields (storing it would silently truncate it).
bool PlanElement(uint32_t tag, uint32_t type, uint32_t unit, const void* data, uint32_t length,
                 Encoding* plan) {
  if (data == nullptr || length == 0 || unit == 0 || unit > 0xFF || type > 0xFF) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  const bool one_small_unit = length <= 4 && length == unit;
  const uint32_t value = one_small_unit ? bytes::LoadUnsigned(bytes, unit) : 0;

  plan->compact = tag <= kCompactMaxTag && length <= kCompactMaxLength &&
                  type <= kCompactMaxType && IsCompactUnit(unit);
  plan->value = value;
  if (plan->compact) {
    plan->immediate = one_small_unit && value <= 0xFFFF;
    plan->size = plan->immediate ? 4 : 4 + length;
    return true;
  }
  plan->immediate = one_small_unit;
  if (plan->immediate) {
    plan->size = kLongHeaderSize;
    return true;
  }
  if (length > UINT32_MAX - kLongHeaderSize) return false;
  plan->size = kLongHeaderSize + length;
  return true;
}

void WriteElement(uint8_t* out, const Encoding& plan, uint32_t tag, uint32_t type, uint32_t unit,
                  const void* data, uint32_t length) {
  uint32_t header_size;
  if (plan.compact) {
    uint32_t word = kCompactFlag | (UnitCode(unit) << 27) | (type << 25) | (tag << 16);
    if (plan.immediate) {
      word |= kImmediateFlag | plan.value;
    } else {
      word |= length;
      if (length > unit) word |= kArrayFlag;
    }
    bytes::Store32(out, word);
    header_size = 4;
  } else {
    out[0] = static_cast<uint8_t>(kLongHeaderWords | (plan.immediate ? kLongImmediateFlag : 0));
    out[1] = static_cast<uint8_t>(unit);
    out[2] = static_cast<uint8_t>(type);
    out[3] = 0;
    bytes::Store32(out + 4, plan.immediate ? plan.value : length);
    bytes::Store32(out + 8, tag);
    header_size = kLongHeaderSize;
  }
  if (!plan.immediate) std::memcpy(out + header_size, data, length);
}

Block* NewHandle(const Allocator& allocator) {
  auto* block = static_cast<Block*>(allocator.allocate(allocator.context, sizeof(Block)));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, sizeof(Block));
  block->signature = kSignature;
  block->allocator = allocator;
  return block;
}

// Makes room for `size` more bytes and returns where they go, or null when
// the block cannot grow (a wrapped block, an allocation failure, a size that
// would not fit 32 bits). A failure leaves the block unchanged.
uint8_t* Reserve(Block* block, uint32_t size) {
  if (block->buffer == nullptr) return nullptr;
  if (block->capacity - block->used < size) {
    const uint32_t increment = size > block->growth ? size : block->growth;
    if (increment > UINT32_MAX - block->capacity) return nullptr;
    const uint32_t capacity = block->capacity + increment;
    const Allocator& a = block->allocator;
    auto* buffer = static_cast<uint8_t*>(a.allocate(a.context, capacity));
    if (buffer == nullptr) return nullptr;
    std::memcpy(buffer, block->buffer, block->used);
    std::memset(buffer + block->used, 0, capacity - block->used);
    // The old storage may hold a caller's data: wipe it before handing it back.
    bytes::SecureZero(block->buffer, block->capacity);
    a.release(a.context, block->buffer);
    block->buffer = buffer;
    block->start = buffer;
    block->capacity = capacity;
  }
  uint8_t* out = block->buffer + block->used;
  block->used += size;
  return out;
}

bool IsInlineValue(const YTagElement& element) {
  return element.data == reinterpret_cast<const uint8_t*>(&element.value);
}

// The first unit of a found element, when it has a whole unit of 1, 2 or 4
// bytes of the wanted type.
bool ReadFirstUnit(const YTagElement& element, uint32_t type, uint32_t* value) {
  if (element.type != type || !IsCompactUnit(element.unit) || element.length < element.unit) {
    return false;
  }
  *value = bytes::LoadUnsigned(element.data, element.unit);
  return true;
}

int32_t SignExtend(uint32_t value, uint32_t unit) {
  const uint32_t shift = 32 - 8 * unit;
  return static_cast<int32_t>(value << shift) >> shift;
}

}  // namespace

uint32_t EncodedSize(uint32_t tag, uint32_t type, uint32_t unit, const void* data,
                     uint32_t length) {
  Encoding plan;
  return PlanElement(tag, type, unit, data, length, &plan) ? plan.size : 0;
}

bool IsBlock(const Block* block) { return block != nullptr && block->signature == kSignature; }

Block* CreateBlock(const Allocator& allocator, uint32_t kind, uint32_t initial_size) {
  if (initial_size == 0) initial_size = kDefaultSize;
  auto* buffer = static_cast<uint8_t*>(allocator.allocate(allocator.context, initial_size));
  if (buffer == nullptr) return nullptr;
  std::memset(buffer, 0, initial_size);
  Block* block = NewHandle(allocator);
  if (block == nullptr) {
    allocator.release(allocator.context, buffer);
    return nullptr;
  }
  block->growth = initial_size;
  block->buffer = buffer;
  block->capacity = initial_size;
  block->start = buffer;
  if (kind != 0) {
    uint8_t kind_bytes[4];
    bytes::Store32(kind_bytes, kind);
    if (!AddElement(block, 0, YTAG_UINT, 4, kind_bytes, 4)) {
      CloseBlock(block);
      return nullptr;
    }
  }
  return block;
}

Block* UpdateBlock(const Allocator& allocator, const void* bytes, uint32_t length) {
  if ((bytes == nullptr && length != 0) || length > UINT32_MAX - kDefaultSize) return nullptr;
  const uint32_t capacity = length + kDefaultSize;
  auto* buffer = static_cast<uint8_t*>(allocator.allocate(allocator.context, capacity));
  if (buffer == nullptr) return nullptr;
  if (length != 0) std::memcpy(buffer, bytes, length);
  std::memset(buffer + length, 0, kDefaultSize);
  Block* block = NewHandle(allocator);
  if (block == nullptr) {
    allocator.release(allocator.context, buffer);
    return nullptr;
  }
  block->growth = kDefaultSize;
  block->buffer = buffer;
  block->capacity = capacity;
  block->start = buffer;
  block->used = length;
  return block;
}

Block* OpenBlock(const Allocator& allocator, const void* bytes, uint32_t length) {
  if (bytes == nullptr && length != 0) return nullptr;
  Block* block = NewHandle(allocator);
  if (block == nullptr) return nullptr;
  block->start = static_cast<const uint8_t*>(bytes);
  block->used = length;
  return block;
}

bool CloseBlock(Block* block) {
  if (!IsBlock(block)) return false;
  const Allocator allocator = block->allocator;
  if (block->buffer != nullptr) allocator.release(allocator.context, block->buffer);
  std::memset(block, 0, sizeof(Block));
  allocator.release(allocator.context, block);
  return true;
}

bool AddElement(Block* block, uint32_t tag, uint32_t type, uint32_t unit, const void* data,
                uint32_t length) {
  if (!IsBlock(block)) return false;
  Encoding plan;
  if (!PlanElement(tag, type, unit, data, length, &plan)) return false;
  uint8_t* out = Reserve(block, plan.size);
  if (out == nullptr) return false;
  WriteElement(out, plan, tag, type, unit, data, length);
  return true;
}

const uint8_t* GetBlock(const Block* block, uint32_t* length) {
  if (!IsBlock(block)) return nullptr;
  if (length != nullptr) *length = block->used;
  return block->start;
}

uint32_t ParseElement(const uint8_t* bytes, uint32_t length, YTagElement* element) {
  if (bytes == nullptr || length < 4) return 0;
  const uint32_t first = bytes::Load32(bytes);
  if (first & kCompactFlag) {
    const uint32_t unit_code = (first >> 27) & 3;
    if (unit_code == 3) return 0;  // not a unit the compact form can carry
    element->tag = (first >> 16) & 0x1FF;
    element->type = (first >> 25) & 3;
    element->unit = 1u << unit_code;
    if (first & kImmediateFlag) {
      element->value = first & 0xFFFF;
      element->data = reinterpret_cast<const uint8_t*>(&element->value);
      element->length = element->unit;
      return 4;
    }
    element->value = 0;
    element->data = bytes + 4;
    element->length = first & 0xFFFF;
    return element->length <= length - 4 ? 4 + element->length : 0;
  }

  // A long header shorter than three words has no tag word; walking on from
  // it would misread everything after it.
  const uint32_t header_size = 4u * (bytes[0] & kLongHeaderWordsMask);
  if (header_size < kLongHeaderSize || header_size > length) return 0;
  element->unit = bytes[1];
  element->type = bytes[2];
  element->tag = bytes::Load32(bytes + 8);
  element->value = 0;
  if (bytes[0] & kLongImmediateFlag) {
    // The value lives in the 4-byte header word; a unit wider than that
    // would make readers run past it.
    if (element->unit == 0 || element->unit > 4) return 0;
    element->data = bytes + 4;
    element->length = element->unit;
    return header_size;
  }
  element->data = bytes + header_size;
  element->length = bytes::Load32(bytes + 4);
  return element->length <= length - header_size ? header_size + element->length : 0;
}

bool FindElement(const uint8_t* bytes, uint32_t length, uint32_t tag, YTagElement* element) {
  uint32_t offset = 0;
  while (offset < length) {
    const uint32_t size = ParseElement(bytes + offset, length - offset, element);
    if (size == 0) return false;
    if (element->tag == tag) return true;
    offset += size;
  }
  return false;
}

uint32_t FindUINT(const uint8_t* bytes, uint32_t length, uint32_t tag, uint32_t default_value) {
  YTagElement element;
  uint32_t value;
  if (!FindElement(bytes, length, tag, &element) || !ReadFirstUnit(element, YTAG_UINT, &value)) {
    return default_value;
  }
  return value;
}

int32_t FindINT(const uint8_t* bytes, uint32_t length, uint32_t tag, int32_t default_value) {
  YTagElement element;
  uint32_t value;
  if (!FindElement(bytes, length, tag, &element) || !ReadFirstUnit(element, YTAG_INT, &value)) {
    return default_value;
  }
  return SignExtend(value, element.unit);
}

bool GetElement(const Block* block, uint32_t tag, YTagElement* element) {
  if (!IsBlock(block) || element == nullptr) return false;
  return FindElement(block->start, block->used, tag, element);
}

const uint8_t* GetElementPtr(const Block* block, uint32_t tag, uint32_t type, uint32_t unit) {
  YTagElement element;
  if (!GetElement(block, tag, &element) || element.type != type || element.unit != unit) {
    return nullptr;
  }
  // A compact immediate element keeps its value in its header word and has
  // no data bytes in the block to point at.
  return IsInlineValue(element) ? nullptr : element.data;
}

uint32_t GetUINT(const Block* block, uint32_t tag, uint32_t default_value) {
  if (!IsBlock(block)) return default_value;
  return FindUINT(block->start, block->used, tag, default_value);
}

int32_t GetINT(const Block* block, uint32_t tag, int32_t default_value) {
  if (!IsBlock(block)) return default_value;
  return FindINT(block->start, block->used, tag, default_value);
}

}  // namespace ytag
