/*
 * Holds the fixed table of devmode members that the extension reads and writes by name, each with
 * an offset and a width kind. Public entries carry kPublicFlag over their ANSI offset. Address
 * strips that flag and routes the entry to Public, which converts the offset for the wide form,
 * while unflagged offsets go to Private. WidthOf turns the width kind into a 16- or 32-bit access.
 * ReadMember, WriteSetting and WriteMemberByName all reach the bytes only through Address, so a
 * member outside its part is never touched.
 */
#include "member_directory.h"

#include "byteorder.h"
#include "devmode_layout.h"

namespace settings {

namespace {

namespace L = devmode_layout;

// Address tests this bit to pick the public part and masks it off before the offset is used.
constexpr uint32_t Pub(uint32_t ansi_offset) { return L::kPublicFlag | ansi_offset; }

// LookupMember returns an index into this table, so entry order defines those indices; names match
// exactly and the first match wins.
constexpr MemberEntry kDirectory[] = {
    // Public part (ANSI offsets).
    {Pub(L::kAnsiFields), "dmFields", kWidthKindFields},
    {Pub(L::kAnsiOrientation), "dmOrientation", kWidthKind16},
    {Pub(L::kAnsiPaperSize), "dmPaperSize", kWidthKind16},
    {Pub(L::kAnsiPaperLength), "dmPaperLength", kWidthKind16},
    {Pub(L::kAnsiPaperWidth), "dmPaperWidth", kWidthKind16},
    {Pub(L::kAnsiScale), "dmScale", kWidthKind16},
    {Pub(L::kAnsiCopies), "dmCopies", kWidthKind16},
    {Pub(L::kAnsiDefaultSource), "dmDefaultSource", kWidthKind16},
    {Pub(L::kAnsiPrintQuality), "dmPrintQuality", kWidthKind16},
    {Pub(L::kAnsiColor), "dmColor", kWidthKind16},
    {Pub(L::kAnsiDuplex), "dmDuplex", kWidthKind16},
    {Pub(L::kAnsiYResolution), "dmYResolution", kWidthKind16},
    {Pub(L::kAnsiTTOption), "dmTTOption", kWidthKind16},
    // Private part, core area.
    {L::kPrivCompression, "Compression", kWidthKind32},
    {L::kPrivDeviceData1, "DeviceData1", kWidthKind32},
    {L::kPrivDither, "Dither", kWidthKind32},
    {L::kPrivMediaType, "MediaType", kWidthKind32},
    {L::kPrivDriverFlags, "fsCdBitFlags", kWidthKind32},
    {L::kPrivCellSize, "CellSize", kWidthKind32},
    {L::kPrivGrayBits, "nGrayBits", kWidthKind32},
    {L::kPrivUnsharpMask, "UnsharpMask", kWidthKind32},
    {L::kPrivColorMatching, "ColorMatching", kWidthKind32},
    {L::kPrivLightness, "Lightness", kWidthKind32},
    {L::kPrivContrast, "Contrast", kWidthKind32},
    {L::kPrivSaturation, "Saturation", kWidthKind32},
    {L::kPrivGCR, "GCR", kWidthKind32},
    {L::kPrivBlackGeneration, "BlackGeneration", kWidthKind32},
    {L::kPrivDepletion, "Depletion", kWidthKind32},
    {L::kPrivColorsToPatterns, "ColorsToPatterns", kWidthKind32},
    {L::kPrivEnhanceContrast, "EnhanceContrast", kWidthKind32},
    {L::kPrivNUp, "nUp", kWidthKind32},
    {L::kPrivNUpMode, "nUpMode", kWidthKind32},
    {L::kPrivDriverPaper, "dmDriverPaper", kWidthKind32},
    {L::kPrivScale, "Scale", kWidthKind32},
    {L::kPrivAspect1, "Aspect1", kWidthKind32},
    {L::kPrivRenderingIntent, "RenderingIntent", kWidthKind32},
    // Private part, extension area.
    {L::kPrivDownloadRectangles, "DownloadRectangles", kWidthKind32},
    {L::kPrivPrinterDensity, "PrinterDensity", kWidthKind32},
    {L::kPrivUsePCLXL, "UsePCLXL", kWidthKind32},
    {L::kMdmInstalledOptions, "mdmInstalledOptions", kWidthKind32},
    {L::kMdmCans, "mdmCans", kWidthKind32},
    {L::kMdmFirstPage, "mdmFirstPage", kWidthKind32},
    {L::kMdmFirstPageSource, "mdmFirstPageSource", kWidthKind32},
    {L::kMdmShift, "mdmShift", kWidthKind32},
    {L::kMdmSeparation, "mdmSeparation", kWidthKind32},
    {L::kMdmNupStyle, "mdmNupStyle", kWidthKind32},
    {L::kMdmFitToPaper, "mdmFitToPaper", kWidthKind32},
    {L::kMdmScaleSize, "mdmScaleSize", kWidthKind32},
    {L::kMdmWatermark, "mdmWatermark", kWidthKind32},
    {L::kMdmWatermarkMode, "mdmWatermarkMode", kWidthKind32},
    {L::kMdmDuplexMode, "mdmDuplexMode", kWidthKind32},
    {L::kMdmTonerSave, "mdmTonerSave", kWidthKind32},
    {L::kMdmFineART, "mdmFineART", kWidthKind32},
    {L::kMdmResolution, "mdmResolution", kWidthKind32},
    {L::kMdmHolePunch, "mdmHolePunch", kWidthKind32},
    {L::kMdmStaple, "mdmStaple", kWidthKind32},
    {L::kMdmMailBinAssign, "mdmMailBinAssign", kWidthKind32},
    {L::kMdmPageProtect, "mdmPageProtect", kWidthKind32},
    {L::kMdmOutBin, "mdmOutBin", kWidthKind32},
    {L::kMdmMailBins, "mdmMailBins", kWidthKind32},
    {L::kMdmBroadcast, "mdmBroadcast", kWidthKind32},
    {L::kMdmAllRaster, "mdmAllRaster", kWidthKind32},
    {L::kMdmCompressMethod, "mdmCompressMethod", kWidthKind32},
    {L::kMdmGraphicsMode, "mdmGraphicsMode", kWidthKind32},
    {L::kMdmCollate, "mdmCollate", kWidthKind32},
    {L::kMdmColorMatching, "mdmColorMatching", kWidthKind32},
    {L::kMdmBlackGlossLevel, "mdmBlackGlossLevel", kWidthKind32},
    {L::kMdmFolding, "mdmFolding", kWidthKind32},
    {L::kMdmNup, "mdmNup", kWidthKind32},
    {L::kMdmOutputPaper, "mdmOutputPaper", kWidthKind32},
    {L::kMdmCoverPage, "mdmCoverPage", kWidthKind32},
    {L::kMdmFirstPageMedia, "mdmFirstPageMedia", kWidthKind32},
    {L::kMdmInterleave, "mdmInterleave", kWidthKind32},
    {L::kMdmInterleaveSource, "mdmInterleaveSource", kWidthKind32},
    {L::kMdmSecurity, "mdmSecurity", kWidthKind32},
    {L::kMdmAccessNumber, "mdmAccessNumber", kWidthKind32},
    {L::kMdmJobPassword, "mdmJobPassword", kWidthKind32},
    {L::kMdmDistribution, "mdmDistribution", kWidthKind32},
    {L::kMdmDistStartNumber, "mdmDistStartNumber", kWidthKind32},
    {L::kMdmHolePunchNumber, "mdmHolePunchNumber", kWidthKind32},
    {L::kMdmSmoothing, "mdmSmoothing", kWidthKind32},
    {L::kMdmSorting, "mdmSorting", kWidthKind32},
    {L::kMdmDitherPattern, "mdmDitherPattern", kWidthKind32},
    {L::kMdmMediaType, "mdmMediaType", kWidthKind32},
    {L::kMdmBackPageSource, "mdmBackPageSource", kWidthKind32},
    {L::kMdmOtherSettings, "mdmOtherSettings", kWidthKind32},
    {L::kMdmOverlay, "mdmOverlay", kWidthKind32},
    {L::kMdmOverlayMode, "mdmOverlayMode", kWidthKind32},
    {L::kMdmOffsetX, "mdmOffsetX", kWidthKind32},
    {L::kMdmOffsetY, "mdmOffsetY", kWidthKind32},
};

// width is the access's byte count, so Public and Private refuse a member whose 2 or 4 bytes would
// run past its part.
uint8_t* Address(const DevmodeView& devmode, const MemberEntry& member, uint32_t width) {
  if (member.offset & L::kPublicFlag) {
    return devmode.Public(member.offset & L::kPublicOffsetMask, width);
  }
  return devmode.Private(member.offset, width);
}

int32_t Load(const uint8_t* p, Width width) {
  // 16-bit members are sign-extended, so a stored 0xFFFF reads as -1.
  if (width == Width::k16) return static_cast<int16_t>(bytes::Load16(p));
  return static_cast<int32_t>(bytes::Load32(p));
}

void Store(uint8_t* p, Width width, int32_t value) {
  if (width == Width::k16) {
    // Only the low 16 bits survive for a 16-bit member: 0x12345 is stored as 0x2345.
    bytes::Store16(p, static_cast<uint16_t>(value));
  } else {
    bytes::Store32(p, static_cast<uint32_t>(value));
  }
}

uint32_t Bytes(Width width) { return width == Width::k16 ? 2 : 4; }

}  // namespace

// Any width kind not listed maps to kUnsupported, which ReadMember turns into a value of 0 and
// WriteSetting into no write.
Width WidthOf(uint32_t width_kind) {
  switch (width_kind) {
    case 0:
    case 1:
    case 4:
      return Width::k32;
    case 5:
      return Width::k16;
    default:
      return Width::kUnsupported;
  }
}

std::span<const MemberEntry> MemberDirectory() { return kDirectory; }

// A linear, case-sensitive search, and an empty name never matches.
std::optional<size_t> LookupMember(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (size_t i = 0; i < std::size(kDirectory); ++i) {
    if (name == kDirectory[i].name) return i;
  }
  return std::nullopt;
}

std::optional<int32_t> ReadMember(const DevmodeView& devmode, const MemberEntry& member) {
  const Width width = WidthOf(member.width_kind);
  // An unsupported width reads as 0, not as absent, and never touches the devmode; only a member
  // outside its part gives nullopt.
  if (width == Width::kUnsupported) return 0;
  const uint8_t* p = Address(devmode, member, Bytes(width));
  if (p == nullptr) return std::nullopt;
  return Load(p, width);
}

WriteResult WriteSetting(const DevmodeView& devmode, const MemberEntry& member, int32_t value,
                         uint32_t mask_kind, uint32_t mask) {
  const Width width = WidthOf(member.width_kind);
  if (width == Width::kUnsupported) return {};
  uint8_t* p = Address(devmode, member, Bytes(width));
  if (p == nullptr) return {};
  // The stored word is compared with the unmerged value, and an equal one means no write and an
  // empty result.
  const int32_t stored = Load(p, width);
  if (stored == value) return {};
  int32_t merged = value;
  // For kMaskBitSet and kMaskValue, value is ORed over the stored bits outside mask, and stored
  // bits inside mask are dropped. Example: stored 0x0000000F, value 0x80000000 and mask 0x80000000
  // give 0x8000000F. Any other mask kind writes value as it is.
  if (mask_kind == kMaskBitSet || mask_kind == kMaskValue) {
    merged = static_cast<int32_t>(static_cast<uint32_t>(value) |
                                  (static_cast<uint32_t>(stored) & ~mask));
  }
  Store(p, width, merged);
  // The result reports that a write was made and carries the previous word, sign-extended for a
  // 16-bit member.
  return {true, stored};
}

WriteResult WriteMemberByName(const DevmodeView& devmode, std::string_view name, int32_t value) {
  const std::optional<size_t> index = LookupMember(name);
  if (!index) return {};
  // kMaskWhole with mask 0 replaces the whole member; an unknown or empty name writes nothing.
  return WriteSetting(devmode, kDirectory[*index], value, kMaskWhole, 0);
}

}  // namespace settings
