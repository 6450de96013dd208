/*
 * Checks the devmode dumper against a stored ANSI sample (the file named by SAMPLE_DEVMODE) and a
 * wide devmode built from it. Sample reads the file whole, WideSample rebuilds its public part in
 * the wide layout, and Contains looks for a piece of printed text or error. The tests cover
 * telling the form from the size fields, refusing bytes that cannot be a devmode, printing the
 * wide form and cut-short private parts and blocks, and how member codes turn values into quoted
 * meanings.
 */
#include "devmode_dump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "byteorder.h"
#include "devmode_layout.h"
#include "member_codes.h"

namespace {

namespace L = devmode_layout;
using settings::DevmodeForm;

// Reads the whole sample file; if it cannot be opened the vector is empty, and the size assertion
// in the first test fails.
std::vector<uint8_t> Sample() {
  std::ifstream in(SAMPLE_DEVMODE, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The sample's private part and information block behind a wide public part.
std::vector<uint8_t> WideSample() {
  // The result is the wide public part followed by the ANSI sample's bytes from its public part's
  // end onward. The test expects 1704 bytes: the 1484 bytes of dmDriverExtra plus a 220-byte wide
  // public part.
  const std::vector<uint8_t> ansi = Sample();
  std::vector<uint8_t> wide(L::kPublicSize, 0);
  const char name[] = "tintora";
  // The ASCII name goes into the low byte of each little-endian UTF-16 unit, and the high bytes
  // stay zero from the initialisation.
  for (size_t i = 0; i < sizeof name - 1; ++i) wide[2 * i] = static_cast<uint8_t>(name[i]);
  wide[2 * 7] = 0x34;  // a character outside ASCII: U+8A34
  wide[2 * 7 + 1] = 0x8A;
  // dmSpecVersion through dmCollate move by 32 bytes.
  std::copy(ansi.begin() + 32, ansi.begin() + 70, wide.begin() + 64);
  // The copied range carries the ANSI dmSize along, so dmSize is set again to the wide size.
  // dmDriverExtra (1484) is kept, which leaves the private part where the wide reading expects it.
  bytes::Store16(&wide[L::kSize], L::kPublicSize);
  // Appends the private part and the information block, which have the same layout in both forms.
  wide.insert(wide.end(), ansi.begin() + L::kAnsiPublicSize, ansi.end());
  return wide;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(DevmodeDump, TellsTheFormFromTheSizeFields) {
  const std::vector<uint8_t> ansi = Sample();
  // 1640 is the sample's dmSize 156 plus its dmDriverExtra 1484, as the "cut" case below spells
  // out.
  ASSERT_EQ(ansi.size(), 1640u);
  std::string reason;
  EXPECT_EQ(devmodedump::DetectForm(ansi.data(), ansi.size(), &reason), DevmodeForm::kAnsi);
  const std::vector<uint8_t> wide = WideSample();
  EXPECT_EQ(devmodedump::DetectForm(wide.data(), wide.size(), &reason), DevmodeForm::kWide);
  // Trailing bytes do not matter while dmSize names the form.
  std::vector<uint8_t> longer = ansi;
  // The five extra zero bytes lie behind dmSize + dmDriverExtra and must not change which form is
  // detected.
  longer.resize(longer.size() + 5);
  EXPECT_EQ(devmodedump::DetectForm(longer.data(), longer.size(), &reason), DevmodeForm::kAnsi);

  // With all zeros, both dmSize fields are 0, so neither reading accounts for the 300 bytes.
  const std::vector<uint8_t> zeros(300, 0);
  EXPECT_FALSE(devmodedump::DetectForm(zeros.data(), zeros.size(), &reason));
  EXPECT_TRUE(Contains(reason, "neither")) << reason;
  // Ten bytes cannot even hold the size fields, so detection fails before comparing the two
  // readings.
  EXPECT_FALSE(devmodedump::DetectForm(zeros.data(), 10, &reason));
  // Both readings fit exactly and neither has the standard size.
  std::vector<uint8_t> both(200, 0);
  // The ANSI reading gives 100 + 100 = 200, and the wide reading (below) gives 150 + 50 = 200.
  // Both fill the buffer exactly, and neither dmSize is the standard public size. The reason must
  // point to choosing the form with a flag.
  bytes::Store16(&both[L::kAnsiSize], 100);
  bytes::Store16(&both[L::kAnsiDriverExtra], 100);
  bytes::Store16(&both[L::kSize], 150);
  bytes::Store16(&both[L::kDriverExtra], 50);
  EXPECT_FALSE(devmodedump::DetectForm(both.data(), both.size(), &reason));
  EXPECT_TRUE(Contains(reason, "--ansi")) << reason;
}

TEST(DevmodeDump, RefusesBytesThatAreNoDevmode) {
  const std::vector<uint8_t> sample = Sample();
  std::vector<uint8_t> small_size = sample;
  // A dmSize of 39 ends inside the 40 bytes up to and including dmDriverExtra, so the size cannot
  // be believed.
  bytes::Store16(&small_size[L::kAnsiSize], 39);
  const struct {
    const char* why;
    const std::vector<uint8_t>* bytes;
    size_t size;
    DevmodeForm form;
    const char* error;
  } cases[] = {
      {"too short for the size fields", &sample, 39, DevmodeForm::kAnsi,
       "39 bytes: too short for dmSize and dmDriverExtra (40 bytes needed)"},
      {"wide: too short", &sample, 71, DevmodeForm::kWide, "(72 bytes needed)"},
      {"dmSize inside its own fields", &small_size, sample.size(), DevmodeForm::kAnsi,
       "dmSize 39 is smaller than the 40 bytes before it"},
      {"cut", &sample, 1639, DevmodeForm::kAnsi,
       "dmSize 156 and dmDriverExtra 1484 need 1640 bytes, but only 1639 are there"},
  };
  // Each case must be refused, with the expected text as part of the error. The wide case needs 72
  // bytes because its device name is 32 bytes longer.
  for (const auto& c : cases) {
    const auto r = devmodedump::DumpDevmode(c.bytes->data(), c.size, c.form);
    EXPECT_FALSE(r.ok) << c.why;
    EXPECT_TRUE(Contains(r.error, c.error)) << c.why << ": " << r.error;
  }
  // Every cut of the sample, read either way, is printed or refused; the
  // sanitizers catch any read past the end (the bytes are copied to a
  // buffer of exactly that size).
  for (size_t n = 0; n <= sample.size(); ++n) {
    // Copying exactly n bytes means any read beyond the cut leaves the allocation.
    const std::vector<uint8_t> cut(sample.begin(), sample.begin() + n);
    for (DevmodeForm form : {DevmodeForm::kAnsi, DevmodeForm::kWide}) {
      const auto r = devmodedump::DumpDevmode(cut.data(), cut.size(), form);
      // For each cut and each form, exactly one outcome holds: ok with no error, or refused with
      // an error.
      EXPECT_NE(r.ok, !r.error.empty()) << n;
    }
  }
}

TEST(DevmodeDump, PrintsTheWideFormAndShortParts) {
  const std::vector<uint8_t> wide = WideSample();
  const auto r = devmodedump::DumpDevmode(wide.data(), wide.size(), DevmodeForm::kWide);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(Contains(r.text, "wide devmode, 1704 bytes")) << r.text;
  EXPECT_TRUE(Contains(r.text, "\"tintora\\u8A34\"")) << r.text;
  EXPECT_TRUE(Contains(r.text, "dmPrintQuality       1200  \"1200 x 600\"")) << r.text;
  EXPECT_TRUE(Contains(r.text, "mdmDuplexMode        0x1C4  2  \"long-edge binding\""));
  EXPECT_TRUE(Contains(r.text, "dpi x                1200"));

  // A private part stamped shorter than the sample's: the members behind
  // its end are counted as missing, the rest is read as the block, whose
  // version is then out of range.
  std::vector<uint8_t> ansi = Sample();
  // Sets the private part's stamped length to 0x200 = 512. The block is then looked for at 156 +
  // 512 = 668, and it runs to the end: 1640 − 668 = 972 bytes.
  bytes::Store32(&ansi[L::kAnsiPublicSize + L::kPrivLength], 0x200);
  const auto s = devmodedump::DumpDevmode(ansi.data(), ansi.size(), DevmodeForm::kAnsi);
  ASSERT_TRUE(s.ok);
  EXPECT_TRUE(Contains(s.text, "private part (512 bytes at offset 156 of dmDriverExtra's 1484)"));
  // The member at 0x1FC still ends inside the 512 bytes, while mdmFolding lies past them and is
  // left out.
  EXPECT_TRUE(Contains(s.text, "mdmColorMatching     0x1FC"));
  EXPECT_FALSE(Contains(s.text, "mdmFolding "));
  EXPECT_TRUE(Contains(s.text, "directory members lie past the private part's end"));
  EXPECT_TRUE(Contains(s.text, "device-module information block (972 bytes at offset 668)"));
  EXPECT_TRUE(Contains(s.text, "not read further"));

  // A block whose length runs past the devmode is read to the devmode's end.
  ansi = Sample();
  // The block's stated length is set to 0x1DC + 100 = 576 bytes. The line below cuts dmDriverExtra
  // to the private part's minimum size plus 0x100, so only 256 bytes of the block fall inside the
  // devmode.
  bytes::Store32(&ansi[L::kAnsiPublicSize + L::kPrivMinSize + L::kInfoLength], 0x1DC + 100);
  bytes::Store16(&ansi[L::kAnsiDriverExtra], L::kPrivMinSize + 0x100);
  const auto b = devmodedump::DumpDevmode(ansi.data(), ansi.size(), DevmodeForm::kAnsi);
  ASSERT_TRUE(b.ok);
  EXPECT_TRUE(Contains(b.text, "runs past the devmode")) << b.text;
  // A block member beyond the shortened devmode is printed as missing rather than read from the
  // bytes that follow.
  EXPECT_TRUE(Contains(b.text, "option flags         missing")) << b.text;
  // The file keeps its full 1640 bytes, so the bytes past dmSize + dmDriverExtra are reported as
  // trailing and not part of the devmode.
  EXPECT_TRUE(Contains(b.text, "(220 bytes behind it are not part of it)")) << b.text;
}

// Each case passes one member's value through FindMemberCodes and DescribeValue. Named bits are
// taken out first; the remainder is then matched against named values, shown after the remainder
// label, or described as nothing. For example, 0x80000009 gives a named high bit plus the
// remaining 9, and a duplex value of 9 gives an empty text.
TEST(MemberCodes, ExplainValuesBitsAndRemainders) {
  const struct {
    const char* member;
    uint32_t value;
    const char* text;
  } cases[] = {
      {"mdmDuplexMode", 5, "\"booklet bound right\""},
      {"mdmDuplexMode", 9, ""},
      {"mdmOutputPaper", 0x80000009, "\"output size on\", \"paper code 9\""},
      {"mdmOutputPaper", 9, "\"paper code 9\""},
      {"mdmNupStyle", 0x6, "\"border lines\", \"vertical ascending\""},
      {"mdmOtherSettings", 0x10410,
       "\"colour job\", \"image shifting on\", \"unnamed bits 0x10000\""},
      {"mdmInstalledOptions", 0x180000, "\"multi-staple finisher\", \"single-staple finisher\""},
      {"mdmMailBinAssign", 0x400, "\"bin 10 only\""},
      {"mdmDistribution", 0xA8000000, "\"numbering on\", \"every page\", \"medium\""},
  };
  for (const auto& c : cases) {
    const devmodedump::MemberCodes* codes = devmodedump::FindMemberCodes(c.member);
    ASSERT_NE(codes, nullptr) << c.member;
    EXPECT_EQ(devmodedump::DescribeValue(*codes, c.value), c.text) << c.member;
  }
  // A member without a code table gives nullptr rather than an empty table.
  EXPECT_EQ(devmodedump::FindMemberCodes("mdmShift"), nullptr);
}

}  // namespace
