// The property pages of the document sheet: the page table the UI core
// asks for and the exported page procedures it runs.
//
// Everything a page needs lives in its extension context (memory of the UI
// core tied to the page window) and in the sheet block the UI core shares
// between the pages of one sheet; there is no module-wide state, so two
// sheets open at once (two printers) never see each other's settings.
#pragma once

#include <windows.h>

#include "ddm_core.h"

// Messages between the pages and the common area.
inline constexpr UINT kMsgSettingsChanged = WM_USER + 300;  // 1324: re-read everything
inline constexpr UINT kMsgShowPreview = WM_USER + 301;      // 1325: lParam 9503 or 9504
inline constexpr UINT kMsgFirstActivation = WM_USER + 2;    // 1026: settings page, once
inline constexpr LPARAM kPreviewLayout = 9503;
inline constexpr LPARAM kPreviewPrinter = 9504;

extern "C" {
// The four tabs of the sheet: TAB0R, TAB1R, TAB2R and TAB3.
const CDDM_PAGE_ENTRY* WINAPI GetPropSheetPages(PCDDM_DEVICE_INFO block);

INT_PTR CALLBACK DDMTAB0(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK DDMTAB1(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK DDMTAB2(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK DDMTAB3(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK DDMTAB4(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK DDMTAB5(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK DDMTAB6(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
}
