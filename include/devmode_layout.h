// Where the package's modules find their data in a devmode.
//
// A devmode handed to the graphics driver has three parts: the public part
// (dmSize bytes), the driver-private part behind it (owned by the settings
// model), and, behind the private part, the device-module information block
// that the device-module core appends when a device context is created.
// dmDriverExtra covers the private part and the block. The settings
// extension works on the ANSI form (DEVMODEA), the graphics driver and the
// spooler's wide interfaces on DEVMODEW.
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
inline constexpr uint32_t kColor = 92;            // dmColor: kColorMonochrome or kColorColor
inline constexpr uint32_t kYResolution = 96;      // dots per inch when positive
inline constexpr uint32_t kFieldOrientation = 0x1;
inline constexpr uint32_t kFieldPaperSize = 0x2;
inline constexpr uint32_t kFieldPaperLength = 0x4;
inline constexpr uint32_t kFieldPaperWidth = 0x8;
inline constexpr uint32_t kFieldCopies = 0x100;
inline constexpr uint32_t kFieldPrintQuality = 0x400;
inline constexpr uint32_t kFieldColor = 0x800;
inline constexpr uint32_t kFieldYResolution = 0x2000;
inline constexpr uint16_t kOrientationPortrait = 1;
inline constexpr uint16_t kOrientationLandscape = 2;
inline constexpr uint16_t kPaperA4 = 9;

// ANSI public part (DEVMODEA), the form the settings extension works on.
// Its device and form names are 32 bytes instead of 64, so the fields from
// dmSpecVersion to dmCollate lie 32 bytes earlier than in DEVMODEW and those
// behind dmFormName 64. In both forms the private part starts at dmSize.
// The member directory addresses these offsets with kPublicFlag set.
inline constexpr uint32_t kAnsiDeviceNameBytes = 32;
inline constexpr uint32_t kAnsiSize = 36;          // 16-bit dmSize
inline constexpr uint32_t kAnsiDriverExtra = 38;   // 16-bit dmDriverExtra
inline constexpr uint32_t kAnsiFields = 0x28;
inline constexpr uint32_t kAnsiOrientation = 0x2C;     // 16-bit
inline constexpr uint32_t kAnsiPaperSize = 0x2E;       // 16-bit
inline constexpr uint32_t kAnsiPaperLength = 0x30;     // 16-bit
inline constexpr uint32_t kAnsiPaperWidth = 0x32;      // 16-bit
inline constexpr uint32_t kAnsiScale = 0x34;           // 16-bit
inline constexpr uint32_t kAnsiCopies = 0x36;          // 16-bit
inline constexpr uint32_t kAnsiDefaultSource = 0x38;   // 16-bit
inline constexpr uint32_t kAnsiPrintQuality = 0x3A;    // 16-bit
inline constexpr uint32_t kAnsiColor = 0x3C;           // 16-bit
inline constexpr uint32_t kAnsiDuplex = 0x3E;          // 16-bit
inline constexpr uint32_t kAnsiYResolution = 0x40;     // 16-bit
inline constexpr uint32_t kAnsiTTOption = 0x42;        // 16-bit
inline constexpr uint32_t kAnsiPublicSize = 156;       // sizeof(DEVMODEA)
// In the wide form the fields from dmSpecVersion to dmCollate lie this much
// further (the form name behind them is wider too).
inline constexpr uint32_t kWideShift = 32;

// Codes of the public members the extension binds.
inline constexpr uint16_t kColorNone = 0;        // a device without colour
inline constexpr uint16_t kColorMonochrome = 1;
inline constexpr uint16_t kColorColor = 2;
inline constexpr uint16_t kPaperLetter = 1;
inline constexpr int32_t kCopiesMin = 1;
inline constexpr int32_t kCopiesMax = 999;
inline constexpr int32_t kResolution600 = 600;    // "600 x 600"
inline constexpr int32_t kResolution1200 = 1200;  // "1200 x 600"
inline constexpr int32_t kResolution2400 = 2400;  // "2400 x 600"

