// A code page for the portable tests: bytes below 0x80 map to the same
// units, everything else to '?'.
#pragma once

#include "devmode_forms.h"

namespace shimtest {

class AsciiCodec : public shim::TextCodec {
 public:
  size_t Widen(const char* text, size_t length, char16_t* out, size_t capacity) const override {
    size_t n = 0;
    for (; n < length && n < capacity; ++n) {
      const auto c = static_cast<unsigned char>(text[n]);
      out[n] = c < 0x80 ? c : u'?';
    }
    return n;
  }
  size_t Narrow(const char16_t* text, size_t length, char* out, size_t capacity) const override {
    size_t n = 0;
    for (; n < length && n < capacity; ++n) out[n] = text[n] < 0x80 ? static_cast<char>(text[n]) : '?';
    return n;
  }
};

}  // namespace shimtest
