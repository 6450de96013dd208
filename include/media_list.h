// The media list service MEDSRV03 of the driver core: four lists per
// printer (custom papers, watermarks, output bins and the paper sources of
// two tray sets), handed out as working copies behind list handles.
//
// A Read gives a handle to a fresh working copy of one list; Add, Update
// and Delete change only that copy; Write stores it and Cancel drops it.
// Either one ends the handle: the caller reads a fresh one afterwards.
// Every call passes the device info block of ddm_core.h; a NULL handle,
// an unknown one or a handle of another list fails with
// ERROR_INVALID_HANDLE.
//
// List kinds (papers and watermarks) say whose records a caller sees. The
// machine-wide records (the driver's own papers and those stored for all
// users, storage class 1) are seen by every kind; bit 1 (2) adds the
// current user's own records (storage class 2), bit 2 (4) the own records
// of the machine's other users. So kind 1 is the machine-wide list, 2 and 3
// add the user's own, and 7, the administrator's kind, adds everybody
// else's too. Other users' records can be read, not changed.
//
// The records are fixed byte layouts shared with the extension; every
// offset the extension reads is checked below. Members the extension does
// not use are kept as the service stored them.
#pragma once

#include <stddef.h>

#include "ddm_core.h"

#ifdef __cplusplus
extern "C" {
#endif

// The kinds and storage classes above.
#define MRX_KIND_MACHINE 1
#define MRX_KIND_OWN 2
#define MRX_KIND_OTHER_USERS 4
#define MRX_KIND_USER 3
#define MRX_KIND_ADMINISTRATOR 7
#define MRX_STORE_MACHINE 1
#define MRX_STORE_OWN 2

// IDs below this are the driver's own papers; custom papers get IDs from
// here up to 0x7FFFFFFF, watermarks from MRX_FIRST_WATERMARK_ID.
#define MRX_FIRST_CUSTOM_PAPER_ID 512
#define MRX_FIRST_WATERMARK_ID 128

// Paper record, 168 bytes.
typedef struct MRX_PAPER {
  DWORD Id;              // 0: the code stored in dmPaperSize
  LONG PaperCode;        // 4: -1 in a new custom paper
  char ShortText[12];    // 8
  DWORD InchUnit;        // 20: non-zero inches, 0 millimetres
  char Name[68];         // 24
  DWORD WidthTenthMm;    // 92
  DWORD HeightTenthMm;   // 96
  DWORD WidthInches;     // 100: whole inches << 16 | sixteenths
  DWORD HeightInches;    // 104
  DWORD Reserved1[2];    // 108
  DWORD Values[4];       // 116: carried over into new papers
  char ShowItemKey[32];  // 132
  DWORD LocaleMask;      // 164: 0 offered everywhere
} MRX_PAPER;

// Watermark record, 344 bytes.
typedef struct MRX_WATERMARK {
  DWORD Id;            // 0
  char Name[23];       // 4
  char Text[256];      // 27
  char FaceName[33];   // 283
  DWORD PointSize;     // 316: 8..200
  BYTE Bold;           // 320
  BYTE Italic;         // 321
  BYTE Red, Green, Blue;  // 322..324
  BYTE AngleMode;      // 325: 1 horizontal, 2 diagonal, 3 vertical, 4 user-set
  BYTE Zero[2];        // 326
  LONG Angle;          // 328: -180..180
  DWORD PositionMode;  // 332: 0 centred, 1 user-set
  LONG OffsetX;        // 336: points, positive to the right
  LONG OffsetY;        // 340: points, positive upwards
} MRX_WATERMARK;

// Paper source of a tray set, 128 bytes.
typedef struct MRX_BIN {
  char Name[68];         // 0
  DWORD Code;            // 68: the dmDefaultSource code
  BYTE Reserved[23];     // 72
  char ShowItemKey[33];  // 95
} MRX_BIN;

// Output bin, 128 bytes.
typedef struct MRX_OUTBIN {
  char Name[68];       // 0: the dialog accepts 20 characters
  DWORD BinBit;        // 68: 1 << bin number
  DWORD BinCode;       // 72
  BYTE Reserved[52];   // 76
} MRX_OUTBIN;

#ifdef MEDSRV03_EXPORTS
#define MRXAPI
#else
#define MRXAPI __declspec(dllimport)
#endif

// ---- Papers ----
MRXAPI HANDLE WINAPI CDDMMRXReadPaper(PCDDM_DEVICE_INFO pBlock);
MRXAPI DWORD WINAPI CDDMMRXGetPaperNum(HANDLE hList, PCDDM_DEVICE_INFO pBlock, DWORD kind);
MRXAPI BOOL WINAPI CDDMMRXGetPaperArray(HANDLE hList, PCDDM_DEVICE_INFO pBlock,
                                        MRX_PAPER* pRecords, DWORD kind);
MRXAPI BOOL WINAPI CDDMMRXGetPaperWithID(HANDLE hList, PCDDM_DEVICE_INFO pBlock,
                                         MRX_PAPER* pRecord, DWORD id);
// The smallest ID in lowest..highest that no record of the list uses; 0
// when there is none.
MRXAPI DWORD WINAPI CDDMMRXGetPaperID(HANDLE hList, DWORD lowest, DWORD highest);
MRXAPI BOOL WINAPI CDDMMRXAddPaper(HANDLE hList, PCDDM_DEVICE_INFO pBlock,
                                   const MRX_PAPER* pRecord, DWORD storageClass);
MRXAPI BOOL WINAPI CDDMMRXUpdatePaper(HANDLE hList, PCDDM_DEVICE_INFO pBlock,
                                      const MRX_PAPER* pRecord);
MRXAPI BOOL WINAPI CDDMMRXDeletePaper(HANDLE hList, PCDDM_DEVICE_INFO pBlock, DWORD id);
MRXAPI BOOL WINAPI CDDMMRXWritePaper(HANDLE hList, PCDDM_DEVICE_INFO pBlock);
MRXAPI BOOL WINAPI CDDMMRXCancelPaper(HANDLE hList, PCDDM_DEVICE_INFO pBlock);

// ---- Watermarks ----
MRXAPI HANDLE WINAPI CDDMMRXReadWatermark(PCDDM_DEVICE_INFO pBlock);
MRXAPI DWORD WINAPI CDDMMRXGetWatermarkNum(HANDLE hList, PCDDM_DEVICE_INFO pBlock, DWORD kind);
MRXAPI BOOL WINAPI CDDMMRXGetWatermarkArray(HANDLE hList, PCDDM_DEVICE_INFO pBlock,
                                            MRX_WATERMARK* pRecords, DWORD kind);
MRXAPI BOOL WINAPI CDDMMRXGetWatermarkWithID(HANDLE hList, PCDDM_DEVICE_INFO pBlock,
                                             MRX_WATERMARK* pRecord, DWORD id);
MRXAPI DWORD WINAPI CDDMMRXGetWatermarkID(HANDLE hList, DWORD lowest, DWORD highest);
MRXAPI BOOL WINAPI CDDMMRXAddWatermark(HANDLE hList, PCDDM_DEVICE_INFO pBlock,
                                       const MRX_WATERMARK* pRecord, DWORD storageClass);
MRXAPI BOOL WINAPI CDDMMRXUpdateWatermark(HANDLE hList, PCDDM_DEVICE_INFO pBlock,
                                          const MRX_WATERMARK* pRecord);
MRXAPI BOOL WINAPI CDDMMRXDeleteWatermark(HANDLE hList, PCDDM_DEVICE_INFO pBlock, DWORD id);
MRXAPI BOOL WINAPI CDDMMRXWriteWatermark(HANDLE hList, PCDDM_DEVICE_INFO pBlock);
MRXAPI BOOL WINAPI CDDMMRXCancelWatermark(HANDLE hList, PCDDM_DEVICE_INFO pBlock);

// ---- Output bins ----
MRXAPI HANDLE WINAPI CDDMMRXReadOUTBin(PCDDM_DEVICE_INFO pBlock);
MRXAPI DWORD WINAPI CDDMMRXGetOUTBinNum(HANDLE hList, PCDDM_DEVICE_INFO pBlock);
MRXAPI BOOL WINAPI CDDMMRXGetOUTBinArray(HANDLE hList, PCDDM_DEVICE_INFO pBlock,
                                         MRX_OUTBIN* pRecords);
// Replaces the bin whose code is `binCode` with the record.
MRXAPI BOOL WINAPI CDDMMRXUpdateOUTBin(HANDLE hList, PCDDM_DEVICE_INFO pBlock,
                                       const MRX_OUTBIN* pRecord, DWORD binCode);
MRXAPI BOOL WINAPI CDDMMRXWriteOUTBin(HANDLE hList, PCDDM_DEVICE_INFO pBlock);
MRXAPI BOOL WINAPI CDDMMRXCancelOUTBin(HANDLE hList, PCDDM_DEVICE_INFO pBlock);

// ---- Paper sources of tray set 0 or 1 ----
MRXAPI HANDLE WINAPI CDDMMRXReadBin(PCDDM_DEVICE_INFO pBlock, DWORD traySet);
MRXAPI DWORD WINAPI CDDMMRXGetBinNum(HANDLE hList, PCDDM_DEVICE_INFO pBlock);
MRXAPI BOOL WINAPI CDDMMRXGetBinArray(HANDLE hList, PCDDM_DEVICE_INFO pBlock, MRX_BIN* pRecords);
MRXAPI BOOL WINAPI CDDMMRXAddBin(HANDLE hList, PCDDM_DEVICE_INFO pBlock, const MRX_BIN* pRecord);
// Removes the bin with the record's code.
MRXAPI BOOL WINAPI CDDMMRXDeleteBin(HANDLE hList, PCDDM_DEVICE_INFO pBlock,
                                    const MRX_BIN* pRecord);
MRXAPI BOOL WINAPI CDDMMRXWriteBin(HANDLE hList, PCDDM_DEVICE_INFO pBlock, DWORD traySet);
MRXAPI BOOL WINAPI CDDMMRXCancelBin(HANDLE hList, PCDDM_DEVICE_INFO pBlock, DWORD traySet);
// The model's own bins of the set (the array may be NULL); their count.
MRXAPI DWORD WINAPI CDDMMRXLoadCDDBinInfo(HANDLE hList, PCDDM_DEVICE_INFO pBlock,
                                          MRX_BIN* pRecords, DWORD traySet);

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(MRX_PAPER) == 168);
static_assert(offsetof(MRX_PAPER, PaperCode) == 4);
static_assert(offsetof(MRX_PAPER, ShortText) == 8);
static_assert(offsetof(MRX_PAPER, InchUnit) == 20);
static_assert(offsetof(MRX_PAPER, Name) == 24);
static_assert(offsetof(MRX_PAPER, WidthTenthMm) == 92);
static_assert(offsetof(MRX_PAPER, HeightTenthMm) == 96);
static_assert(offsetof(MRX_PAPER, WidthInches) == 100);
static_assert(offsetof(MRX_PAPER, HeightInches) == 104);
static_assert(offsetof(MRX_PAPER, Values) == 116);
static_assert(offsetof(MRX_PAPER, ShowItemKey) == 132);
static_assert(offsetof(MRX_PAPER, LocaleMask) == 164);

