// Where the portable format code gets its memory: the C heap in user-mode
// modules and tools, tagged pool memory in the kernel-mode graphics driver.
#pragma once

#include <cstdint>

namespace formats {

// `allocate` may hand back memory with any contents; callers zero-fill what
// they need. Both functions receive `context` unchanged.
struct Allocator {
  void* (*allocate)(void* context, uint32_t size);
  void (*release)(void* context, void* memory);
  void* context;

  void* Allocate(uint32_t size) const { return allocate(context, size); }
  void Release(void* memory) const {
    if (memory != nullptr) release(context, memory);
  }
};

}  // namespace formats
