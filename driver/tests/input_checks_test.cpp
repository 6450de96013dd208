// The driver's checks of outside input, over plain bytes: devmodes with
// lengths that lie, in both builds' private layouts, and escape buffers of
// every awkward size.
#include "input_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "byteorder.h"
#include "devmode_layout.h"

namespace {

namespace layout = devmode_layout;
using driver::AnswerEscape;
using driver::DevmodeParts;
using driver::LocateDevmodeParts;

// The private length word sits at a different offset in each build's layout, and the table test
// below runs every case once with each offset.
constexpr uint32_t kX64 = layout::kPrivLengthX64;
constexpr uint32_t kI386 = layout::kPrivLengthI386;

// A devmode of the given part sizes whose private length word, at
// `length_at`, tells the truth; the block carries a good version.
struct Devmode {
  // Defaults give a private part of 0x400 bytes and a block of 0x200, so dmDriverExtra is 0x600;
  // cases that lie about lengths use 0x601 to land one byte past it.
  uint32_t public_size = layout::kPublicSize;
  uint32_t priv_size = 0x400;
  uint32_t info_size = 0x200;
  uint32_t length_at = layout::kPrivLength;

  // dmSize and dmDriverExtra are stored as 16-bit words, while the length word is written only
  // when all four of its bytes fit inside the private part, and the version goes in only when the
  // block has at least four bytes.
  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> d(public_size + priv_size + info_size);
    bytes::Store16(d.data() + layout::kSize, static_cast<uint16_t>(public_size));
    bytes::Store16(d.data() + layout::kDriverExtra, static_cast<uint16_t>(priv_size + info_size));
    if (length_at + 4 <= priv_size) bytes::Store32(d.data() + public_size + length_at, priv_size);
    if (info_size >= 4) bytes::Store32(d.data() + public_size + priv_size, 0x500);
    return d;
  }
};

// The offset is taken from kPublicSize, not from the shape's public size, so this helper only
// suits devmodes with the default public part.
void SetPrivLength(std::vector<uint8_t>* d, uint32_t at, uint32_t value) {
  bytes::Store32(d->data() + layout::kPublicSize + at, value);
}

// In a devmode of the default part sizes.
void SetVersion(std::vector<uint8_t>* d, uint32_t value) {
  // The version is the block's first word, which with default sizes starts at kPublicSize + 0x400.
  bytes::Store32(d->data() + layout::kPublicSize + Devmode{}.priv_size, value);
}

