// Draws the printer picture: a stack of bitmap layers from the model's
// resource library, the first copied as it is and each later one laid over
// it with its white pixels transparent.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace status {

// A new bitmap of `size`, cleared to `background`, with each layer of
// `bitmaps` (resource names in `library`) centred on it in order. Missing
// layers are skipped; `layer_delay_ms` is waited before each layer, as the
// monitor's picture builds up. Null when the bitmap cannot be made. The
// caller deletes the bitmap.
HBITMAP ComposePrinterPicture(HMODULE library, const std::vector<std::string>& bitmaps,
                              COLORREF background, SIZE size, DWORD layer_delay_ms);

// The size of a bitmap resource (the monitor bounds the picture by the
// [Misc] "DLLBitmapSize" bitmap); {0, 0} when it is missing.
SIZE BitmapResourceSize(HMODULE library, const std::string& name);

}  // namespace status