// ---------------------------------------------------------------------------
// Private part: offsets from devmode + dmSize. Every word is a 32-bit
// little-endian integer unless noted. Before reading any of them a reader
// checks dmSize and dmDriverExtra (and, where it has one, the private
// length word): a devmode from an application or a file may be too short
// for any member named here.
//
// Core area (0x000..0x183), filled by the device-module core.
inline constexpr uint32_t kPrivVersion = 0x004;
inline constexpr uint32_t kPrivModelName = 0x00C;         // text
inline constexpr uint32_t kPrivCompression = 0x038;       // Compression
inline constexpr uint32_t kPrivDeviceData1 = 0x03C;       // DeviceData1
inline constexpr uint32_t kPrivDeviceData2 = 0x040;       // DeviceData2 (hidden colour dialog)
inline constexpr uint32_t kPrivDither = 0x048;            // Dither: halftone pattern
inline constexpr uint32_t kPrivMediaType = 0x04C;         // MediaType: media code
inline constexpr uint32_t kPrivDriverFlags = 0x0A0;       // fsCdBitFlags
inline constexpr uint32_t kPrivCellSize = 0x0A4;          // CellSize: halftone cell
inline constexpr uint32_t kPrivGrayBits = 0x0B8;          // nGrayBits
inline constexpr uint32_t kPrivUnsharpMask = 0x0BC;       // UnsharpMask: 0..100
inline constexpr uint32_t kPrivColorMatching = 0x0C0;     // ColorMatching: 0 or 1
// The hidden colour dialog's 8-colour hue table: 32 bytes, 0x0C4..0x0E3.
inline constexpr uint32_t kPrivHueTable = 0x0C4;
inline constexpr uint32_t kPrivHueTableBytes = 32;
inline constexpr uint32_t kPrivLightness = 0x0E8;         // Lightness: -50..50
inline constexpr uint32_t kPrivContrast = 0x0EC;          // Contrast: -50..50
inline constexpr uint32_t kPrivSaturation = 0x0F0;        // Saturation: -50..50
inline constexpr uint32_t kPrivGCR = 0x0F8;               // GCR
inline constexpr uint32_t kPrivBlackGeneration = 0x0FC;   // BlackGeneration
inline constexpr uint32_t kPrivDepletion = 0x100;         // Depletion
// Members only the hidden colour dialog edits.
inline constexpr uint32_t kPrivDotGainAdjust = 0x104;
inline constexpr uint32_t kPrivDiffusionNoise = 0x108;
inline constexpr uint32_t kPrivGrayLightness = 0x10C;
inline constexpr uint32_t kPrivHueLightness = 0x110;
inline constexpr uint32_t kPrivColorsToPatterns = 0x114;  // ColorsToPatterns
inline constexpr uint32_t kPrivCtrHighCutoff = 0x118;
inline constexpr uint32_t kPrivCtrLowCutoff = 0x11C;
inline constexpr uint32_t kPrivAntiAliasing = 0x120;
inline constexpr uint32_t kPrivMirror = 0x124;
inline constexpr uint32_t kPrivEnhanceContrast = 0x130;   // EnhanceContrast
inline constexpr uint32_t kPrivEnhanceLightness = 0x134;
inline constexpr uint32_t kPrivNUp = 0x140;               // nUp: pages per sheet as rendered
inline constexpr uint32_t kPrivNUpMode = 0x144;           // nUpMode (bits below)
inline constexpr uint32_t kPrivDriverPaper = 0x148;       // dmDriverPaper: output paper or 0
inline constexpr uint32_t kPrivScale = 0x14C;             // Scale: percent, 100 = none
inline constexpr uint32_t kPrivAspect1 = 0x150;           // Aspect1
inline constexpr uint32_t kPrivBookletFlags = 0x154;      // unnamed; bit 1 booklet
inline constexpr uint32_t kPrivRenderingIntent = 0x15C;   // RenderingIntent (fields below)
// 0x178 (x64): 64-bit address of the core's table of additional setting
// descriptors, with its 32-bit entry count at 0x180. Only valid in a devmode
// the core has just filled with its standard defaults.
inline constexpr uint32_t kPrivDefaultsTableX64 = 0x178;
inline constexpr uint32_t kPrivDefaultsCountX64 = 0x180;
// The private part's own length. The settings model's private part differs
// between the two builds here: each build reads its own architecture's word.
inline constexpr uint32_t kPrivLengthX64 = 0x174;
inline constexpr uint32_t kPrivLengthI386 = 0x178;
#if defined(_WIN64) || defined(__x86_64__) || defined(__aarch64__)
inline constexpr uint32_t kPrivLength = kPrivLengthX64;
#else
inline constexpr uint32_t kPrivLength = kPrivLengthI386;
#endif

