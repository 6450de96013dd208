// Document properties as the other entry points use them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace shim {

// DrvDocumentProperties: mode 0 gives the size of the wide devmode (the
// core's ANSI size plus 64); otherwise the core's result (IDOK on success,
// negative on failure) with the output widened on success.
LONG DocumentProperties(HWND window, HANDLE printer, const wchar_t* device_name, DEVMODEW* out,
                        const DEVMODEW* in, DWORD mode);

// The wide devmode DocumentProperties gives for `in` (or the defaults when
// null) in a buffer of its own; empty on failure.
std::vector<uint8_t> WideDevmode(HANDLE printer, const DEVMODEW* in);

}  // namespace shim
