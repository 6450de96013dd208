// Paper and bin names widened where they lie.
//
// For DC_PAPERNAMES and DC_BINNAMES the core writes `count` ANSI names of
// 64 and 24 bytes into the application's buffer, which was sized for the
// wide answer: the same count of 64 and 24 UTF-16 units. Each wide entry
// i covers the bytes of ANSI entries 2i and 2i+1, so the names are widened
// from the last entry backwards: every wide entry is written only over ANSI
// entries already converted (or its own, read first). Each name is read
// within its own field (up to its first zero) and never past it; a NULL
// output has nothing to widen.
//
// Portable C++ with no windows.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devmode_forms.h"

namespace shim {

inline constexpr size_t kPaperNameChars = 64;
inline constexpr size_t kBinNameChars = 24;

void WidenNamesInPlace(uint8_t* output, size_t count, size_t entry_chars, const TextCodec& codec);

}  // namespace shim
