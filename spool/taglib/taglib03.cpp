// TAGLIB03.DLL: the tagged block functions over the C heap.
#include "taglib03.h"

#include "c_heap_allocator.h"

using formats::kCHeapAllocator;

extern "C" {

// Each export binds its ytag function to the C heap allocator, so blocks made through these
// exports are allocated and freed on the C heap.
HYTAG YTagCreateBlock(uint32_t kind, uint32_t initial_size) {
  return ytag::CreateBlock(kCHeapAllocator, kind, initial_size);
}

// The tests show the returned block takes new elements, unlike one from YTagOpenBlock.
HYTAG YTagUpdateBlock(const void* block, uint32_t length) {
  return ytag::UpdateBlock(kCHeapAllocator, block, length);
}

// The tests show YTagGetBlock on this handle returns the caller's own pointer and adding is
// refused, so those bytes must stay alive until the handle is closed.
HYTAG YTagOpenBlock(const void* block, uint32_t length) {
  return ytag::OpenBlock(kCHeapAllocator, block, length);
}

// The tests expect 1 for a block handle and 0 for null or for memory that is not a handle.
int YTagCloseBlock(HYTAG handle) { return ytag::CloseBlock(handle); }

int YTagAddElement(HYTAG handle, uint32_t tag, uint32_t type, uint32_t unit, const void* data,
                   uint32_t length) {
  return ytag::AddElement(handle, tag, type, unit, data, length);
}

const uint8_t* YTagGetBlock(HYTAG handle, uint32_t* length) {
  return ytag::GetBlock(handle, length);
}

int YTagGetElement(HYTAG handle, uint32_t tag, YTagElement* element) {
  return ytag::GetElement(handle, tag, element);
}

const uint8_t* YTagGetElementPtr(HYTAG handle, uint32_t tag, uint32_t type, uint32_t unit) {
  return ytag::GetElementPtr(handle, tag, type, unit);
}

// The tests expect default_value back when the handle is refused.
uint32_t YTagGetUINT(HYTAG handle, uint32_t tag, uint32_t default_value) {
  return ytag::GetUINT(handle, tag, default_value);
}

int32_t YTagGetINT(HYTAG handle, uint32_t tag, int32_t default_value) {
  return ytag::GetINT(handle, tag, default_value);
}

}  // extern "C"