// nUpMode bits.
inline constexpr uint32_t kNUpModeOrderRight = 0x1;    // from mdmNupStyle bit 0; booklet side
inline constexpr uint32_t kNUpModeBookletSide = 0x2;   // booklet side in landscape
inline constexpr uint32_t kNUpModeOrderVertical = 0x4; // from mdmNupStyle bit 1
inline constexpr uint32_t kNUpModeOrderBits = 0x7;
inline constexpr uint32_t kNUpModeScaled = 0x8000;     // output size on or scale != 100
// Private 0x154.
inline constexpr uint32_t kBookletFlagOn = 0x2;
// RenderingIntent: one 8-bit field per object class, each holding an intent.
inline constexpr uint32_t kIntentShiftGraphics = 0;
inline constexpr uint32_t kIntentShiftPhotographs = 8;
inline constexpr uint32_t kIntentShiftText = 16;
inline constexpr uint32_t kIntentPerceptual = 1;
inline constexpr uint32_t kIntentColorimetric = 2;
inline constexpr uint32_t kIntentSaturation = 3;
// Slider members (Lightness, Contrast, Saturation) are stored as -50..50.
inline constexpr int32_t kSliderStoredMin = -50;
inline constexpr int32_t kSliderStoredMax = 50;
inline constexpr int32_t kScaleNone = 100;

// Extension area: the block from private 0x184 holds every mdm member. The
// words 0x18C, 0x194, 0x208 and 0x20C have no name and are never touched.
inline constexpr uint32_t kPrivExtensionArea = 0x184;
inline constexpr uint32_t kPrivDownloadRectangles = 0x184;  // core member
inline constexpr uint32_t kPrivPrinterDensity = 0x188;      // core member
inline constexpr uint32_t kPrivUnnamed18C = 0x18C;
inline constexpr uint32_t kPrivUsePCLXL = 0x190;            // core member
inline constexpr uint32_t kPrivUnnamed194 = 0x194;
inline constexpr uint32_t kMdmInstalledOptions = 0x198;
inline constexpr uint32_t kMdmCans = 0x19C;
inline constexpr uint32_t kMdmFirstPage = 0x1A0;
inline constexpr uint32_t kMdmFirstPageSource = 0x1A4;
inline constexpr uint32_t kMdmShift = 0x1A8;
inline constexpr uint32_t kMdmSeparation = 0x1AC;
inline constexpr uint32_t kMdmNupStyle = 0x1B0;
inline constexpr uint32_t kMdmFitToPaper = 0x1B4;
inline constexpr uint32_t kMdmScaleSize = 0x1B8;
inline constexpr uint32_t kMdmWatermark = 0x1BC;
inline constexpr uint32_t kMdmWatermarkMode = 0x1C0;
inline constexpr uint32_t kMdmDuplexMode = 0x1C4;
inline constexpr uint32_t kMdmTonerSave = 0x1C8;
inline constexpr uint32_t kMdmFineART = 0x1CC;
inline constexpr uint32_t kMdmResolution = 0x1D0;
inline constexpr uint32_t kMdmHolePunch = 0x1D4;
inline constexpr uint32_t kMdmStaple = 0x1D8;
inline constexpr uint32_t kMdmMailBinAssign = 0x1DC;
inline constexpr uint32_t kMdmPageProtect = 0x1E0;
inline constexpr uint32_t kMdmOutBin = 0x1E4;
inline constexpr uint32_t kMdmMailBins = 0x1E8;
inline constexpr uint32_t kMdmBroadcast = 0x1EC;
inline constexpr uint32_t kMdmAllRaster = 0x1F0;        // one word, two names:
inline constexpr uint32_t kMdmCompressMethod = 0x1F0;   // mdmAllRaster, mdmCompressMethod
inline constexpr uint32_t kMdmGraphicsMode = 0x1F4;
inline constexpr uint32_t kMdmCollate = 0x1F8;
inline constexpr uint32_t kMdmColorMatching = 0x1FC;
inline constexpr uint32_t kMdmBlackGlossLevel = 0x200;
inline constexpr uint32_t kMdmFolding = 0x204;
inline constexpr uint32_t kPrivUnnamed208 = 0x208;
inline constexpr uint32_t kPrivUnnamed20C = 0x20C;
inline constexpr uint32_t kMdmNup = 0x210;
inline constexpr uint32_t kMdmOutputPaper = 0x214;
inline constexpr uint32_t kMdmCoverPage = 0x218;
inline constexpr uint32_t kMdmFirstPageMedia = 0x21C;
inline constexpr uint32_t kMdmInterleave = 0x220;
inline constexpr uint32_t kMdmInterleaveSource = 0x224;
inline constexpr uint32_t kMdmSecurity = 0x228;
inline constexpr uint32_t kMdmAccessNumber = 0x22C;     // secret: blanked in shared copies
inline constexpr uint32_t kMdmJobPassword = 0x230;      // secret: blanked in shared copies
inline constexpr uint32_t kMdmDistribution = 0x234;
inline constexpr uint32_t kMdmDistStartNumber = 0x238;
inline constexpr uint32_t kMdmHolePunchNumber = 0x23C;
inline constexpr uint32_t kMdmSmoothing = 0x240;
inline constexpr uint32_t kMdmSorting = 0x244;
inline constexpr uint32_t kMdmDitherPattern = 0x248;
inline constexpr uint32_t kMdmMediaType = 0x24C;
inline constexpr uint32_t kMdmBackPageSource = 0x250;
inline constexpr uint32_t kMdmOtherSettings = 0x254;
inline constexpr uint32_t kMdmOverlay = 0x258;
inline constexpr uint32_t kMdmOverlayMode = 0x25C;
// The current Easy Set preset number: an unnamed signed word, copied with
// the settings snapshot.
inline constexpr uint32_t kPrivPresetNumber = 0x260;
inline constexpr uint32_t kMdmOffsetX = 0x264;
inline constexpr uint32_t kMdmOffsetY = 0x268;
// The record of the selected watermark exactly as the watermark service
// returns it; refreshed whenever the watermark choice changes.
inline constexpr uint32_t kPrivWatermarkCopy = 0x26C;
inline constexpr uint32_t kPrivWatermarkCopyBytes = 344;
// The user name: up to 8 characters and a terminating NUL.
inline constexpr uint32_t kPrivUserName = 0x3C4;
inline constexpr uint32_t kPrivUserNameBytes = 9;
inline constexpr uint32_t kPrivUserNameMaxChars = 8;
// The model-type byte, in the settings block after the user name.
inline constexpr uint32_t kPrivModelType = 0x3D0;       // 8-bit
// The smallest private part that holds every member named here.
inline constexpr uint32_t kPrivMinSize = 0x3F0;
// The snapshot covers the extension area's words up to this one, inclusive.
inline constexpr uint32_t kPrivExtensionWordsEnd = 0x26C;

