// Where the package's modules find their data in a devmode.
//
// A devmode handed to the graphics driver has three parts: the public part
// (dmSize bytes), the driver-private part behind it (owned by the settings
// model), and, behind the private part, the device-module information block
// that the device-module core appends when a device context is created.
// dmDriverExtra covers the private part and the block.
//
// The driver, the printer interface DLL, the settings extension and the
// stand-in cores all read these offsets from here. Values are 32-bit
// little-endian words unless noted.
#pragma once

#include <cstdint>

namespace devmode_layout {

// Public part (DEVMODEW; the same layout on i386 and x64).
inline constexpr uint32_t kDeviceName = 0;     // 32 UTF-16 units
inline constexpr uint32_t kSpecVersion = 64;   // 16-bit
inline constexpr uint32_t kDriverVersion = 66; // 16-bit
inline constexpr uint32_t kSize = 68;          // 16-bit dmSize
inline constexpr uint32_t kDriverExtra = 70;   // 16-bit dmDriverExtra
inline constexpr uint32_t kFields = 72;
inline constexpr uint32_t kOrientation = 76;   // 16-bit
inline constexpr uint32_t kCopies = 86;        // 16-bit dmCopies
inline constexpr uint32_t kPublicSize = 220;   // sizeof(DEVMODEW)

// Public page fields (16-bit) that the journal tools read from a devmode
// copy, the dmFields bits that say they are set, and the values they use.
inline constexpr uint32_t kDeviceNameUnits = 32;  // dmDeviceName, with its zero
inline constexpr uint32_t kPaperSize = 78;        // dmPaperSize: a paper code
inline constexpr uint32_t kPaperLength = 80;      // tenths of a millimetre
inline constexpr uint32_t kPaperWidth = 82;       // tenths of a millimetre
inline constexpr uint32_t kPrintQuality = 90;     // dots per inch when positive
inline constexpr uint32_t kYResolution = 96;      // dots per inch when positive
inline constexpr uint32_t kFieldOrientation = 0x1;
inline constexpr uint32_t kFieldPaperSize = 0x2;
inline constexpr uint32_t kFieldPaperLength = 0x4;
inline constexpr uint32_t kFieldPaperWidth = 0x8;
inline constexpr uint32_t kFieldPrintQuality = 0x400;
inline constexpr uint32_t kFieldYResolution = 0x2000;
inline constexpr uint16_t kOrientationPortrait = 1;
inline constexpr uint16_t kOrientationLandscape = 2;
inline constexpr uint16_t kPaperA4 = 9;

// Private part, offsets from devmode + dmSize.
inline constexpr uint32_t kPrivVersion = 0x004;
inline constexpr uint32_t kPrivModelName = 0x00C;
inline constexpr uint32_t kPrivDriverFlags = 0x0A0;  // fsCdBitFlags
// The private part's own length. The settings model's private part differs
// between the two builds here: each build reads its own architecture's word.
inline constexpr uint32_t kPrivLengthX64 = 0x174;
inline constexpr uint32_t kPrivLengthI386 = 0x178;
#if defined(_WIN64) || defined(__x86_64__) || defined(__aarch64__)
inline constexpr uint32_t kPrivLength = kPrivLengthX64;
#else
inline constexpr uint32_t kPrivLength = kPrivLengthI386;
#endif

// fsCdBitFlags bits.
inline constexpr uint32_t kFlagMonochrome = 0x0001;
inline constexpr uint32_t kFlagTextColorsUnchanged = 0x0008;
inline constexpr uint32_t kFlagTextThresholdWhite = 0x0080;
inline constexpr uint32_t kFlagGeometricWide = 0x8000;

// Device-module information block, offsets from its start.
inline constexpr uint32_t kInfoVersion = 0x000;  // 0x400..0x798
inline constexpr uint32_t kInfoLength = 0x004;
inline constexpr uint32_t kInfoCapsA = 0x040;
inline constexpr uint32_t kInfoCapsB = 0x044;
inline constexpr uint32_t kInfoCapsC = 0x048;
inline constexpr uint32_t kInfoCapsD = 0x068;
inline constexpr uint32_t kInfoTraceFlags = 0x0B0;
inline constexpr uint32_t kInfoOsMajor = 0x0C8;
inline constexpr uint32_t kInfoOsMinor = 0x0CC;
inline constexpr uint32_t kInfoGlyphThreshold = 0x0D8;
inline constexpr uint32_t kInfoPageWidthMm = 0x0FC;
inline constexpr uint32_t kInfoPageHeightMm = 0x100;
inline constexpr uint32_t kInfoPrintableWidth = 0x104;
inline constexpr uint32_t kInfoPrintableHeight = 0x108;
inline constexpr uint32_t kInfoPhysWidth = 0x10C;
inline constexpr uint32_t kInfoPhysHeight = 0x110;
inline constexpr uint32_t kInfoPhysOffsetX = 0x114;
inline constexpr uint32_t kInfoPhysOffsetY = 0x118;
inline constexpr uint32_t kInfoDpiX = 0x11C;
inline constexpr uint32_t kInfoDpiY = 0x120;
inline constexpr uint32_t kInfoAspectX = 0x124;
inline constexpr uint32_t kInfoAspectY = 0x128;
inline constexpr uint32_t kInfoAspectXY = 0x12C;
inline constexpr uint32_t kInfoProcessId = 0x1BC;
inline constexpr uint32_t kInfoOptionFlags = 0x1D8;
// Bytes of the block the driver reads: through the option flags word.
inline constexpr uint32_t kInfoReadSize = 0x1DC;

inline constexpr uint32_t kInfoVersionMin = 0x400;
inline constexpr uint32_t kInfoVersionMax = 0x798;
inline constexpr uint32_t kOptionJobStartSelect = 0x100;

}  // namespace devmode_layout
