/*
 * Tests the devmode checks and conversions on byte vectors built by hand. CheckDevmode validates
 * the size words against each other and against the buffer, and yields the sizes that
 * ConvertDevmode, ConvertedPublicSize and CopyOverDefaults then take. Conversion goes through the
 * ASCII test codec, so names map one byte per unit and a round trip restores the original bytes
 * exactly.
 */
#include "devmode_forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ascii_codec.h"
#include "byteorder.h"
#include "devmode_layout.h"

namespace {

namespace layout = devmode_layout;
using shim::DevmodeForm;
using shim::kUnknownSize;

// A wide devmode of `public_size` + `extra` bytes with recognisable fields.
std::vector<uint8_t> Wide(uint16_t public_size, uint16_t extra, const char* device = "tintora",
                          const char* form = "A4") {
  // Zero-filled, so unused name characters and fields not set below stay zero.
  std::vector<uint8_t> dm(public_size + extra);
  // The device name takes the first 32 UTF-16 units, one char per unit. A 32-character name gets
  // no terminating zero.
  for (size_t i = 0; device[i] != 0 && i < 32; ++i) bytes::Store16(&dm[2 * i], device[i]);
  bytes::Store16(&dm[layout::kSize], public_size);
  bytes::Store16(&dm[layout::kDriverExtra], extra);
  bytes::Store16(&dm[layout::kCopies], 7);
  // The form name at byte 102 onward is written only when the public part reaches past it,
  // matching the sizes CheckDevmode accepts.
  if (public_size >= shim::kWideAfterFormName) {
    for (size_t i = 0; form[i] != 0 && i < 32; ++i) bytes::Store16(&dm[102 + 2 * i], form[i]);
    // Each byte from 166 to the end of the public part holds its own low offset byte, so a shifted
    // or missing copy shows in memcmp.
    for (size_t i = 166; i < public_size; ++i) dm[i] = static_cast<uint8_t>(i);
  }
  // A distinct pattern, so the private part can be told apart from the public part after
  // conversion.
  for (size_t i = 0; i < extra; ++i) dm[public_size + i] = static_cast<uint8_t>(0xA0 + i);
  return dm;
}

TEST(DevmodeForms, SizesAreCheckedAgainstEachOtherAndTheBuffer) {
  const struct {
    uint16_t public_size;
    uint16_t extra;
    size_t available;
    bool ok;
    const char* why;
  } cases[] = {
      {220, 16, kUnknownSize, true, "a current devmode"},
      {220, 16, 236, true, "exactly the buffer"},
      {220, 16, 235, false, "one byte longer than the buffer"},
      {72, 0, kUnknownSize, true, "the least public part"},
      {71, 0, kUnknownSize, false, "too short to hold its own size words"},
      {102, 0, kUnknownSize, true, "a devmode before the form name"},
      {103, 0, kUnknownSize, false, "ends inside the form name"},
      {165, 0, kUnknownSize, false, "ends inside the form name"},
      {166, 0, kUnknownSize, true, "ends right after the form name"},
      {0, 0, kUnknownSize, false, "a zero size"},
      {220, 0xFFFF, kUnknownSize, true, "any dmDriverExtra the caller can hold"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh 220-byte wide devmode and rewrites only its two size words, so
    // nothing else varies between cases.
    std::vector<uint8_t> dm = Wide(220, 0);
    bytes::Store16(&dm[layout::kSize], c.public_size);
    bytes::Store16(&dm[layout::kDriverExtra], c.extra);
    // With kUnknownSize no buffer length limits the sizes, as the 0xFFFF dmDriverExtra case shows.
    // Otherwise dmSize + dmDriverExtra must fit: 220 + 16 = 236 fits 236 but not 235.
    EXPECT_EQ(shim::CheckDevmode(dm.data(), c.available, DevmodeForm::kWide).has_value(), c.ok)
        << c.public_size << "+" << c.extra << ": " << c.why;
  }
  EXPECT_FALSE(shim::CheckDevmode(nullptr, kUnknownSize, DevmodeForm::kWide));
  const std::vector<uint8_t> dm = Wide(220, 0);
  // 71 bytes of buffer do not reach the size words, so the devmode is refused before they are
  // trusted.
  EXPECT_FALSE(shim::CheckDevmode(dm.data(), 71, DevmodeForm::kWide)) << "the size words lie past the buffer";
  // The ANSI form: its words at 36 and 38, its form name at 70..101.
  std::vector<uint8_t> ansi(156);
  // 156 is the ANSI size that ends right after the form name. 80 ends inside the form name at
  // 70..101, and 39 ends inside the words at 36 and 38 themselves.
  bytes::Store16(&ansi[layout::kAnsiSize], 156);
  EXPECT_TRUE(shim::CheckDevmode(ansi.data(), ansi.size(), DevmodeForm::kAnsi));
  bytes::Store16(&ansi[layout::kAnsiSize], 80);
  EXPECT_FALSE(shim::CheckDevmode(ansi.data(), ansi.size(), DevmodeForm::kAnsi));
  bytes::Store16(&ansi[layout::kAnsiSize], 39);
  EXPECT_FALSE(shim::CheckDevmode(ansi.data(), ansi.size(), DevmodeForm::kAnsi));
}

TEST(DevmodeForms, WideAndAnsiConvertBothWays) {
  const shimtest::AsciiCodec codec;
  const std::vector<uint8_t> wide = Wide(220, 40, "tintora 7110DN", "Letter");
  const auto sizes = shim::CheckDevmode(wide.data(), wide.size(), DevmodeForm::kWide);
  ASSERT_TRUE(sizes);
  // The ANSI public part is 156 bytes, so with the 40-byte private part the converted size is 196.
  // The 0xEE fill shows any byte left unwritten.
  std::vector<uint8_t> ansi(156 + 40, 0xEE);
  ASSERT_EQ(shim::ConvertDevmode(wide.data(), *sizes, DevmodeForm::kWide, ansi.data(), ansi.size(), codec),
            196u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ansi.data())), "tintora 7110DN");
  EXPECT_EQ(ansi[31], 0) << "the name field is zero-padded";
  EXPECT_EQ(bytes::Load16(&ansi[layout::kAnsiSize]), 156);
  EXPECT_EQ(bytes::Load16(&ansi[layout::kAnsiDriverExtra]), 40);
  EXPECT_EQ(bytes::Load16(&ansi[layout::kAnsiCopies]), 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&ansi[70])), "Letter");
  // Wide offset 166, after the wide form name, lines up with ANSI offset 102. The 54 bytes up to
  // the ends of the 220- and 156-byte public parts are copied unchanged.
  EXPECT_EQ(std::memcmp(&ansi[102], &wide[166], 54), 0) << "dmLogPixels onwards unchanged";
  EXPECT_EQ(std::memcmp(&ansi[156], &wide[220], 40), 0) << "the private part unchanged";

  std::vector<uint8_t> back(wide.size(), 0xEE);
  const auto ansi_sizes = shim::CheckDevmode(ansi.data(), ansi.size(), DevmodeForm::kAnsi);
  ASSERT_TRUE(ansi_sizes);
  // Converting back yields the wide size again, 220 + 40 = 260 bytes, and the original bytes,
  // because the codec maps ASCII both ways.
  ASSERT_EQ(shim::ConvertDevmode(ansi.data(), *ansi_sizes, DevmodeForm::kAnsi, back.data(), back.size(), codec),
            wide.size());
  EXPECT_EQ(back, wide);
  // One byte short of the converted size writes nothing.
  std::vector<uint8_t> short_out(wide.size() - 1, 0xEE);
  EXPECT_EQ(shim::ConvertDevmode(ansi.data(), *ansi_sizes, DevmodeForm::kAnsi, short_out.data(),
                                 short_out.size(), codec), 0u);
  EXPECT_EQ(short_out, std::vector<uint8_t>(wide.size() - 1, 0xEE));
}

