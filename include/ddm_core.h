// The device-module cores of the driver core, as the package calls them.
//
// DDMCORE03 loads a printer's model description and answers key lookups,
// defaults and paper geometry; DDMUIX03 builds the property sheets and the
// devmode dialogs and loads the settings UI extension. Both are bound by
// name at run time (i386: DDMCORE_U and DDMUIX_U), so their operations are
// given here as function-pointer types (WINAPI, undecorated export names);
// uiext/core_binding resolves them.
//
// Every call passes the device info block below. Results are Windows-style:
// zero (or NULL) is a failure, with the reason in GetLastError where the
// core gives one.
#pragma once

#include <windows.h>

#include <prsht.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- The device info block ----
//
// Built by the printer interface DLL for each call and passed to every core
// operation and every export of the settings UI extension. Fields in this
// order; the block gives its own size (64 on x64, 36 on i386) and begins
// with the bytes "CDMI". The strings are ANSI and belong to the caller.
typedef struct CDDM_DEVICE_INFO {
  DWORD Signature;   // kCddmDeviceInfoSignature
  DWORD Size;        // sizeof(CDDM_DEVICE_INFO)
  HANDLE hPrinter;   // the queue's printer handle (may be NULL)
  HMODULE hModel;    // the model module CDDMLoadDriver returned
  ULONG_PTR Reserved;  // left zero by the interface DLL
  LPSTR pPrinterName;
  LPSTR pDriverName;
  LPSTR pDataFile;   // the model description file
  LPSTR pPortName;
} CDDM_DEVICE_INFO, *PCDDM_DEVICE_INFO;

#define CDDM_DEVICE_INFO_SIGNATURE 0x494D4443u  // "CDMI" in memory order

// ---- DDMCORE03 ----

// Key kinds of CDDMGetPrinterKeyValue and the buffer each fills.
#define CDDM_KEY_FLAG 0        // a 32-bit 0 or 1
#define CDDM_KEY_NUMBER 1      // a 32-bit signed number
#define CDDM_KEY_TEXT 2        // ANSI text with its terminating zero
#define CDDM_KEY_NUMBER_LIST 3 // 32-bit signed numbers; the result is their count
// The key source the package passes: the printer's keys.
#define CDDM_KEYS_PRINTER 2

// The id of the core string that names the printer key holding the help file.
#define CDDM_STRING_HELP_KEY 2253

// Units of CDDM_PAPER_SIZE.
#define CDDM_UNIT_TENTH_MM 2
#define CDDM_UNIT_HUNDREDTH_INCH 4

typedef struct CDDM_PAPER_SIZE {
  LONG Width;
  LONG Length;
  DWORD Unit;  // CDDM_UNIT_TENTH_MM or CDDM_UNIT_HUNDREDTH_INCH
} CDDM_PAPER_SIZE;

// The printable rectangle of a paper, in the unit GetPaperSize gives it.
typedef struct CDDM_PAPER_AREA {
  LONG Left, Top, Right, Bottom;
} CDDM_PAPER_AREA;

typedef struct CDDM_RESOLUTION {
  LONG X, Y;  // dots per inch
} CDDM_RESOLUTION;

// The model module for a model description file (`reserved` is 0).
typedef HMODULE(WINAPI* PFN_CDDMLoadDriver)(LPCSTR pDataFile, DWORD reserved);
// Appends the device-module information block behind the devmode's private
// part (at devmode + dmSize + dmDriverExtra); its length is its second
// 32-bit word. The devmode lies in a buffer of CDDM_DEVMODE_BUFFER bytes.
typedef BOOL(WINAPI* PFN_CDDMGetDDMInfo)(PCDDM_DEVICE_INFO pBlock, LPDEVMODEA pDevMode);
#define CDDM_DEVMODE_BUFFER 16384
// Non-zero when the key exists and fits the buffer; kind 3 returns the count.
typedef LONG(WINAPI* PFN_CDDMGetPrinterKeyValue)(PCDDM_DEVICE_INFO pBlock, DWORD source,
                                                 LPCSTR pKey, DWORD kind, LPVOID pBuffer,
                                                 DWORD cbBuffer);