// mdmInstalledOptions bits.
inline constexpr uint32_t kOptionTray2 = 0x4;                // bit 2
inline constexpr uint32_t kOptionTray3 = 0x8;                // bit 3
inline constexpr uint32_t kOptionTray4 = 0x10;               // bit 4
inline constexpr uint32_t kOptionDuplexUnit = 0x80;          // bit 7
inline constexpr uint32_t kOptionMailbox10 = 0x400;          // bit 10
inline constexpr uint32_t kOptionLargeCassette = 0x4000;     // bit 14
inline constexpr uint32_t kOptionMultiStaple = 0x80000;      // bit 19
inline constexpr uint32_t kOptionSingleStaple = 0x100000;    // bit 20
inline constexpr uint32_t kOptionTwoTierCabinet = 0x800000;  // bit 23
inline constexpr uint32_t kOptionAnyFinisher = kOptionMultiStaple | kOptionSingleStaple;
inline constexpr uint32_t kOptionBitMailbox10 = 10;

// mdmFirstPage.
inline constexpr uint32_t kFirstPageOtherSource = 0x1;
// mdmNupStyle: bits 0..1 order, bit 2 border lines.
inline constexpr uint32_t kNupStyleHorizontalAscending = 0;
inline constexpr uint32_t kNupStyleHorizontalDescending = 1;
inline constexpr uint32_t kNupStyleVerticalAscending = 2;
inline constexpr uint32_t kNupStyleVerticalDescending = 3;
inline constexpr uint32_t kNupStyleOrderMask = 0x3;
inline constexpr uint32_t kNupStyleBorder = 0x4;
// mdmFitToPaper.
inline constexpr uint32_t kFitToPaperOff = 0;
inline constexpr uint32_t kFitToPaperOn = 1;
// mdmScaleSize, percent.
inline constexpr int32_t kScaleSizeMin = 20;
inline constexpr int32_t kScaleSizeMax = 400;
// mdmWatermark: 0 none, else the watermark service's ID.
inline constexpr uint32_t kWatermarkNone = 0;
// mdmWatermarkMode bits.
inline constexpr uint32_t kWatermarkFirstPageOnly = 0x1;
inline constexpr uint32_t kWatermarkBackground = 0x2;
inline constexpr uint32_t kWatermarkForeground = 0x4;  // set whenever background is unchecked
// mdmDuplexMode.
inline constexpr uint32_t kDuplexOff = 1;
inline constexpr uint32_t kDuplexLongEdge = 2;
inline constexpr uint32_t kDuplexShortEdge = 3;
inline constexpr uint32_t kDuplexBookletLeft = 4;
inline constexpr uint32_t kDuplexBookletRight = 5;
inline constexpr uint16_t kDmDuplexBooklet = 3;  // dmDuplex while booklet is chosen
inline constexpr uint32_t kBookletNUp = 2;       // nUp while booklet is chosen
// mdmHolePunch.
inline constexpr uint32_t kHolePunchOff = 0;
inline constexpr uint32_t kHolePunchShortEdge = 2;
inline constexpr uint32_t kHolePunchLongEdge = 3;
// mdmHolePunchNumber.
inline constexpr uint32_t kHolePunchNumberMin = 2;
inline constexpr uint32_t kHolePunchNumberMax = 4;
// mdmStaple.
inline constexpr uint32_t kStapleOff = 0;
inline constexpr uint32_t kStapleCorner = 2;
inline constexpr uint32_t kStapleShortEdge = 3;
inline constexpr uint32_t kStapleLongEdge = 4;
// mdmMailBinAssign: bit n = output bin n is a mailbox. The offered values
// run from bins 2-10 down to bin 10 alone, then none.
inline constexpr uint32_t kMailBinAssignValues[] = {0x7FC, 0x7F8, 0x7F0, 0x7E0, 0x7C0,
                                                    0x780, 0x700, 0x600, 0x400, 0};