static_assert(sizeof(MRX_WATERMARK) == 344);
static_assert(offsetof(MRX_WATERMARK, Name) == 4);
static_assert(offsetof(MRX_WATERMARK, Text) == 27);
static_assert(offsetof(MRX_WATERMARK, FaceName) == 283);
static_assert(offsetof(MRX_WATERMARK, PointSize) == 316);
static_assert(offsetof(MRX_WATERMARK, Bold) == 320);
static_assert(offsetof(MRX_WATERMARK, Italic) == 321);
static_assert(offsetof(MRX_WATERMARK, Red) == 322);
static_assert(offsetof(MRX_WATERMARK, Green) == 323);
static_assert(offsetof(MRX_WATERMARK, Blue) == 324);
static_assert(offsetof(MRX_WATERMARK, AngleMode) == 325);
static_assert(offsetof(MRX_WATERMARK, Zero) == 326);
static_assert(offsetof(MRX_WATERMARK, Angle) == 328);
static_assert(offsetof(MRX_WATERMARK, PositionMode) == 332);
static_assert(offsetof(MRX_WATERMARK, OffsetX) == 336);
static_assert(offsetof(MRX_WATERMARK, OffsetY) == 340);

static_assert(sizeof(MRX_BIN) == 128);
static_assert(offsetof(MRX_BIN, Code) == 68);
static_assert(offsetof(MRX_BIN, ShowItemKey) == 95);

static_assert(sizeof(MRX_OUTBIN) == 128);
static_assert(offsetof(MRX_OUTBIN, BinBit) == 68);
static_assert(offsetof(MRX_OUTBIN, BinCode) == 72);
#endif
