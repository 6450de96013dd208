#include "journal_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "byteorder.h"
#include "journal_writer.h"

namespace {

using namespace journal;
using Bytes = std::vector<uint8_t>;

void* Allocate(void*, uint32_t size) { return std::malloc(size ? size : 1); }
void Release(void*, void* memory) { std::free(memory); }
const formats::Allocator kHeap = {&Allocate, &Release, nullptr};
const ytag::Allocator kBlockHeap = {&Allocate, &Release, nullptr};

void* OpenSink(void* context, void*, uint32_t) { return context; }
bool WriteSink(void*, void* sink, const void* data, uint32_t length, uint32_t* taken) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  static_cast<Bytes*>(sink)->insert(static_cast<Bytes*>(sink)->end(), bytes, bytes + length);
  *taken = length;
  return true;
}
bool CloseSink(void*, void*) { return true; }
void ReleaseSink(void*, void*) {}

// A devmode copy named "TINTORA 7110DN" with dmSize 220 and dmDriverExtra 16.
Bytes Devmode() {
  Bytes devmode(236);
  const char16_t name[] = u"TINTORA 7110DN";
  for (size_t i = 0; name[i] != 0; ++i) bytes::Store16(&devmode[2 * i], name[i]);
  bytes::Store16(&devmode[68], 220);
  bytes::Store16(&devmode[70], 16);
  return devmode;
}

// A journal and the offset of its page's IMFR_STARTPAGE.
struct Document {
  Bytes bytes;
  uint32_t start_page;
};

// One page with a two-part grey polygon, written by the journal writer.
Document WriteDocument() {
  Document document;
  JournalWriter writer;
  InitWriter(&writer, kHeap, kHeap);
  const OutputSink sink = {&OpenSink, &WriteSink, &CloseSink, &ReleaseSink, &document.bytes};
  const Bytes devmode = Devmode();
  // The name holds a character outside the BMP (a surrogate pair).
  const char16_t name[] = u"\u62a5\u544a \U0001F5A8.txt";
  ytag::Block* docinfo = ytag::CreateBlock(kBlockHeap, BLOCK_DOCINFO, 0);
  EXPECT_TRUE(ytag::AddElement(docinfo, kDocInfoName, YTAG_TEXT, 2, name, sizeof name));
  EXPECT_TRUE(ytag::AddElement(docinfo, kDocInfoDevmode, YTAG_UINT, 2, devmode.data(),
                               static_cast<uint32_t>(devmode.size())));
  EXPECT_TRUE(BeginJournal(&writer, sink, nullptr, 1, docinfo));
  EXPECT_TRUE(StartPage(&writer));
  document.start_page = writer.type_offsets[IMFR_STARTPAGE];
  const Point points[] = {{0, 0},   {9, 0},   {9, 9},  {kSubpathBreak, kSubpathBreak},
                          {20, 20}, {30, 20}, {30, 30}};
  DrawOperation polygon;
  polygon.op = IMFOP_POLYGON;
  polygon.fore = 0x404040;
  polygon.points = points;
  polygon.point_count = 7;
  EXPECT_TRUE(WriteDrawOp(&writer, polygon));
  EXPECT_TRUE(EndPage(&writer, devmode.data(), static_cast<uint32_t>(devmode.size())));
  EXPECT_TRUE(EndDocument(&writer));
  ReleaseWriter(&writer);
  return document;
}

struct Output {
  bool sound;
  std::string out;
  std::string err;
};

std::string ReadBack(std::FILE* file) {
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

Output Dump(const Bytes& journal) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  EXPECT_NE(out, nullptr);
  EXPECT_NE(err, nullptr);
  Output output;
  output.sound = imfdump::DumpJournal(journal.data(), journal.size(), out, err);
  output.out = ReadBack(out);
  output.err = ReadBack(err);
  return output;
}

TEST(JournalDump, ShowsRecordsBlocksAndDrawings) {
  const Output output = Dump(WriteDocument().bytes);
  ASSERT_TRUE(output.sound) << output.err;
  EXPECT_EQ(output.err, "");
  for (const char* expected : {
           "         4  IMFR_JOB         value 0x00000000 (job start)  size 32  prev 0\n",
           "\"\xE6\x8A\xA5\xE5\x91\x8A \xF0\x9F\x96\xA8.txt\"",
           "devmode, 236 bytes: dmDeviceName \"TINTORA 7110DN\" dmSize 220 dmDriverExtra 16",
           "IMFOP_POLYGON  fore 0x404040  back NO_COLOR",
           "points 7: (0, 0) (9, 0) (9, 9) | (20, 20) (30, 20) (30, 30)\n",
           "tag 4   signed   unit 4  1\n",
           "IMFR_JOB         value 0xFFFFFFFF (end of stream)",
           "9 records, 1 page, document trailer at ",
       }) {
    EXPECT_NE(output.out.find(expected), std::string::npos) << expected << "\n" << output.out;
  }
}

TEST(JournalDump, StopsAtTheFirstFaultAndNamesItsOffset) {
  Document document = WriteDocument();
  document.bytes[document.start_page + kRecMagic] ^= 1;
  const Output output = Dump(document.bytes);
  EXPECT_FALSE(output.sound);
  const std::string offset = "offset " + std::to_string(document.start_page) + ": record magic";
  EXPECT_NE(output.err.find(offset), std::string::npos) << output.err;
  EXPECT_NE(output.out.find("IMFR_DOCINFO"), std::string::npos);
  EXPECT_EQ(output.out.find("IMFR_STARTPAGE"), std::string::npos) << output.out;
}

TEST(JournalDump, ConvertsUtf16) {
  struct Case {
    std::vector<uint16_t> units;
    std::string utf8;
  };
  const Case cases[] = {
      {{'A', 0x00E9, 0x62A5}, "A\xC3\xA9\xE6\x8A\xA5"},
      {{0xD83D, 0xDDA8}, "\xF0\x9F\x96\xA8"},
      {{0xD83D, 'x'}, "\xEF\xBF\xBDx"},  // a high surrogate alone
      {{0xDDA8}, "\xEF\xBF\xBD"},        // a low surrogate alone
      {{}, ""},
  };
  for (const Case& c : cases) {
    Bytes bytes(2 * c.units.size() + 1);  // odd size: units at any address
    for (size_t i = 0; i < c.units.size(); ++i) bytes::Store16(&bytes[1 + 2 * i], c.units[i]);
    EXPECT_EQ(imfdump::Utf16ToUtf8(bytes.data() + 1, static_cast<uint32_t>(c.units.size())),
              c.utf8);
  }
}

}  // namespace
