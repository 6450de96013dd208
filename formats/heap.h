// The C heap as a formats::Allocator, for user-mode modules, tools and
// tests. The kernel-mode driver never includes this: it has its pool.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "allocator.h"

namespace formats {

inline void* HeapAllocate(void*, uint32_t size) { return std::malloc(size ? size : 1); }
inline void HeapRelease(void*, void* memory) { std::free(memory); }

inline constexpr Allocator kHeap = {&HeapAllocate, &HeapRelease, nullptr};

}  // namespace formats
