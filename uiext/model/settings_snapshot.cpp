/*
 * Saves a fixed list of devmode regions into the context's snapshot, writes them back and tells
 * whether they changed. All regions go into one flat byte buffer in table order, with one presence
 * flag each, and every function finds a region's bytes by adding up the lengths before it.
 * TakeSnapshot must run first: the other two return false until it has. The overlay path is kept
 * and compared along with the bytes.
 */
#include "settings_snapshot.h"

#include <cstring>
#include <string_view>

#include "devmode_layout.h"

namespace settings {

namespace {

namespace L = devmode_layout;

enum class Area { kPublic, kPrivate };
enum class Compare { kBytes, kText, kNone };

// kText regions compare only up to their first NUL; kNone regions are saved and restored but never
// compared.
struct Region {
  Area area;
  uint32_t offset;
  uint32_t length;
  Compare compare;
};

constexpr Region Pub16(uint32_t offset) { return {Area::kPublic, offset, 2, Compare::kBytes}; }
constexpr Region Priv32(uint32_t offset) { return {Area::kPrivate, offset, 4, Compare::kBytes}; }
// The range is half-open, from up to but not including to, so to must not be below from.
constexpr Region PrivRange(uint32_t from, uint32_t to) {
  return {Area::kPrivate, from, to - from, Compare::kBytes};
}

constexpr Region kRegions[] = {
    Pub16(L::kAnsiOrientation),
    Pub16(L::kAnsiPaperSize),
    Pub16(L::kAnsiScale),
    Pub16(L::kAnsiCopies),
    Pub16(L::kAnsiDefaultSource),
    Pub16(L::kAnsiPrintQuality),
    Pub16(L::kAnsiColor),
    Pub16(L::kAnsiDuplex),
    Pub16(L::kAnsiYResolution),
    Pub16(L::kAnsiTTOption),
    Priv32(L::kPrivDither),
    Priv32(L::kPrivMediaType),
    Priv32(L::kPrivCellSize),
    Priv32(L::kPrivGrayBits),
    Priv32(L::kPrivUnsharpMask),
    Priv32(L::kPrivColorMatching),
    Priv32(L::kPrivLightness),
    Priv32(L::kPrivContrast),
    Priv32(L::kPrivSaturation),
    Priv32(L::kPrivColorsToPatterns),
    Priv32(L::kPrivEnhanceContrast),
    Priv32(L::kPrivNUp),
    Priv32(L::kPrivNUpMode),
    Priv32(L::kPrivDriverPaper),
    Priv32(L::kPrivScale),
    Priv32(L::kPrivRenderingIntent),
    // The extension area's words, skipping 0x18C, 0x194, mdmCans, 0x208 and
    // 0x20C; the preset number at 0x260 is among them.
    PrivRange(L::kPrivDownloadRectangles, L::kPrivUnnamed18C),
    Priv32(L::kPrivUsePCLXL),
    Priv32(L::kMdmInstalledOptions),
    PrivRange(L::kMdmFirstPage, L::kPrivUnnamed208),
    PrivRange(L::kMdmNup, L::kPrivExtensionWordsEnd),
    {Area::kPrivate, L::kPrivWatermarkCopy, L::kPrivWatermarkCopyBytes, Compare::kNone},
    {Area::kPrivate, L::kPrivUserName, L::kPrivUserNameBytes, Compare::kText},
};

// Null when the devmode does not hold the whole region.
uint8_t* Locate(const DevmodeView& devmode, const Region& region) {
  return region.area == Area::kPublic ? devmode.Public(region.offset, region.length)
                                      : devmode.Private(region.offset, region.length);
}

// The bytes before the first NUL, or all of them when there is none; "ab\0x" with length 4 gives
// "ab".
std::string_view Text(const uint8_t* p, uint32_t length) {
  const void* nul = std::memchr(p, 0, length);
  const uint32_t n = nul ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - p) : length;
  return std::string_view(reinterpret_cast<const char*>(p), n);
}

// Case-insensitive comparison of ANSI paths. Under the package's double-byte
// code page a byte of 0x81 or more starts a two-byte character whose second
// byte may look like an ASCII letter, so such pairs are compared exactly and
// only single-byte letters are folded.
bool SamePathIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    // A lead byte at the very end is compared alone.
    if (ca >= 0x81) {
      if (ca != cb) return false;
      if (i + 1 < a.size()) {
        ++i;
        // The trail byte is compared without folding.
        if (a[i] != b[i]) return false;
      }
      continue;
    }
    if (fold(ca) != fold(cb)) return false;
  }
  return true;
}

}  // namespace

void TakeSnapshot(ExtensionContext& context) {
  Snapshot& s = context.snapshot;
  s.bytes.clear();
  s.present.clear();
  for (const Region& region : kRegions) {
    const uint8_t* p = Locate(context.devmode, region);
    s.present.push_back(p != nullptr);
    if (p != nullptr) {
      s.bytes.insert(s.bytes.end(), p, p + region.length);
    } else {
      // An absent region is padded with zeros so that later regions keep their offsets in the
      // buffer.
      s.bytes.insert(s.bytes.end(), region.length, 0);
    }
  }
  s.overlay_path = context.overlay_path;
  s.taken = true;
}

bool RestoreSnapshot(ExtensionContext& context) {
  const Snapshot& s = context.snapshot;
  if (!s.taken) return false;
  size_t at = 0;
  for (size_t i = 0; i < std::size(kRegions); ++i) {
    const Region& region = kRegions[i];
    uint8_t* p = Locate(context.devmode, region);
    // A region is written back only when it was present then and is present now; the offset
    // advances either way.
    if (p != nullptr && s.present[i]) std::memcpy(p, s.bytes.data() + at, region.length);
    at += region.length;
  }
  context.overlay_path = s.overlay_path;
  return true;
}

bool SettingsChanged(const ExtensionContext& context) {
  const Snapshot& s = context.snapshot;
  if (!s.taken) return false;
  size_t at = 0;
  for (size_t i = 0; i < std::size(kRegions); ++i) {
    const Region& region = kRegions[i];
    const uint8_t* now = Locate(context.devmode, region);
    const uint8_t* then = s.bytes.data() + at;
    // The offset advances before a skipped region is passed over, keeping later regions aligned.
    at += region.length;
    if (region.compare == Compare::kNone) continue;
    // A region that appeared or disappeared counts as a change.
    if ((now != nullptr) != s.present[i]) return true;
    if (now == nullptr) continue;
    if (region.compare == Compare::kText) {
      if (Text(now, region.length) != Text(then, region.length)) return true;
    } else if (std::memcmp(now, then, region.length) != 0) {
      return true;
    }
  }
  // With no byte difference, the overlay path alone decides, compared without regard to case.
  return !SamePathIgnoringCase(context.overlay_path, s.overlay_path);
}

}  // namespace settings
