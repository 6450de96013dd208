// The driver's memory: engine pool blocks under the driver's tags.
#pragma once

#include "allocator.h"

namespace driver {

// Pool tags, as they read in memory.
inline constexpr unsigned long kDriverTag = 0x5F646344;  // "Dcd_"
inline constexpr unsigned long kBlockTag = 0x47415459;   // "YTAG"

// Records, buffers and copies ("Dcd_").
extern const formats::Allocator kDriverMemory;
// Tagged blocks ("YTAG").
extern const formats::Allocator kBlockMemory;

// A zero-filled block of the driver's pool, or null.
void* AllocateZeroed(unsigned long size);
void Free(void* memory);

}  // namespace driver