TEST(DevmodeParts, LengthsAreCheckedAgainstTheBytesThatAreThere) {
  using Change = void (*)(std::vector<uint8_t>*, uint32_t length_at);
  struct Case {
    const char* name;
    Devmode devmode;
    Change change;
    bool accepted;
  };
  // Version bounds are probed on both sides: 0x3FF and 0x799 are refused, 0x400 and 0x798
  // accepted.
  const Case cases[] = {
      {"a complete devmode", {}, nullptr, true},
      {"the smallest public part: through dmCopies", {.public_size = layout::kCopies + 2}, nullptr,
       true},
      {"a public part short of dmCopies", {.public_size = layout::kCopies + 1}, nullptr, false},
      {"no block behind the private part", {.info_size = 0}, nullptr, false},
      {"a block of just what is read", {.info_size = layout::kInfoReadSize}, nullptr, true},
      {"a block one byte short", {.info_size = layout::kInfoReadSize - 1}, nullptr, false},
      {"the smallest private part: through its length word", {.priv_size = 0}, nullptr, true},
      {"version 0x3FF", {}, [](auto* d, uint32_t) { SetVersion(d, 0x3FF); }, false},
      {"version 0x400", {}, [](auto* d, uint32_t) { SetVersion(d, 0x400); }, true},
      {"version 0x798", {}, [](auto* d, uint32_t) { SetVersion(d, 0x798); }, true},
      {"version 0x799", {}, [](auto* d, uint32_t) { SetVersion(d, 0x799); }, false},
      // The private length word lies.
      {"a length word short of itself", {},
       [](auto* d, uint32_t at) { SetPrivLength(d, at, at + 3); }, false},
      {"a length word past dmDriverExtra", {},
       [](auto* d, uint32_t at) { SetPrivLength(d, at, 0x601); }, false},
      {"a length word that would wrap the block's size", {},
       [](auto* d, uint32_t at) { SetPrivLength(d, at, 0xFFFFFFFF); }, false},
      // dmDriverExtra lies.
      {"dmDriverExtra short of the length word", {},
       [](auto* d, uint32_t at) { bytes::Store16(d->data() + layout::kDriverExtra, at + 3); },
       false},
      {"dmDriverExtra past the bytes that are there", {},
       [](auto* d, uint32_t) { bytes::Store16(d->data() + layout::kDriverExtra, 0x601); }, false},
      {"dmDriverExtra 0xFFFF", {},
       [](auto* d, uint32_t) { bytes::Store16(d->data() + layout::kDriverExtra, 0xFFFF); }, false},
      {"dmSize 0xFFFF", {},
       [](auto* d, uint32_t) { bytes::Store16(d->data() + layout::kSize, 0xFFFF); }, false},
      {"bytes cut short of the header", {},
       [](auto* d, uint32_t) { d->resize(layout::kDriverExtra + 1); }, false},
  };
  for (uint32_t length_at : {kX64, kI386}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", length word at 0x" << std::hex << length_at);
      Devmode shape = c.devmode;
      shape.length_at = length_at;
      // A private size of 0 in a case means the smallest part that still holds the length word,
      // length_at + 4, which differs between the two builds.
      if (shape.priv_size == 0) shape.priv_size = length_at + 4;
      std::vector<uint8_t> d = shape.Build();
      // Each change gets length_at so a lie can be placed relative to the word for either build;
      // for example at + 3 makes the length end before the word itself does.
      if (c.change != nullptr) c.change(&d, length_at);
      DevmodeParts parts = {};
      const bool accepted =
          LocateDevmodeParts(d.data(), static_cast<uint32_t>(d.size()), &parts, length_at);
      EXPECT_EQ(accepted, c.accepted);
      // Part sizes are compared only when the devmode is accepted, and the block must start right
      // after the private part: public_size + priv_size.
      if (accepted) {
        EXPECT_EQ(parts.public_size, shape.public_size);
        EXPECT_EQ(parts.priv_size, shape.priv_size);
        EXPECT_EQ(parts.info_offset, shape.public_size + shape.priv_size);
        EXPECT_EQ(parts.info_size, shape.info_size);
      }
    }
  }
}

TEST(DevmodeParts, EachBuildReadsItsOwnLengthWordAndTheClaimedSize) {
  const std::vector<uint8_t> i386 = Devmode{.length_at = kI386}.Build();
  const uint32_t size = static_cast<uint32_t>(i386.size());
  // The claimed size is dmSize plus dmDriverExtra, which for a devmode built this way equals the
  // number of bytes built.
  EXPECT_EQ(driver::ClaimedDevmodeSize(i386.data()), size);
  DevmodeParts parts;
  EXPECT_TRUE(LocateDevmodeParts(i386.data(), size, &parts, kI386));
  // The same bytes read at the other build's length-word offset are refused.
  EXPECT_FALSE(LocateDevmodeParts(i386.data(), size, &parts, kX64));
  // Bytes short of what the header claims are refused, whatever it says.
  const std::vector<uint8_t> x64 = Devmode{.length_at = kX64}.Build();
  // Both builds give devmodes of equal size, so `size` from the i386 one also fits the x64 one;
  // one byte less, or a null pointer, is refused.
  EXPECT_TRUE(LocateDevmodeParts(x64.data(), size, &parts, kX64));
  EXPECT_FALSE(LocateDevmodeParts(x64.data(), size - 1, &parts, kX64));
  EXPECT_FALSE(LocateDevmodeParts(nullptr, size, &parts, kX64));
}

