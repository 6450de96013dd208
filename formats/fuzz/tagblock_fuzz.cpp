// libFuzzer target for the tagged block reader: any bytes may arrive inside a
// spool file or from the renderer. Walks every element, and checks that each
// element read back can be written again and still reads the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "c_heap_allocator.h"
#include "tagblock.h"

namespace {

using formats::kCHeapAllocator;

void CheckRewrite(const YTagElement& element) {
  ytag::Block* block = ytag::CreateBlock(kCHeapAllocator, 0, 64);
  if (block == nullptr) return;
  if (ytag::AddElement(block, element.tag, element.type, element.unit, element.data,
                       element.length)) {
    uint32_t length = 0;
    const uint8_t* bytes = ytag::GetBlock(block, &length);
    YTagElement again;
    if (!ytag::FindElement(bytes, length, element.tag, &again) || again.type != element.type ||
        again.unit != element.unit || again.length != element.length ||
        std::memcmp(again.data, element.data, element.length) != 0) {
      __builtin_trap();
    }
  }
  ytag::CloseBlock(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  const uint32_t length = static_cast<uint32_t>(size);
  uint32_t offset = 0;
  YTagElement element;
  while (offset < length) {
    const uint32_t element_size = ytag::ParseElement(data + offset, length - offset, &element);
    if (element_size == 0) break;
    CheckRewrite(element);
    offset += element_size;
  }
  for (uint32_t tag : {0u, 1u, 511u, 512u}) {
    ytag::FindUINT(data, length, tag, 0);
    ytag::FindINT(data, length, tag, 0);
  }
  ytag::Block* view = ytag::OpenBlock(kCHeapAllocator, data, length);
  ytag::GetElementPtr(view, 1, YTAG_UINT, 1);
  ytag::CloseBlock(view);
  return 0;
}