// The length of the string copied (without its zero), 0 when missing or
// when it does not fit `cchBuffer` characters.
typedef int(WINAPI* PFN_CDDMLoadString)(HANDLE hUiCore, UINT id, LPSTR pBuffer, int cchBuffer);
// Resets the public and private parts of the devmode to the model's defaults.
typedef BOOL(WINAPI* PFN_CDDMGetStdDefaults)(PCDDM_DEVICE_INFO pBlock, LPDEVMODEA pDevMode);
// The number of resolutions; with a buffer also the resolutions themselves.
typedef DWORD(WINAPI* PFN_CDDMGetResolutionList)(PCDDM_DEVICE_INFO pBlock,
                                                 CDDM_RESOLUTION* pBuffer);
typedef BOOL(WINAPI* PFN_GetPaperSize)(PCDDM_DEVICE_INFO pBlock, DWORD paperCode,
                                       CDDM_PAPER_SIZE* pSize);

// Paper geometry and the profile data of the model. Each takes the block
// first and its output buffer and size last, and returns non-zero on success.
typedef BOOL(WINAPI* PFN_CDDMGetPaperArea)(PCDDM_DEVICE_INFO pBlock, DWORD paperCode,
                                           CDDM_PAPER_AREA* pArea, DWORD cbArea);
// A 32-bit model index into the buffer.
typedef BOOL(WINAPI* PFN_CDDMGetPrinterModelIndex)(PCDDM_DEVICE_INFO pBlock, LPVOID pBuffer,
                                                   DWORD cbBuffer);
// The names of the keys below `pParent`, each with its zero, the list ended
// by an empty name; the result is their number.
typedef DWORD(WINAPI* PFN_CDDMEnumerateKeys)(PCDDM_DEVICE_INFO pBlock, LPCSTR pParent,
                                             LPSTR pBuffer, DWORD cbBuffer);
// The text of one profile entry; the result is its length.
typedef DWORD(WINAPI* PFN_CDDMGetProfile)(PCDDM_DEVICE_INFO pBlock, LPCSTR pSection,
                                          LPCSTR pEntry, LPSTR pBuffer, DWORD cbBuffer);
// The name of the profile section with this id; the result is its length.
typedef DWORD(WINAPI* PFN_CDDMFindProfileSection)(PCDDM_DEVICE_INFO pBlock, DWORD sectionId,
                                                  LPSTR pBuffer, DWORD cbBuffer);
// The profile key for a list of setting values; the result is its length.
typedef DWORD(WINAPI* PFN_CDDMCreateProfileKey)(PCDDM_DEVICE_INFO pBlock, const LONG* pValues,
                                                DWORD count, LPSTR pBuffer, DWORD cbBuffer);
// The 32-bit number stored under a key of a section, into the buffer.
typedef BOOL(WINAPI* PFN_CDDMProfileSearch)(PCDDM_DEVICE_INFO pBlock, LPCSTR pSection,
                                            LPCSTR pKey, LPVOID pBuffer, DWORD cbBuffer);

// ---- DDMUIX03 ----

// One entry of the page table the settings UI extension's GetPropSheetPages
// returns; the table ends with an all-zero entry.
typedef struct CDDM_PAGE_ENTRY {
  LPCSTR pTemplate;   // dialog template name in the extension's resources
  LPCSTR pProcedure;  // name of the exported dialog procedure
  LPVOID Reserved1;   // NULL
  LPVOID Reserved2;   // NULL
  DWORD Value3;       // 3
  DWORD Value2;       // 2
  LPVOID Reserved3;   // NULL
} CDDM_PAGE_ENTRY;

typedef const CDDM_PAGE_ENTRY*(WINAPI* PFN_GetPropSheetPages)(PCDDM_DEVICE_INFO pBlock);
// The extension's install step; returns 0.
typedef DWORD(WINAPI* PFN_DDMDevInstall)(ULONG_PTR unused, PCDDM_DEVICE_INFO pBlock,
                                         ULONG_PTR flag);

