/*
 * Routes the driver's memory requests to the engine pool. Two allocator tables carry their pool
 * tag as a pointer-sized value, and a zeroed-allocation and free pair serves the driver's own
 * objects.
 */
#include "pool.h"

#include "ddi.h"

namespace driver {
namespace {

void* AllocateTagged(void* tag, uint32_t size) {
  return EngAllocMem(0, size, static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(tag)));
}

void FreeTagged(void*, void* memory) { EngFreeMem(memory); }

}  // namespace

const formats::Allocator kDriverMemory = {&AllocateTagged, &FreeTagged,
                                          reinterpret_cast<void*>(ULONG_PTR{kDriverTag})};
const formats::Allocator kBlockMemory = {&AllocateTagged, &FreeTagged,
                                         reinterpret_cast<void*>(ULONG_PTR{kBlockTag})};

void* AllocateZeroed(unsigned long size) { return EngAllocMem(FL_ZERO_MEMORY, size, kDriverTag); }

void Free(void* memory) {
  // A null block is skipped rather than passed to EngFreeMem, so cleanup paths may free blocks
  // that were never obtained.
  if (memory != nullptr) EngFreeMem(memory);
}

}  // namespace driver
