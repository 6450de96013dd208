// The C heap as a formats::Allocator, for user-mode modules, tools and
// tests. The kernel-mode driver never includes this: it has its pool.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "allocator.h"

namespace formats {

inline void* CHeapAllocate(void*, uint32_t size) { return std::malloc(size ? size : 1); }
inline void CHeapRelease(void*, void* memory) { std::free(memory); }

inline constexpr Allocator kCHeapAllocator = {&CHeapAllocate, &CHeapRelease, nullptr};

}  // namespace formats
