// Fuzz target of the ICC reader: any bytes as a profile, every query the
// colour shim makes, each element read at a few offsets.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "icc_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A buffer of exactly the input's size, so any read past it is caught.
  const std::vector<uint8_t> bytes(data, data + size);
  const icc::ProfileView view(bytes.data(), bytes.size());
  uint8_t header[icc::kHeaderSize];
  view.Header(header);
  uint32_t count = 0;
  if (view.TagCount(&count) != icc::Status::kOk) return 0;
  icc::TagEntry entry{};
  for (uint32_t i = 0; i <= count && i < 64; ++i) {
    if (view.TagAt(i, &entry) != icc::Status::kOk) continue;
    icc::TagEntry found{};
    if (view.FindTag(entry.signature, &found) != icc::Status::kOk) __builtin_trap();
    for (uint32_t offset : {0u, 1u, entry.size, entry.size + 1, 0xFFFFFFFFu}) {
      const uint8_t* element = nullptr;
      uint32_t available = 0;
      if (view.ElementRange(entry, offset, &element, &available) != icc::Status::kOk) continue;
      uint8_t sink[64];
      std::memcpy(sink, element, available < sizeof sink ? available : sizeof sink);
      if (available > 0 && element[available - 1] != bytes[entry.offset + entry.size - 1]) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