TEST(DeviceSettings, ComeFromTheFlagsWordAndTheBlock) {
  struct Case {
    const char* name;
    uint32_t flags, a, b, c, d, os_major, os_minor;
    uint32_t bits, colors, text_mode;
    bool legacy;
  };
  // Rows vary the driver flags, the four capability words and the OS version, for example the
  // monochrome flag gives 1 bit and 2 colours even with every capability word set.
  const Case cases[] = {
      {"colour by B", 0, 8, 2, 0, 0, 10, 0, 24, 0x800, 2, false},
      {"colour by C", 0, 7, 0, 1, 0, 10, 0, 24, 0x800, 1, false},
      {"colour by D", 0, 0, 0, 0, 1, 10, 0, 24, 0x800, 0, false},
      {"colour without wide capabilities", 0, 0, 1, 0, 0, 10, 0, 8, 256, 0, false},
      {"monochrome wins", layout::kFlagMonochrome, 8, 2, 1, 1, 10, 0, 1, 2, 3, false},
      {"white text threshold", layout::kFlagTextThresholdWhite, 0, 0, 0, 0, 5, 1, 8, 256, 4,
       false},
      {"Windows 5.0 is legacy", 0, 0, 0, 0, 0, 5, 0, 8, 256, 0, true},
      {"Windows 4.10 is legacy", 0, 0, 0, 0, 0, 4, 10, 8, 256, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> d = Devmode{}.Build();
    DevmodeParts parts;
    ASSERT_TRUE(LocateDevmodeParts(d.data(), static_cast<uint32_t>(d.size()), &parts));
    uint8_t* info = d.data() + parts.info_offset;
    // The driver flags live in the private part; the capability words and OS version are written
    // into the block after the parts are located.
    bytes::Store32(d.data() + parts.public_size + layout::kPrivDriverFlags, c.flags);
    bytes::Store32(info + layout::kInfoCapsA, c.a);
    bytes::Store32(info + layout::kInfoCapsB, c.b);
    bytes::Store32(info + layout::kInfoCapsC, c.c);
    bytes::Store32(info + layout::kInfoCapsD, c.d);
    bytes::Store32(info + layout::kInfoOsMajor, c.os_major);
    bytes::Store32(info + layout::kInfoOsMinor, c.os_minor);
    // Option flags are the same in every row and the glyph threshold is left 0, so those two
    // expectations hold for all rows.
    bytes::Store32(info + layout::kInfoOptionFlags, 0x100);
    const driver::DeviceSettings s = driver::ReadDeviceSettings(d.data(), parts);
    EXPECT_EQ(s.driver_flags, c.flags);
    EXPECT_EQ(s.bits_per_pixel, c.bits);
    EXPECT_EQ(s.colors, c.colors);
    EXPECT_EQ(s.text_color_mode, c.text_mode);
    EXPECT_EQ(s.legacy_os, c.legacy);
    EXPECT_EQ(s.glyph_threshold, 640u) << "0 in the block means 640";
    EXPECT_EQ(s.option_flags, 0x100u) << "the last word read";
  }
}

TEST(Escapes, BuffersOfEveryAwkwardSize) {
  constexpr uint32_t kUnchanged = 42;
  struct Case {
    const char* name;
    uint32_t escape;
    std::vector<uint8_t> in;
    uint32_t out_size;
    bool device;
    uint32_t result;
    uint32_t copies;  // afterwards
  };
  const uint32_t n = driver::kEscapeNotHandled;
  // Queries read the escape number as 32 bits from four or more bytes and as 16 bits from two or
  // three, and answer 0 with fewer; {20, 0, 0, 1} answers 0 because its 32-bit value is not 20.
  // SETCOPYCOUNT stores 0 and negative counts as 1 and caps at 999, so 0xFFFF read as 16 bits
  // stores 999. GETTECHNOLOGY needs nine output bytes, and PASSTHROUGH answers its 16-bit count
  // even when fewer bytes follow.
  const Case cases[] = {
      {"query SETCOPYCOUNT", 8, {17, 0, 0, 0}, 0, false, 999, kUnchanged},
      {"query PASSTHROUGH", 8, {19, 0, 0, 0}, 0, false, 1, kUnchanged},
      {"query GETTECHNOLOGY", 8, {20, 0, 0, 0}, 0, false, 1, kUnchanged},
      {"query 18", 8, {18, 0, 0, 0}, 0, false, 0, kUnchanged},
      {"query in a 16-bit word", 8, {20, 0}, 0, false, 1, kUnchanged},
      {"query in three bytes reads 16 bits", 8, {20, 0, 7}, 0, false, 1, kUnchanged},
      {"query with high bits set", 8, {20, 0, 0, 1}, 0, false, 0, kUnchanged},
      {"query in one byte", 8, {20}, 0, false, 0, kUnchanged},
      {"query without input", 8, {}, 0, false, 0, kUnchanged},
      {"GETTECHNOLOGY", 20, {}, 9, false, 1, kUnchanged},
      {"GETTECHNOLOGY into 8 bytes", 20, {}, 8, false, 0, kUnchanged},
      {"GETTECHNOLOGY without output", 20, {}, 0, false, 0, kUnchanged},
      {"SETCOPYCOUNT 7", 17, {7, 0, 0, 0}, 4, true, 1, 7},
      {"SETCOPYCOUNT 0 prints once", 17, {0, 0, 0, 0}, 4, true, 1, 1},
      {"SETCOPYCOUNT 999", 17, {0xE7, 3, 0, 0}, 4, true, 1, 999},
      {"SETCOPYCOUNT 1000", 17, {0xE8, 3, 0, 0}, 4, true, 1, 999},
      {"SETCOPYCOUNT negative", 17, {0xFF, 0xFF, 0xFF, 0xFF}, 4, true, 1, 1},
      {"SETCOPYCOUNT in 16 bits", 17, {0xFF, 0xFF}, 4, true, 1, 999},
      {"SETCOPYCOUNT without echo room", 17, {5, 0, 0, 0}, 3, true, 1, 5},
      {"SETCOPYCOUNT without input", 17, {}, 4, true, 0, kUnchanged},
      {"SETCOPYCOUNT without a device", 17, {5, 0, 0, 0}, 4, false, n, kUnchanged},
      {"PASSTHROUGH counts its bytes", 19, {5, 0, 'a', 'b', 'c', 'd', 'e'}, 0, true, 5, kUnchanged},
      {"PASSTHROUGH claims more than it brings", 19, {0xFF, 0xFF}, 0, true, 0xFFFF, kUnchanged},
      {"PASSTHROUGH in one byte", 19, {5}, 0, true, 0, kUnchanged},
      {"PASSTHROUGH without a device", 19, {5, 0}, 0, false, n, kUnchanged},
      {"unknown escape", 4100, {1, 2, 3, 4}, 16, true, n, kUnchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A guard byte behind the output the caller claims.
    std::vector<uint8_t> out(c.out_size + 1, 0xEE);
    // Copies starts at a known value and is passed as null for cases without a device, so a row
    // can check that nothing was stored.
    uint32_t copies = kUnchanged;
    // Empty input and zero-sized output are passed as null pointers, as a caller without buffers
    // would pass them.
    EXPECT_EQ(AnswerEscape(c.escape, c.in.empty() ? nullptr : c.in.data(),
                           static_cast<uint32_t>(c.in.size()),
                           c.out_size == 0 ? nullptr : out.data(), c.out_size,
                           c.device ? &copies : nullptr),
              c.result);
    EXPECT_EQ(copies, c.copies);
    // The byte at out_size lies past what the caller claimed, so any change there means a write
    // beyond the output.
    EXPECT_EQ(out[c.out_size], 0xEE) << "written past the output";
    // The echo is checked only when four bytes fit; the three-byte SETCOPYCOUNT row still stores 5
    // but falls through to the check that its output is untouched.
    if (c.escape == 17 && c.out_size >= 4 && c.result == 1) {
      EXPECT_EQ(bytes::Load32(out.data()), c.copies) << "the stored count is echoed";
    } else if (c.escape == 20 && c.result == 1) {
      // Seven bytes of text are compared, followed by two zero bytes.
      EXPECT_EQ(std::memcmp(out.data(), "CoreRIP\0\0", 9), 0);
    } else if (c.out_size != 0) {
      EXPECT_EQ(out[0], 0xEE) << "nothing is written";
    }
  }
  // Queries and GETTECHNOLOGY are answered without a device; SETCOPYCOUNT and PASSTHROUGH need
  // one.
  EXPECT_FALSE(driver::EscapeNeedsDevice(8));
  EXPECT_FALSE(driver::EscapeNeedsDevice(20));
  EXPECT_TRUE(driver::EscapeNeedsDevice(17));
  EXPECT_TRUE(driver::EscapeNeedsDevice(19));
}

}  // namespace
