// The model description reader: the 7110DN fixture, faults named by their
// line, and key lookup into callers' buffers.
#include <gtest/gtest.h>

#include <cstring>

#include "core_test_support.h"
#include "model_file.h"

namespace {

using namespace ddmcore;

// The fixture read from disk must parse cleanly. On failure the message gives the reported line
// and error, and ASSERT stops the test before any check runs against an unfilled model.
TEST(ModelFile, TheFixtureDescribesThe7110DN) {
  const ParseResult r = ParseModel(coretest::ReadFile(coretest::ModelPath()));
  ASSERT_TRUE(r.ok) << "line " << r.line << ": " << r.error;
  const Model& m = r.model;
  EXPECT_EQ(m.name, "tintora 7110DN");
  EXPECT_TRUE(m.color);
  EXPECT_EQ(m.papers.size(), 8u);
  // FindPaper looks a paper up by its number key and returns null when the key is absent, so the
  // ASSERT stops the test before the dereferences that follow.
  ASSERT_NE(m.FindPaper(9), nullptr);
  EXPECT_EQ(m.FindPaper(9)->width, 2100);
  EXPECT_EQ(m.FindPaper(9)->length, 2970);
  ASSERT_EQ(m.resolutions.size(), 2u);
  EXPECT_EQ(m.resolutions[1].x, 1200);
  EXPECT_EQ(m.tray_sets[0].size(), 6u);
  EXPECT_EQ(m.tray_sets[0][1].show_key, "SourceTray1");
  EXPECT_EQ(m.output_bins.size(), 11u);
  // at() throws when 1104 is absent, so a missing profile section fails the test instead of
  // reading an empty entry.
  EXPECT_EQ(m.profile_sections.at(1104), "DotGain");
  // The names under "halftones" are compared as an ordered vector, so "Photo" must come back
  // before "Text".
  const std::vector<std::string> halftones = KeysBelow(m, "halftones");
  EXPECT_EQ(halftones, (std::vector<std::string>{"Photo", "Text"}));
}

const char kGood[] = "[Model]\nName=M\n[Papers]\n9=A4,2100,2970,42,42,42,42\n";

// A faulty text, the line the fault must be reported on (0 when the fault belongs to the whole
// file rather than one line), and a substring of the expected message.
struct Broken {
  const char* text;
  size_t line;
  const char* error;  // a part of the message
};

TEST(ModelFile, ABrokenLineFailsTheWholeFileAndIsNamed) {
  // "[model]" after "[Model]" counts as a repeat, so section names compare without case, and so do
  // key names ("name" after "Name"). 0x3FF and 0x799 sit one step outside the accepted InfoVersion
  // range on each side. 4294967296 is 2^32, one past the largest 32-bit value, and it fails as
  // "not a number".
  const Broken cases[] = {
      {"[Model]\nName=M\nthis is no entry\n", 3, "neither a section"},
      {"[Model\nName=M\n", 1, "without its ']'"},
      {"Name=M\n[Model]\n", 1, "before the first section"},
      {"[Model]\nName=M\n[model]\n", 3, "again"},
      {"[Model]\nName=M\nname=N\n", 3, "again"},
      {"[Model]\n=M\n", 2, "without a name"},
      {"[Model]\nName=M\nInfoVersion=0x3FF\n", 3, "0x400..0x798"},
      {"[Model]\nName=M\nInfoVersion=0x799\n", 3, "0x400..0x798"},
      {"[Model]\nName=M\nColor=2\n", 3, "0 or 1"},
      {"[Model]\nName=M\n[Papers]\n9=A4,2100\n", 4, "name,width"},
      {"[Model]\nName=M\n[Papers]\n9=A4,21x0,2970,42,42,42,42\n", 4, "not a number"},
      // Margins that leave nothing to print on.
      {"[Model]\nName=M\n[Papers]\n9=A4,2100,2970,1050,42,1050,42\n", 4, "no printable area"},
      {"[Model]\nName=M\n[Papers]\n512=Big,2100,2970,42,42,42,42\n", 4, "out of range"},
      {"[Model]\nName=M\n[PaperInfo]\nNum=2\n[Papers]\n9=A4,2100,2970,42,42,42,42\n", 4, "Num differs"},
      {"[Model]\nName=M\n[Keys]\nA=word:1\n", 4, "begins with"},
      {"[Model]\nName=M\n[Keys]\nA=flag:2\n", 4, "0 or 1"},
      {"[Model]\nName=M\n[Keys]\nA=list:\n", 4, "not a number"},
      {"[Model]\nName=M\n[Keys]\nA=number:1,2\n", 4, "one number"},
      {"[Model]\nName=M\n[Keys]\nA=number:4294967296\n", 4, "not a number"},
      {"[Model]\nName=M\n[Resolutions]\nList=600\n", 4, "XxY"},
      {"[Model]\nName=M\n[Defaults]\nCopies=0\n", 4, "out of range"},
      {"[Model]\nName=M\n[OutputBins]\n1=Bin,32\n", 4, "0..31"},
      {"[Model]\nName=M\n[Model]\n", 3, "again"},
      {"[Defaults]\nCopies=1\n", 0, "no [Model]"},
      {"[Model]\nName=M\n", 0, "default paper"},
  };
  // SCOPED_TRACE attaches the faulty text to every failure in this iteration. Only a substring of
  // the message is checked, so its wording may grow.
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.text);
    const ParseResult r = ParseModel(c.text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.line, c.line);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
  }
  // The same sections without a fault parse, so each failure above comes from its faulty line.
  EXPECT_TRUE(ParseModel(kGood).ok);
}