TEST(DevmodeForms, ADevmodeWithoutAFormNameConvertsItsDeviceNameOnly) {
  const shimtest::AsciiCodec codec;
  const std::vector<uint8_t> wide = Wide(96, 4);
  const auto sizes = shim::CheckDevmode(wide.data(), wide.size(), DevmodeForm::kWide);
  ASSERT_TRUE(sizes);
  // A 96-byte wide public part ends before the form name, so only the 64-byte device name shrinks,
  // to 32 bytes: 96 - 32 = 64.
  EXPECT_EQ(shim::ConvertedPublicSize(96, DevmodeForm::kWide), 64u);
  std::vector<uint8_t> ansi(68);
  // 64 public bytes plus the 4 private bytes give 68.
  ASSERT_EQ(shim::ConvertDevmode(wide.data(), *sizes, DevmodeForm::kWide, ansi.data(), ansi.size(), codec), 68u);
  EXPECT_EQ(bytes::Load16(&ansi[layout::kAnsiSize]), 64);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ansi.data())), "tintora");
  EXPECT_EQ(bytes::Load16(&ansi[layout::kAnsiCopies]), 7);
  EXPECT_EQ(std::memcmp(&ansi[64], &wide[96], 4), 0) << "the private part follows the shorter public part";
}

TEST(DevmodeForms, LongNamesAreCutToTheirFields) {
  const shimtest::AsciiCodec codec;
  // A device name of 32 characters with no zero is taken whole and no more.
  std::vector<uint8_t> wide = Wide(220, 0, "0123456789abcdef0123456789ABCDEF");
  const auto sizes = shim::CheckDevmode(wide.data(), wide.size(), DevmodeForm::kWide);
  std::vector<uint8_t> ansi(156);
  ASSERT_NE(shim::ConvertDevmode(wide.data(), *sizes, DevmodeForm::kWide, ansi.data(), ansi.size(), codec), 0u);
  // Exactly 32 bytes are compared: the ANSI name field has no room for a terminating zero here.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ansi.data()), 32), "0123456789abcdef0123456789ABCDEF");
  // Bytes 32 and 33 follow the 32-byte ANSI device name, so a terminator written past the field
  // would show here.
  EXPECT_EQ(bytes::Load16(&ansi[32]), 0) << "dmSpecVersion is not overwritten";
}

