// DrvEscape: the few escapes applications use to ask a printer driver.
#include <cstring>

#include "byteorder.h"
#include "ddi.h"
#include "pdev.h"

using namespace driver;

namespace {

constexpr ULONG kNotHandled = 0xFFFFFFFF;
constexpr ULONG kMaxCopies = 999;

// The first value of an escape's input: 32-bit when it is there, else the
// 16-bit form older applications pass; false when there is not even that.
bool ReadInput(ULONG size, const void* input, uint32_t* value) {
  if (input == nullptr || size < 2) return false;
  const auto* p = static_cast<const uint8_t*>(input);
  *value = size >= 4 ? bytes::Load32(p) : bytes::Load16(p);
  return true;
}

}  // namespace

ULONG APIENTRY DrvEscape(SURFOBJ* surface, ULONG escape, ULONG in_size, PVOID input,
                         ULONG out_size, PVOID output) {
  switch (escape) {
    case QUERYESCSUPPORT: {
      uint32_t asked;
      if (!ReadInput(in_size, input, &asked)) return 0;
      if (asked == SETCOPYCOUNT) return kMaxCopies;
      return asked == PASSTHROUGH || asked == GETTECHNOLOGY ? 1 : 0;
    }
    case GETTECHNOLOGY: {
      static const char kTechnology[9] = "CoreRIP";
      if (output == nullptr || out_size < sizeof kTechnology) return 0;
      std::memcpy(output, kTechnology, sizeof kTechnology);
      return 1;
    }
    default:
      break;
  }

  Pdev* pdev = FromSurface(surface);
  if (pdev == nullptr) return kNotHandled;
  switch (escape) {
    case SETCOPYCOUNT: {
      uint32_t requested;
      if (!ReadInput(in_size, input, &requested)) return 0;
      const int32_t count = static_cast<int32_t>(requested);
      pdev->copies = count < 1 ? 1 : count > static_cast<int32_t>(kMaxCopies) ? kMaxCopies : count;
      if (output != nullptr && out_size >= 4) bytes::Store32(static_cast<uint8_t*>(output), pdev->copies);
      return 1;
    }
    case PASSTHROUGH: {
      // The data would bypass the journal: it is not recorded, only counted.
      if (input == nullptr || in_size < 2) return 0;
      return bytes::Load16(static_cast<const uint8_t*>(input));
    }
    default:
      return kNotHandled;
  }
}
