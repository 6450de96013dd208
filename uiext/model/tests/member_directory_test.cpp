/*
 * These tests check the member directory against the devmode layout. It has 90 uniquely named
 * entries. Public entries are flagged 16-bit fields inside the ANSI public part; private entries
 * are aligned 32-bit words below the end of the extension words. Only 0x1F0 carries two names.
 * They also check exact lookup, the mask kinds of WriteSetting, and how DevmodeView sizes the
 * public and private parts of an untrusted buffer, both ANSI and wide. A member any of whose bytes
 * lie past either part reads as absent and is not written.
 */
#include "member_directory.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "devmode_fixture.h"

namespace {

using settings::LookupMember;
using settings::MemberDirectory;
using settings::MemberEntry;
using settings_test::DevmodeBytes;
namespace L = devmode_layout;

// On a failed lookup this records a failure and falls back to entry 0, so the test keeps running
// instead of stopping.
const MemberEntry& Member(const char* name) {
  const auto index = LookupMember(name);
  EXPECT_TRUE(index.has_value()) << name;
  return MemberDirectory()[index.value_or(0)];
}

TEST(MemberDirectory, HoldsEachNamedMemberOnceWhereTheLayoutPutsIt) {
  const auto directory = MemberDirectory();
  ASSERT_EQ(directory.size(), 90u);
  std::set<std::string> names;
  std::map<uint32_t, int> uses;
  for (const MemberEntry& e : directory) {
    EXPECT_TRUE(names.insert(e.name).second) << "listed twice: " << e.name;
    ++uses[e.offset];
    // Public entries carry kPublicFlag; masking it off gives the DEVMODEA offset. dmFields is the
    // only public member with the fields width kind.
    if (e.offset & L::kPublicFlag) {
      const uint32_t offset = e.offset & L::kPublicOffsetMask;
      EXPECT_GE(offset, L::kAnsiFields) << e.name;
      EXPECT_LE(offset + 2, L::kAnsiPublicSize) << e.name;
      EXPECT_EQ(e.width_kind, std::string(e.name) == "dmFields" ? settings::kWidthKindFields
                                                                : settings::kWidthKind16)
          << e.name;
    } else {
      EXPECT_EQ(e.offset % 4, 0u) << e.name;
      EXPECT_LT(e.offset, L::kPrivExtensionWordsEnd) << e.name;
      EXPECT_EQ(e.width_kind, settings::kWidthKind32) << e.name;
      // Extension members begin with mdm; the core's names never do.
      if (std::string(e.name).starts_with("mdm")) {
        EXPECT_GE(e.offset, L::kMdmInstalledOptions) << e.name;
      }
    }
  }
  for (const auto& [offset, count] : uses) {
    // Each offset is bound once, except kMdmAllRaster, which is named by both mdmAllRaster and
    // mdmCompressMethod.
    EXPECT_EQ(count, offset == L::kMdmAllRaster ? 2 : 1) << std::hex << offset;
  }
  // The unnamed words and the hidden colour dialog's words are not bound.
  for (uint32_t unbound :
       {L::kPrivUnnamed18C, L::kPrivUnnamed194, L::kPrivUnnamed208, L::kPrivUnnamed20C,
        L::kPrivPresetNumber, L::kPrivBookletFlags, L::kPrivDeviceData2, L::kPrivDotGainAdjust,
        L::kPrivMirror, L::kPrivEnhanceLightness, L::kPrivLengthX64}) {
    EXPECT_EQ(uses.count(unbound), 0u) << std::hex << unbound;
  }
  // Spot checks against the numbers other modules rely on.
  EXPECT_EQ(Member("dmFields").offset, 0x8028u);
  EXPECT_EQ(Member("dmColor").offset, 0x803Cu);
  EXPECT_EQ(Member("dmTTOption").offset, 0x8042u);
  EXPECT_EQ(Member("fsCdBitFlags").offset, 0x0A0u);
  EXPECT_EQ(Member("RenderingIntent").offset, 0x15Cu);
  EXPECT_EQ(Member("DownloadRectangles").offset, 0x184u);
  EXPECT_EQ(Member("mdmDuplexMode").offset, 0x1C4u);
  EXPECT_EQ(Member("mdmCompressMethod").offset, 0x1F0u);
  EXPECT_EQ(Member("mdmJobPassword").offset, 0x230u);
  EXPECT_EQ(Member("mdmOffsetY").offset, 0x268u);
}

TEST(MemberDirectory, LookupIsExact) {
  EXPECT_TRUE(LookupMember("mdmNup").has_value());
  EXPECT_FALSE(LookupMember("mdmnup").has_value());
  EXPECT_FALSE(LookupMember("mdmNup ").has_value());
  EXPECT_FALSE(LookupMember("").has_value());
  EXPECT_FALSE(LookupMember("mdmOverlayPath").has_value());
  // The first of the two names of 0x1F0 comes first.
  EXPECT_LT(*LookupMember("mdmAllRaster"), *LookupMember("mdmCompressMethod"));
}

// Kinds 1 and 2 store (stored & ~mask) | (value & mask); kind 0 stores the whole value whatever
// the mask. The change test compares the whole value with the whole stored word. So writing
// 0x80000000 over 0x80000009 under mask 0x80000000 reports a change but leaves 0x80000009.
TEST(MemberDirectory, MaskedWrites) {
  const struct {
    const char* why;
    uint32_t stored;
    uint32_t value;
    uint32_t mask_kind;
    uint32_t mask;
    bool changed;
    uint32_t after;
  } cases[] = {
      // Checking the output size box: bit 31 joins the paper code.
      {"check output size", 9, 0x80000000, 2, 0x80000000, true, 0x80000009},
      // Writing bit 31 alone where bit 31 and code 9 are stored still
      // reports a change, and the code survives.
      {"rewrite bit 31", 0x80000009, 0x80000000, 2, 0x80000000, true, 0x80000009},
      {"uncheck output size", 0x80000009, 0, 2, 0x80000000, true, 9},
      {"pick output paper", 0x80000009, 11, 2, 0x7FFFFFFF, true, 0x8000000B},
      {"bit set", 0x84, 0x400, 1, 0xFFFFFFFF, true, 0x400},
      {"bit set, own bits", 0x3, 0x0, 1, 0x2, true, 0x1},
      {"whole member", 0x80000009, 4, 0, 0x1, true, 4},
      {"equal: nothing", 0x80000009, 0x80000009, 2, 0x80000000, false, 0x80000009},
  };
  for (const auto& c : cases) {
    DevmodeBytes dm;
    dm.Set(L::kMdmOutputPaper, c.stored);
    // When a write changes something, old_value holds the word as it was before.
    const auto r = settings::WriteSetting(dm.View(), Member("mdmOutputPaper"),
                                          static_cast<int32_t>(c.value), c.mask_kind, c.mask);
    EXPECT_EQ(r.changed, c.changed) << c.why;
    if (c.changed) {
      EXPECT_EQ(static_cast<uint32_t>(r.old_value), c.stored) << c.why;
    }
    EXPECT_EQ(dm.Get(L::kMdmOutputPaper), c.after) << c.why;
  }
}

TEST(MemberDirectory, WidthsAliasesAndUnsupportedMembers) {
  DevmodeBytes dm;
  const auto view = dm.View();

  // 16-bit public members sign-extend and store their low half only.
  dm.SetPublic(L::kAnsiCopies, -2);
  // A 16-bit public member sign-extends when read, so stored 0xFFFE reads as -2. Writing stores
  // only its two bytes, leaving the following fields untouched.
  EXPECT_EQ(settings::ReadMember(view, Member("dmCopies")), -2);
  EXPECT_TRUE(settings::WriteSetting(view, Member("dmCopies"), 12, 0, 0).changed);
  EXPECT_EQ(dm.GetPublic(L::kAnsiCopies), 12);
  EXPECT_EQ(dm.GetPublic(L::kAnsiPrintQuality), 0) << "neighbour untouched";

  // One word, two names.
  settings::WriteMemberByName(view, "mdmCompressMethod", L::kCompressHighSpeed);
  EXPECT_EQ(settings::ReadMember(view, Member("mdmAllRaster")),
            static_cast<int32_t>(L::kCompressHighSpeed));

  // dmFields is never read or written through the directory.
  bytes::Store32(&dm.bytes[L::kAnsiFields], 0x1234);
  // dmFields reads 0 and refuses writes whatever its bytes hold, whether reached by entry or by
  // name.
  EXPECT_EQ(settings::ReadMember(view, Member("dmFields")), 0);
  EXPECT_FALSE(settings::WriteSetting(view, Member("dmFields"), 7, 0, 0).changed);
  EXPECT_FALSE(settings::WriteMemberByName(view, "dmFields", 7).changed);
  EXPECT_EQ(bytes::Load32(&dm.bytes[L::kAnsiFields]), 0x1234u);

  // By name: changed only when the value differs; unknown names store nothing.
  dm.Set(L::kMdmNup, 4);
  EXPECT_FALSE(settings::WriteMemberByName(view, "mdmNup", 4).changed);
  const auto r = settings::WriteMemberByName(view, "mdmNup", 9);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(r.old_value, 4);
  // Name lookup is case-sensitive, so mdmNUP is unknown and nothing is stored.
  EXPECT_FALSE(settings::WriteMemberByName(view, "mdmNUP", 2).changed);
  EXPECT_EQ(dm.Get(L::kMdmNup), 9u);
}

// The private size is the stamped length word only when it is non-zero, covers its own four bytes
// and does not exceed dmDriverExtra. Otherwise dmDriverExtra is used. Both sizes are then clipped
// to the buffer. The view is invalid when the buffer or dmSize does not reach past dmDriverExtra,
// which ends at byte 40; for example, dmSize 39 gives sizes 0 and 0.
TEST(DevmodeView, LocatesThePartsOfUntrustedDevmodes) {
  const struct {
    const char* why;
    size_t buffer;
    uint16_t dm_size;
    uint16_t extra;
    uint32_t length_word;  // 0xFFFFFFFF: not written
    bool valid;
    uint32_t public_size;
    uint32_t private_size;
  } cases[] = {
      {"whole", 156 + 0x3F0, 156, 0x3F0, 0x3F0, true, 156, 0x3F0},
      {"block behind the private part", 156 + 0x500, 156, 0x500, 0x3F0, true, 156, 0x3F0},
      {"unstamped length word", 156 + 0x500, 156, 0x500, 0, true, 156, 0x500},
      {"length word past dmDriverExtra", 156 + 0x500, 156, 0x400, 0x480, true, 156, 0x400},
      {"length word short of itself", 156 + 0x3F0, 156, 0x3F0, 0x100, true, 156, 0x3F0},
      {"dmDriverExtra past the buffer", 156 + 0x100, 156, 0x3F0, 0xFFFFFFFF, true, 156, 0x100},
      {"no private part", 156, 156, 0, 0xFFFFFFFF, true, 156, 0},
      {"dmSize past the buffer", 100, 156, 0, 0xFFFFFFFF, true, 100, 0},
      {"older, shorter public part", 0x44 + 0x3F0, 0x44, 0x3F0, 0x3F0, true, 0x44, 0x3F0},
      {"dmSize under its own fields", 200, 39, 100, 0xFFFFFFFF, false, 0, 0},
      {"too short for dmDriverExtra", 39, 0, 0, 0xFFFFFFFF, false, 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> b(c.buffer, 0);
    // Buffers shorter than 40 bytes cannot hold dmDriverExtra, so nothing is written into them.
    if (c.buffer >= 40) {
      bytes::Store16(&b[L::kAnsiSize], c.dm_size);
      bytes::Store16(&b[L::kAnsiDriverExtra], c.extra);
    }
    if (c.length_word != 0xFFFFFFFF) bytes::Store32(&b[c.dm_size + L::kPrivLength], c.length_word);
    const settings::DevmodeView view(b.data(), b.size());
    EXPECT_EQ(view.valid(), c.valid) << c.why;
    EXPECT_EQ(view.public_size(), c.public_size) << c.why;
    EXPECT_EQ(view.private_size(), c.private_size) << c.why;
  }
}

// In the wide form, public offsets are translated from ANSI ones. Fields after dmDeviceName move
// by 32 bytes (dmCopies 54 to 86), fields after dmFormName move by 64 (104 to 168), and offset 0
// stays 0.
TEST(DevmodeView, ReadsTheWideFormThroughAnsiOffsets) {
  // DEVMODEW: dmSize at 68, dmCopies at 86, the private part at 220.
  std::vector<uint8_t> b(L::kPublicSize + L::kPrivMinSize, 0);
  bytes::Store16(&b[L::kSize], L::kPublicSize);
  bytes::Store16(&b[L::kDriverExtra], L::kPrivMinSize);
  bytes::Store16(&b[L::kCopies], 7);
  bytes::Store16(&b[L::kYResolution], 600);
  bytes::Store32(&b[L::kPublicSize + L::kMdmDuplexMode], L::kDuplexShortEdge);
  const settings::DevmodeView wide(b.data(), b.size(), settings::DevmodeForm::kWide);
  ASSERT_TRUE(wide.valid());
  EXPECT_EQ(wide.public_size(), L::kPublicSize);
  EXPECT_EQ(wide.private_size(), L::kPrivMinSize);
  EXPECT_EQ(settings::ReadMember(wide, Member("dmCopies")), 7);
  EXPECT_EQ(settings::ReadMember(wide, Member("dmYResolution")), 600);
  EXPECT_EQ(settings::ReadMember(wide, Member("mdmDuplexMode")),
            static_cast<int32_t>(L::kDuplexShortEdge));
  // The same bytes read as ANSI find a dmSize of 0 at offset 36.
  EXPECT_FALSE(settings::DevmodeView(b.data(), b.size()).valid());
  EXPECT_EQ(settings::PublicOffset(settings::DevmodeForm::kWide, 0), 0u);
  EXPECT_EQ(settings::PublicOffset(settings::DevmodeForm::kWide, 104), 168u);  // dmBitsPerPel
}

// The private part stops two bytes into mdmNupStyle. A member needs all four of its bytes inside
// the part to read or be written.
TEST(DevmodeView, MembersPastTheEndAreAbsent) {
  // A private part that ends inside mdmNupStyle: the member before it reads,
  // the one it cuts and all behind it do not, and writing them stores nothing.
  DevmodeBytes dm(L::kMdmNupStyle + 2);
  const auto view = dm.View();
  ASSERT_EQ(view.private_size(), L::kMdmNupStyle + 2);
  EXPECT_TRUE(settings::ReadMember(view, Member("mdmSeparation")).has_value());
  EXPECT_FALSE(settings::ReadMember(view, Member("mdmNupStyle")).has_value());
  EXPECT_FALSE(settings::ReadMember(view, Member("mdmOffsetY")).has_value());
  EXPECT_FALSE(settings::WriteSetting(view, Member("mdmNupStyle"), 1, 0, 0).changed);
  EXPECT_FALSE(settings::WriteMemberByName(view, "mdmOffsetY", 1).changed);
  // A refused write never grows the buffer.
  EXPECT_EQ(dm.bytes.size(), L::kAnsiPublicSize + L::kMdmNupStyle + 2);

  // A public part cut before dmColor.
  std::vector<uint8_t> b(0x3C, 0);
  bytes::Store16(&b[L::kAnsiSize], 0x3C);
  const settings::DevmodeView cut(b.data(), b.size());
  EXPECT_TRUE(settings::ReadMember(cut, Member("dmPrintQuality")).has_value());
  EXPECT_FALSE(settings::ReadMember(cut, Member("dmColor")).has_value());
  EXPECT_FALSE(settings::ReadMember(cut, Member("Dither")).has_value());
  EXPECT_FALSE(settings::ReadMember(settings::DevmodeView(), Member("dmCopies")).has_value());
}

}  // namespace