TEST(ModelFile, AZeroByteInsideALineIsAFault) {
  const std::string text = std::string("[Model]\nName=M\0X\n", 17) + "[Papers]\n9=A4,2100,2970,42,42,42,42\n";
  const ParseResult r = ParseModel(text);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.line, 2u);
}

// The kinds the cases use are 0 flag, 1 number, 2 text and 3 list. size is the buffer length
// passed to LookupKey, and why is shown in the trace.
struct KeyCase {
  const char* name;
  uint32_t kind;
  size_t size;
  LookupStatus status;
  uint32_t result;
  const char* why;
};

TEST(ModelFile, KeysAnswerInTheirKindAndOnlyIntoBuffersTheyFit) {
  const std::string text = std::string(kGood) +
                           "[Keys]\nFlag=flag:1\nNumber=number:-7\nText=text:abc\nList=list:3,0x10,-1\n";
  const ParseResult r = ParseModel(text);
  ASSERT_TRUE(r.ok) << r.error;
  // A flag or a number needs 4 bytes, and text needs its characters plus the zero (3 + 1 = 4). A
  // list needs 4 bytes per element, so 3 × 4 = 12 bytes fit and 11 do not. result is 1 for a flag,
  // number or text and the element count for a list. Asking in another kind gives kWrongKind.
  const KeyCase cases[] = {
      {"flag", 0, 4, LookupStatus::kFound, 1, "names are case-insensitive"},
      {"Flag", 0, 3, LookupStatus::kBufferTooSmall, 0, ""},
      {"Number", 1, 4, LookupStatus::kFound, 1, ""},
      {"Number", 2, 64, LookupStatus::kWrongKind, 0, "a number is not text"},
      {"Text", 2, 4, LookupStatus::kFound, 1, "3 characters and the zero"},
      {"Text", 2, 3, LookupStatus::kBufferTooSmall, 0, "no room for the zero"},
      {"List", 3, 12, LookupStatus::kFound, 3, "the count"},
      {"List", 3, 11, LookupStatus::kBufferTooSmall, 0, ""},
      {"List", 1, 64, LookupStatus::kWrongKind, 0, ""},
      {"Missing", 0, 4, LookupStatus::kMissing, 0, ""},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.why);
    uint8_t buffer[64];
    // The 0xEE fill lets the check below see whether a failed lookup wrote anything.
    std::memset(buffer, 0xEE, sizeof buffer);
    const Lookup found = LookupKey(r.model, c.name, c.kind, buffer, c.size);
    EXPECT_EQ(found.status, c.status);
    EXPECT_EQ(found.result, c.result);
    if (c.status != LookupStatus::kFound) {
      EXPECT_EQ(buffer[0], 0xEE) << "a failed lookup leaves the buffer alone";
    }
  }
  int32_t list[3];
  // "0x10" reads back as 16 and "-1" stays negative, so list elements are signed 32-bit values
  // stored in order.
  ASSERT_EQ(LookupKey(r.model, "List", 3, list, sizeof list).result, 3u);
  EXPECT_EQ(list[1], 16);
  EXPECT_EQ(list[2], -1);
  char text_value[4];
  LookupKey(r.model, "Text", 2, text_value, sizeof text_value);
  EXPECT_STREQ(text_value, "abc");
  // A null buffer is reported as too small, even when the size says 64.
  EXPECT_EQ(LookupKey(r.model, "Text", 2, nullptr, 64).status, LookupStatus::kBufferTooSmall);
}

}  // namespace
