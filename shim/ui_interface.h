// The printer interface DLL's entry points as the spooler and the common
// property sheet UI call them, with the two headers MinGW's winddiui.h does
// not declare.
#pragma once

#include <windows.h>

#include <winddiui.h>
#include <winspool.h>

typedef struct _DOCUMENTPROPERTYHEADER {
  WORD cbSize;
  WORD Reserved;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
  PDEVMODEW pdmIn;
  PDEVMODEW pdmOut;
  DWORD cbOut;
  DWORD fMode;
} DOCUMENTPROPERTYHEADER, *PDOCUMENTPROPERTYHEADER;

typedef struct _DEVICEPROPERTYHEADER {
  WORD cbSize;
  WORD Flags;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
} DEVICEPROPERTYHEADER, *PDEVICEPROPERTYHEADER;

// Document properties mode: the user may not change the settings.
#ifndef DM_NOPERMISSION
#define DM_NOPERMISSION 0x10
#endif

#ifndef CDM_CONVERT
#define CDM_CONVERT 0x01
#define CDM_CONVERT351 0x02
#define CDM_DRIVER_DEFAULT 0x04
#endif

extern "C" {
LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM param);
LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM param);
LONG WINAPI DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR device_name,
                                  PDEVMODEW out, PDEVMODEW in, DWORD mode);
LONG WINAPI DrvAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR device_name,
                                          PDEVMODEW out, PDEVMODEW in);
DWORD WINAPI DrvDeviceCapabilities(HANDLE printer, PWSTR device_name, WORD capability,
                                   PVOID output, PDEVMODEW devmode);
BOOL WINAPI DrvConvertDevMode(LPWSTR printer_name, PDEVMODEW in, PDEVMODEW out, PLONG size,
                              DWORD mode);
// The query's DEVQUERYPRINT_INFO is not read: every job may print.
BOOL WINAPI DevQueryPrintEx(PVOID info);
// PrinterProperties is declared by winspool.h.
}

// The mode the cores get for device-level calls (printer properties and
// the device property sheet): no document devmode is asked for or kept.
inline constexpr DWORD kDeviceMode = 0x8000;