TEST(DevmodeForms, ShorterInputIsCopiedOverTheDefaultsWithoutReadingPastIt) {
  // Defaults of 220 + 32 bytes; an input of 220 + 8 (an older private
  // part) and one of 96 + 0 (public part only, before the form name).
  std::vector<uint8_t> defaults = Wide(220, 32, "defaults");
  const auto default_sizes = *shim::CheckDevmode(defaults.data(), defaults.size(), DevmodeForm::kWide);
  std::vector<uint8_t> input = Wide(220, 8, "input");
  const auto input_sizes = *shim::CheckDevmode(input.data(), input.size(), DevmodeForm::kWide);
  std::vector<uint8_t> out = defaults;
  // The input's sizes are 220 + 8 against the defaults' 220 + 32, so only 8 private bytes can come
  // from the input.
  shim::CopyOverDefaults(input.data(), input_sizes, out.data(), default_sizes, DevmodeForm::kWide);
  EXPECT_EQ(std::memcmp(out.data(), input.data(), layout::kSize), 0);
  // The bytes between kSize and 72, the size words, are left out because the result keeps the
  // defaults' sizes.
  EXPECT_EQ(std::memcmp(&out[72], &input[72], 220 - 72), 0) << "the public part is the input's";
  EXPECT_EQ(bytes::Load16(&out[layout::kDriverExtra]), 32) << "the driver's sizes stay";
  EXPECT_EQ(std::memcmp(&out[220], &input[220], 8), 0);
  EXPECT_EQ(std::memcmp(&out[228], &defaults[228], 24), 0) << "the rest of the private part keeps the defaults";

  std::vector<uint8_t> old_input = Wide(96, 0, "old");
  const auto old_sizes = *shim::CheckDevmode(old_input.data(), old_input.size(), DevmodeForm::kWide);
  out = defaults;
  shim::CopyOverDefaults(old_input.data(), old_sizes, out.data(), default_sizes, DevmodeForm::kWide);
  // The 96-byte input leaves dmSize at the defaults' 220. Everything past its 96 bytes, form name
  // and private part included, stays as in the defaults.
  EXPECT_EQ(bytes::Load16(&out[layout::kSize]), 220);
  EXPECT_EQ(std::memcmp(&out[96], &defaults[96], defaults.size() - 96), 0);

  // A longer input is cut to the driver's sizes.
  std::vector<uint8_t> long_input = Wide(220, 64, "long");
  const auto long_sizes = *shim::CheckDevmode(long_input.data(), long_input.size(), DevmodeForm::kWide);
  out = defaults;
  shim::CopyOverDefaults(long_input.data(), long_sizes, out.data(), default_sizes, DevmodeForm::kWide);
  // Only as many private bytes as the defaults hold, 32 of the input's 64, are taken.
  EXPECT_EQ(std::memcmp(&out[220], &long_input[220], 32), 0);
  EXPECT_EQ(bytes::Load16(&out[layout::kDriverExtra]), 32);
}

}  // namespace
