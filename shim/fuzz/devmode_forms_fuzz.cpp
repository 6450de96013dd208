// Fuzz target of the printer interface DLL's outside input: any bytes as a
// caller's devmode (wide and ANSI) through the size checks, the conversion
// both ways and the copy over the driver's defaults, and as a devmode with
// an information block behind it; any bytes as capability names.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "devmode_forms.h"
#include "info_attach.h"
#include "name_widening.h"

namespace {

class Codec : public shim::TextCodec {
 public:
  size_t Widen(const char* text, size_t length, char16_t* out, size_t capacity) const override {
    size_t n = 0;
    for (; n < length && n < capacity; ++n) out[n] = static_cast<unsigned char>(text[n]);
    return n;
  }
  size_t Narrow(const char16_t* text, size_t length, char* out, size_t capacity) const override {
    size_t n = 0;
    for (; n < length && n < capacity; ++n) out[n] = static_cast<char>(text[n]);
    return n;
  }
};

void Devmode(const uint8_t* data, size_t size, shim::DevmodeForm form) {
  // Buffers of exactly the sizes given, so any access past them is caught.
  const std::vector<uint8_t> in(data, data + size);
  const auto sizes = shim::CheckDevmode(in.data(), in.size(), form);
  if (!sizes) return;
  const Codec codec;
  const size_t converted = size_t(shim::ConvertedPublicSize(sizes->public_size, form)) + sizes->driver_extra;
  std::vector<uint8_t> out(converted);
  const size_t written = shim::ConvertDevmode(in.data(), *sizes, form, out.data(), out.size(), codec);
  const shim::DevmodeForm other = form == shim::DevmodeForm::kWide ? shim::DevmodeForm::kAnsi : shim::DevmodeForm::kWide;
  if (written != 0) {
    if (const auto back = shim::CheckDevmode(out.data(), written, other)) {
      std::vector<uint8_t> again(size_t(shim::ConvertedPublicSize(back->public_size, other)) + back->driver_extra);
      shim::ConvertDevmode(out.data(), *back, other, again.data(), again.size(), codec);
    }
  }
  // Over defaults of a fixed size in the same form.
  std::vector<uint8_t> defaults(form == shim::DevmodeForm::kWide ? 220 + 64 : 156 + 64);
  const shim::DevmodeSizes default_sizes = {form == shim::DevmodeForm::kWide ? 220u : 156u, 64};
  shim::CopyOverDefaults(in.data(), *sizes, defaults.data(), default_sizes, form);
  // As the core leaves it in the conversion buffer.
  if (form == shim::DevmodeForm::kAnsi) {
    std::vector<uint8_t> buffer(shim::kConversionBuffer);
    std::memcpy(buffer.data(), in.data(), std::min(in.size(), buffer.size()));
    shim::FinishInfoBlock(buffer.data(), buffer.size(), 7, 0x174);
    shim::FinishInfoBlock(buffer.data(), buffer.size(), std::nullopt, 0x178);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Devmode(data, size, shim::DevmodeForm::kWide);
  Devmode(data, size, shim::DevmodeForm::kAnsi);
  // Capability names: as many entries as fit a wide answer in the input.
  for (size_t chars : {shim::kBinNameChars, shim::kPaperNameChars}) {
    std::vector<uint8_t> names(data, data + size);
    shim::WidenNamesInPlace(names.data(), names.size() / (chars * 2), chars, Codec());
  }
  return 0;
}
