// Devmodes between the callers' wide form and the cores' ANSI form.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "devmode_forms.h"

namespace shim {

// A caller's wide devmode as ANSI, in a zero-filled buffer of at least
// `min_size` bytes; empty when its sizes do not hold (ERROR_INVALID_PARAMETER).
std::vector<uint8_t> AnsiCopy(const DEVMODEW* wide, size_t min_size = 0,
                              size_t available = kUnknownSize);

// The size of the wide form of an ANSI devmode, 0 when its sizes do not hold.
size_t WideSizeOf(const void* ansi, size_t available = kUnknownSize);

// Widens an ANSI devmode into `out` of `out_size` bytes; false when its
// sizes do not hold or it does not fit.
bool WidenInto(const void* ansi, size_t available, DEVMODEW* out, size_t out_size = kUnknownSize);

}  // namespace shim
