// CMSHIM03's own export beside the standard colour functions (declared in
// icm.h with their usual shapes).
#pragma once

#include <windows.h>

#include <icm.h>

#ifdef __cplusplus
extern "C" {
#endif

// Converts `nColors` packed Lab colours (four 16-bit words: L, a, b, pad)
// to packed CMYK colours (C, M, Y, K) through the transform's cache and
// CMM. Both arrays hold 8 bytes per colour.
BOOL WINAPI TranslateLab2Cmyk(HTRANSFORM hTransform, const void* pInput, DWORD nColors,
                              COLORTYPE ctInput, void* pOutput, COLORTYPE ctOutput);

#ifdef __cplusplus
}
#endif
