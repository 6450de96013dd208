// Resource and control ids of RMVDRV03.EXE.
#pragma once

// Icons and bitmaps.
#define IDI_PROGRAM 1
#define IDB_PRINTERS_SMALL 116
#define IDB_PRINTERS_LARGE 117
#define IDB_PROGRESS 119

// Numbered dialogs; the main dialog and its two pages are named
// ("IDD_MAIN_NOBMP", "IDD_SELECT", "IDD_REMOVE").
#define IDD_ABOUT 114
#define IDD_LOADING 115
#define IDD_DETAILS 116

// The pick list's context menu "View" and its commands.
#define IDM_VIEW 117
#define IDM_LARGE_ICONS 40004
#define IDM_SMALL_ICONS 40005
#define IDM_LIST 40006
#define IDM_DETAILS 40007
#define IDM_REMOVE 40009
#define IDM_SELECT_ALL 40010
#define IDM_OTHER_DETAILS 40012

// System menu command.
#define IDM_ABOUT 156

// Strings.
#define IDS_LOADING_TEXT 153
#define IDS_ABOUT_MENU 156
#define IDS_CAPTION 161
#define IDS_BTN_UNINSTALL 162
#define IDS_BTN_CANCEL 163
#define IDS_LOADING_CAPTION 164
#define IDS_BTN_CLOSE 168
#define IDS_STEP_FIRST 169  // 169 to 177: the nine progress lines
#define IDS_SELECT_CAPTION 178
#define IDS_SELECT_WARNING 179
#define IDS_COL_NAME 180
#define IDS_COL_DRIVER 181
#define IDS_COL_LOCATION 182
#define IDS_LOCAL 183
#define IDS_COL_DEFAULT 184
#define IDS_COL_PACKAGE 185
#define IDS_COL_ALIAS 186
#define IDS_YES 187
#define IDS_NO 188
#define IDS_NOT_APPLICABLE 189
#define IDS_ABOUT_VERSION 190
#define IDS_ABOUT_BUILD 191
#define IDS_ABOUT_PLATFORM 192
#define IDS_OK 193
#define IDS_ABOUT_CAPTION 194
#define IDS_ABOUT_TITLE 195
#define IDS_LOADING_ROW 198

// Main dialog.
#define IDC_PAGE_AREA 1003
#define IDC_SEPARATOR 1004
#define IDC_EXIT 1052
#define IDC_UNINSTALL 1080

// Pick list page.
#define IDC_SELECT_CAPTION 1010
#define IDC_SELECT_WARNING 1011
#define IDC_PRINTER_LIST 1012

// Progress page: line texts and their pictures.
#define IDC_STEP_TEXT 1020   // 1020 to 1028
#define IDC_STEP_PICTURE 1030  // 1030 to 1038

// Loading dialog.
#define IDC_LOADING_ICON 1040
#define IDC_LOADING_TEXT 1041
#define IDC_LOADING_PROGRESS 1042
#define IDC_LOADING_STATUS 1043

// About box.
#define IDC_ABOUT_ICON 1050
#define IDC_ABOUT_TITLE 1051
#define IDC_ABOUT_VERSION 1053
#define IDC_ABOUT_LIST 1054

// Other Details.
#define IDC_KIND_FIRST 1100  // 1100 to 1111: the twelve kinds
#define IDC_DETAILS_LIST 1120
#define IDC_UNZ_ONLY 1121

// Window messages between the pages and the main dialog.
#define WM_ENABLE_UNINSTALL 1127  // wParam: the new state
#define WM_START_REMOVAL 1128
#define WM_REMOVAL_FINISHED 1129