// What CDDMCreatePropertySheet fills: the ANSI pages of the sheet. The
// pages stay valid until CDDMDestroyPropertySheet.
typedef struct CDDM_SHEET_DATA {
  DWORD cPages;
  PROPSHEETPAGEA* pPages;
  LPVOID pSheet;  // the UI core's own record of the sheet
} CDDM_SHEET_DATA;

// The record GetCDDMUIInfo returns for a page window: its own dialog
// procedure and the sheet it belongs to. hSheetBlock is a movable memory
// block (GlobalAlloc) shared by all pages of one sheet, zero-filled at
// creation, whose layout belongs to the extension.
typedef struct CDDM_PAGE_INFO {
  DWORD Size;
  DLGPROC pfnDialog;
  HGLOBAL hSheetBlock;
  LPARAM lParam;  // the page's PROPSHEETPAGE lParam as the extension would see it
} CDDM_PAGE_INFO;

// Flags of CDDMGetMode.
#define CDDM_MODE_READ_ONLY 0x20

// Devmode dialogs; mode 0 gives the size of the ANSI devmode.
typedef LONG(WINAPI* PFN_CDDMExtDeviceMode)(HWND hWnd, PCDDM_DEVICE_INFO pBlock,
                                            LPDEVMODEA pIn, LPDEVMODEA pOut, LPVOID reserved,
                                            DWORD mode, LPDEVMODEA pPrinterDevMode);
typedef BOOL(WINAPI* PFN_CDDMCreatePropertySheet)(DWORD reserved, PCDDM_DEVICE_INFO pBlock,
                                                  LPDEVMODEA pDevMode, BOOL allowChanges,
                                                  DWORD mode, CDDM_SHEET_DATA* pSheet);
typedef BOOL(WINAPI* PFN_CDDMDestroyPropertySheet)(CDDM_SHEET_DATA* pSheet);
typedef LONG(WINAPI* PFN_CDDMAdvancedSetupDialog)(HWND hWnd, PCDDM_DEVICE_INFO pBlock,
                                                  LPDEVMODEA pIn, LPDEVMODEA pOut);
typedef DWORD(WINAPI* PFN_CDDMDeviceCapabilities)(PCDDM_DEVICE_INFO pBlock, WORD capability,
                                                  LPSTR pOutput, LPDEVMODEA pDevMode);
typedef BOOL(WINAPI* PFN_CDDMDevInstall)(DWORD reserved, PCDDM_DEVICE_INFO pBlock,
                                         DWORD reserved2, LPCSTR pPortName);
typedef CDDM_PAGE_INFO*(WINAPI* PFN_GetCDDMUIInfo)(HWND hWnd, UINT message, WPARAM wParam,
                                                   LPARAM lParam);
// The page's parts. At WM_INITDIALOG every output may be asked for; later
// only the context. Outputs that are NULL are skipped.
typedef BOOL(WINAPI* PFN_CDDMCrackInfo)(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        HANDLE* phUiCore, HMODULE* phResources,
                                        LPVOID* ppContext, LPDEVMODEA* ppDevMode,
                                        LPVOID* ppPrivate, PCDDM_DEVICE_INFO* ppBlock);
// Zero-filled memory for the page's context, freed by CDDMEndDialog.
typedef LPVOID(WINAPI* PFN_CDDMDialogAlloc)(HWND hWnd, DWORD size);
typedef BOOL(WINAPI* PFN_CDDMGetMode)(HWND hWnd, UINT message, LPARAM lParam, LPDWORD pFlags);
typedef BOOL(WINAPI* PFN_CDDMEndDialog)(HWND hWnd, DWORD reserved);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#ifdef _WIN64
static_assert(sizeof(CDDM_DEVICE_INFO) == 64, "x64 device info block");
#else
static_assert(sizeof(CDDM_DEVICE_INFO) == 36, "i386 device info block");
#endif

// Whether a block may be read: present, signed and large enough.
inline bool CddmIsDeviceInfo(const CDDM_DEVICE_INFO* block) {
  return block != nullptr && block->Signature == CDDM_DEVICE_INFO_SIGNATURE &&
         block->Size >= sizeof(CDDM_DEVICE_INFO);
}
#endif
