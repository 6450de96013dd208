// libFuzzer target for the driver's checks of outside input. The first byte
// picks what the rest is: a devmode as raw bytes; a well-formed devmode of
// sizes the input picks, then patched byte by byte (random bytes seldom get
// past the first length check); or an escape with its input and an output
// buffer of a size the input chooses. Devmodes are located with both builds'
// private layouts, at their own length and at the length the header claims.
// Every buffer is exactly as long as its size says, so the sanitizers see
// any read or write past it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "byteorder.h"
#include "fuzz_input.h"
#include "input_checks.h"

namespace {

using fuzzing::Check;
namespace layout = devmode_layout;

void Devmode(const uint8_t* data, uint32_t size) {
  for (uint32_t length_at : {layout::kPrivLengthX64, layout::kPrivLengthI386}) {
    uint32_t sizes[2] = {size, size};
    if (size >= layout::kDriverExtra + 2) {
      const uint32_t claimed = driver::ClaimedDevmodeSize(data);
      if (claimed <= size) sizes[1] = claimed;
    }
    for (uint32_t n : sizes) {
      driver::DevmodeParts parts;
      if (!driver::LocateDevmodeParts(data, n, &parts, length_at)) continue;
      Check(parts.priv_size >= length_at + 4);
      Check(parts.info_offset == parts.public_size + parts.priv_size);
      Check(parts.info_size >= layout::kInfoReadSize);
      Check(uint64_t{parts.info_offset} + parts.info_size <= n);
      const driver::DeviceSettings s = driver::ReadDeviceSettings(data, parts);
      Check(s.glyph_threshold != 0);
      Check(s.bits_per_pixel == 1 || s.bits_per_pixel == 8 || s.bits_per_pixel == 24);
    }
  }
}

void Escape(fuzzing::Script* script) {
  const uint32_t escape = script->Byte() < 0xF0 ? script->Byte() % 24 : script->Word();
  const uint32_t out_size = script->Byte() % 16;
  const bool device = script->Byte() & 1;
  std::vector<uint8_t> input = script->Take(script->size - script->at);
  std::vector<uint8_t> output(out_size);
  uint32_t copies = 1;
  const uint32_t result =
      driver::AnswerEscape(escape, input.empty() ? nullptr : input.data(),
                           static_cast<uint32_t>(input.size()),
                           output.empty() ? nullptr : output.data(), out_size,
                           device ? &copies : nullptr);
  Check(copies >= 1 && copies <= driver::kMaxCopies);
  if (escape == driver::kEscapeQuerySupport) Check(result == 0 || result == 1 || result == 999);
  if (!device && driver::EscapeNeedsDevice(escape)) Check(result == driver::kEscapeNotHandled);
}

// A devmode that passes every check, then bytes changed at offsets the
// script names.
std::vector<uint8_t> Patched(fuzzing::Script* script) {
  const uint32_t length_at = script->Byte() & 1 ? layout::kPrivLengthI386 : layout::kPrivLengthX64;
  const uint32_t public_size = layout::kCopies + 2 + script->Byte() % 160;
  const uint32_t priv_size = length_at + 4 + script->Byte() * 4u;
  const uint32_t info_size = layout::kInfoReadSize - 8 + script->Byte() % 32;
  std::vector<uint8_t> d(public_size + priv_size + info_size);
  bytes::Store16(d.data() + layout::kSize, static_cast<uint16_t>(public_size));
  bytes::Store16(d.data() + layout::kDriverExtra, static_cast<uint16_t>(priv_size + info_size));
  bytes::Store32(d.data() + public_size + length_at, priv_size);
  bytes::Store32(d.data() + public_size + priv_size, 0x500);
  while (script->more()) {
    const uint32_t offset = (script->Byte() | (script->Byte() << 8)) % d.size();
    d[offset] = script->Byte();
  }
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0x20000) return 0;
  fuzzing::Script script{data + 1, size - 1};
  switch (data[0] % 3) {
    case 0: {
      // A copy of just the devmode's bytes.
      const std::vector<uint8_t> devmode(data + 1, data + size);
      Devmode(devmode.empty() ? nullptr : devmode.data(), static_cast<uint32_t>(devmode.size()));
      break;
    }
    case 1: {
      const std::vector<uint8_t> devmode = Patched(&script);
      Devmode(devmode.data(), static_cast<uint32_t>(devmode.size()));
      break;
    }
    default:
      Escape(&script);
      break;
  }
  return 0;
}