// mdmOutBin.
inline constexpr uint32_t kOutBinTopTray = 0x41;
inline constexpr uint32_t kOutBinTopOffsetTray = 0x4B;
inline constexpr uint32_t kOutBinElevatorTray = 0x4C;
inline constexpr uint32_t kOutBinMailBin1 = 0x01;
inline constexpr uint32_t kOutBinSorter = 0x45;
// mdmMailBins: the value the default output bin pick sets for the sorter.
inline constexpr uint32_t kMailBinsSorter = 1024;
// mdmCompressMethod.
inline constexpr uint32_t kCompressHighQuality = 0;
inline constexpr uint32_t kCompressHighSpeed = 0x200;
// mdmCollate, mdmSorting.
inline constexpr uint32_t kCollateOff = 0;
inline constexpr uint32_t kCollateOn = 1;
inline constexpr uint32_t kSortingOff = 0;
inline constexpr uint32_t kSortingOn = 1;
// mdmColorMatching.
inline constexpr uint32_t kColorMatchingOff = 0;
inline constexpr uint32_t kColorMatchingOn = 2;
// mdmBlackGlossLevel: the masks the glossy-black controls test.
inline constexpr uint32_t kGlossTextMask = 0xC00;
inline constexpr uint32_t kGlossGraphicsMask = 0x1FF;
inline constexpr uint32_t kGlossImagesMask = 0x200;
// mdmFolding.
inline constexpr uint32_t kFoldingOff = 0;
inline constexpr uint32_t kFoldingCrease = 1;
inline constexpr uint32_t kFoldingHalf = 2;
inline constexpr uint32_t kFoldingZ = 3;
inline constexpr uint32_t kFoldingZA4 = 4;
inline constexpr uint32_t kFoldingZB5 = 5;
// mdmNup: 0 off, else pages per sheet.
inline constexpr uint32_t kNupValues[] = {0, 2, 4, 6, 9, 16};
// mdmOutputPaper: bit 31 output size on, bits 0..30 the output paper code.
inline constexpr uint32_t kOutputPaperOn = 0x80000000;
inline constexpr uint32_t kOutputPaperCodeMask = 0x7FFFFFFF;
// mdmCoverPage bits.
inline constexpr uint32_t kCoverFront = 0x1;
inline constexpr uint32_t kCoverFrontPrinted = 0x2;
inline constexpr uint32_t kCoverBack = 0x4;
inline constexpr uint32_t kCoverBackPrinted = 0x8;
// mdmInterleave bits.
inline constexpr uint32_t kInterleaveOn = 0x80000000;
inline constexpr uint32_t kInterleavePrinted = 0x40000000;
// mdmSecurity bits.
inline constexpr uint32_t kSecurityAccount = 0x1;
inline constexpr uint32_t kSecurityLockJob = 0x2;
// mdmAccessNumber: 1..999, 0 none.
inline constexpr int32_t kAccessNumberNone = 0;
inline constexpr int32_t kAccessNumberMin = 1;
inline constexpr int32_t kAccessNumberMax = 999;
// mdmJobPassword: 0..9999, -1 none.
inline constexpr int32_t kJobPasswordNone = -1;
inline constexpr int32_t kJobPasswordMin = 0;
inline constexpr int32_t kJobPasswordMax = 9999;
// mdmDistribution bits.
inline constexpr uint32_t kDistributionOn = 0x80000000;        // bit 31
inline constexpr uint32_t kDistributionFirstPage = 0x40000000; // bit 30
inline constexpr uint32_t kDistributionEveryPage = 0x20000000; // bit 29, complement of 30
inline constexpr uint32_t kDistributionDarker = 0x10000000;    // bit 28
inline constexpr uint32_t kDistributionMedium = 0x8000000;     // bit 27
inline constexpr uint32_t kDistributionLighter = 0x4000000;    // bit 26
inline constexpr uint32_t kDistributionDensityMask = 0x1C000000;
// mdmDistStartNumber.
inline constexpr int32_t kDistStartMin = 1;
inline constexpr int32_t kDistStartMax = 999;
// mdmOtherSettings bits.
inline constexpr uint32_t kOtherProofPrint = 0x2;
inline constexpr uint32_t kOtherLineArt = 0x4;
inline constexpr uint32_t kOtherTransmitOnce = 0x8;
inline constexpr uint32_t kOtherColorJob = 0x10;
inline constexpr uint32_t kOtherAutoConfig = 0x20;
inline constexpr uint32_t kOtherAllPaperSizes = 0x40;
inline constexpr uint32_t kOtherRotate180 = 0x80;
inline constexpr uint32_t kOtherImageShift = 0x400;
// mdmOverlayMode.
inline constexpr uint32_t kOverlayFirstPageOnly = 0x1;
// mdmOffsetX, mdmOffsetY: image shift in dots.
inline constexpr int32_t kOffsetXMax = 45;   // -45..45
inline constexpr int32_t kOffsetYMax = 20;   // -20..20
// Media codes (MediaType, mdmFirstPageMedia).
inline constexpr uint32_t kMediaPlain = 1;
inline constexpr uint32_t kMediaTransparency = 2;
inline constexpr uint32_t kMediaGlossy = 3;
inline constexpr uint32_t kMediaThick = 0x100;
inline constexpr uint32_t kMediaEnvelope = 0x101;
inline constexpr uint32_t kMediaLetterhead = 0x103;
inline constexpr uint32_t kMediaPostcard = 0x106;
inline constexpr uint32_t kMediaLabels = 0x107;
inline constexpr uint32_t kMediaRecycled = 0x108;

// The member directory's offsets: a member whose offset carries this flag
// lives in the public (ANSI) part at (offset & kPublicOffsetMask).
inline constexpr uint32_t kPublicFlag = 0x8000;
inline constexpr uint32_t kPublicOffsetMask = 0x7FFF;

static_assert(kPrivWatermarkCopy + kPrivWatermarkCopyBytes == kPrivUserName);
static_assert(kPrivUserName + kPrivUserNameBytes <= kPrivModelType);
static_assert(kPrivModelType < kPrivMinSize);
static_assert(kPrivLengthX64 + 4 <= kPrivDefaultsTableX64);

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
