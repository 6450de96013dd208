/*
 * Tests for DumpJournal and Utf16ToUtf8. Each test builds a journal in memory with the journal
 * writer, dumps it into temporary files and looks for expected fragments in the printed text.
 * Faults are made in one of two ways: by flipping a byte of a record whose offset was saved while
 * writing, or by leaving a clip open so that the drawing check refuses the page. The band test
 * also reads back the BMP file that the dump names and compares its bytes.
 */
#include "journal_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "byteorder.h"
#include "c_heap_allocator.h"
#include "journal_writer.h"
#include "vector_sink.h"

namespace {

using namespace journal;
using Bytes = std::vector<uint8_t>;

using formats::kCHeapAllocator;

// A devmode copy named "TINTORA 7110DN" with dmSize 220 and dmDriverExtra 16,
// landscape, 3 copies, monochrome; its dmPrintQuality (1200) is not named
// in dmFields.
Bytes Devmode() {
  // The total of 236 bytes is dmSize 220 plus dmDriverExtra 16, which is the size the dump is
  // expected to report as "devmode, 236 bytes".
  Bytes devmode(236);
  const char16_t name[] = u"TINTORA 7110DN";
  // The name goes in as two-byte code units from offset 0, with no terminator written; the bytes
  // after it stay zero because the vector is zero-initialised.
  for (size_t i = 0; name[i] != 0; ++i) bytes::Store16(&devmode[2 * i], name[i]);
  bytes::Store16(&devmode[68], 220);
  bytes::Store16(&devmode[70], 16);
  bytes::Store32(&devmode[72], 0x1 | 0x100 | 0x800);
  bytes::Store16(&devmode[76], 2);
  bytes::Store16(&devmode[86], 3);
  bytes::Store16(&devmode[90], 1200);
  bytes::Store16(&devmode[92], 1);
  return devmode;
}

// A journal and the offset of its page's IMFR_STARTPAGE.
struct Document {
  Bytes bytes;
  // This is taken from the writer's type_offsets just after StartPage, so the fault test can
  // corrupt exactly this record.
  uint32_t start_page;
};

// One page with a two-part grey polygon, written by the journal writer.
Document WriteDocument() {
  Document document;
  JournalWriter writer;
  InitWriter(&writer, kCHeapAllocator, kCHeapAllocator);
  const OutputSink sink = VectorSink(&document.bytes);
  const Bytes devmode = Devmode();
  // The name holds a character outside the BMP (a surrogate pair).
  const char16_t name[] = u"\u62a5\u544a \U0001F5A8.txt";
  ytag::Block* docinfo = ytag::CreateBlock(kCHeapAllocator, BLOCK_DOCINFO, 0);
  // sizeof name counts the terminating zero unit as well, yet the expected quoted name ends right
  // after ".txt".
  EXPECT_TRUE(ytag::AddElement(docinfo, kDocInfoName, YTAG_TEXT, 2, name, sizeof name));
  EXPECT_TRUE(ytag::AddElement(docinfo, kDocInfoDevmode, YTAG_UINT, 2, devmode.data(),
                               static_cast<uint32_t>(devmode.size())));
  EXPECT_TRUE(BeginJournal(&writer, sink, nullptr, 1, docinfo));
  EXPECT_TRUE(StartPage(&writer));
  document.start_page = writer.type_offsets[IMFR_STARTPAGE];
  // The kSubpathBreak point splits the polygon into two parts. The expected output still counts 7
  // points and shows the break as " | ".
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
  // The dump has written to the file, so it must be rewound before reading. The file is closed
  // here, so each stream can be read back only once.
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
  // No DumpOptions are passed, so no band images are written.
  output.sound = imfdump::DumpJournal(journal.data(), journal.size(), out, err);
  output.out = ReadBack(out);
  output.err = ReadBack(err);
  return output;
}

TEST(JournalDump, ShowsRecordsBlocksAndDrawings) {
  const Output output = Dump(WriteDocument().bytes);
  ASSERT_TRUE(output.sound) << output.err;
  EXPECT_EQ(output.err, "");
  // These are fragments that must appear somewhere in the output; their order and the text around
  // them are not checked.
  for (const char* expected : {
           "         4  IMFR_JOB         value 0x00000000 (job start)  size 32  prev 0\n",
           "\"\xE6\x8A\xA5\xE5\x91\x8A \xF0\x9F\x96\xA8.txt\"",
           "devmode, 236 bytes: dmDeviceName \"TINTORA 7110DN\" dmSize 220 dmDriverExtra 16 "
           "dmOrientation 2 dmCopies 3 dmColor 1\n",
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
  // Flipping one bit of the IMFR_STARTPAGE magic should stop the dump at that record. DOCINFO is
  // printed before it, STARTPAGE is not, and err names this offset.
  document.bytes[document.start_page + kRecMagic] ^= 1;
  const Output output = Dump(document.bytes);
  EXPECT_FALSE(output.sound);
  const std::string offset = "offset " + std::to_string(document.start_page) + ": record magic";
  EXPECT_NE(output.err.find(offset), std::string::npos) << output.err;
  EXPECT_NE(output.out.find("IMFR_DOCINFO"), std::string::npos);
  EXPECT_EQ(output.out.find("IMFR_STARTPAGE"), std::string::npos) << output.out;
}

// One page with a 2 x 2 bitmap band of blue-green-red rows and a clip that
// is never ended (or, with `close_clip`, ended).
Bytes WriteBandDocument(bool close_clip) {
  Bytes out;
  JournalWriter writer;
  InitWriter(&writer, kCHeapAllocator, kCHeapAllocator);
  const OutputSink sink = VectorSink(&out);
  const Bytes devmode = Devmode();
  ytag::Block* docinfo = ytag::CreateBlock(kCHeapAllocator, BLOCK_DOCINFO, 0);
  EXPECT_TRUE(ytag::AddElement(docinfo, kDocInfoDevmode, YTAG_UINT, 2, devmode.data(),
                               static_cast<uint32_t>(devmode.size())));
  EXPECT_TRUE(BeginJournal(&writer, sink, nullptr, 1, docinfo));
  EXPECT_TRUE(StartPage(&writer));
  DrawOperation clip;
  clip.op = IMFOP_RECT;
  clip.flags = kDrawFlagClip;
  const Point corners[2] = {{0, 0}, {100, 100}};
  clip.points = corners;
  clip.point_count = 2;
  EXPECT_TRUE(WriteDrawOp(&writer, clip));
  // The header is zero-filled, so every field left unset reads as 0; this is why the dump shows
  // "palette 0, rop 0x00".
  Bytes header(kBandHeaderSize, 0);
  uint8_t* h = header.data();
  bytes::Store16(h + kBandSize, kBandHeaderSize);
  bytes::Store16(h + kBandKind, kBandHeaderKind);
  bytes::Store32(h + kBandFlags, kBandAttached | kBandBgr);
  for (uint32_t field : {kBandDestLeft, kBandDestTop}) bytes::Store32(h + field, 10);
  for (uint32_t field : {kBandDestWidth, kBandDestHeight, kBandSourceWidth, kBandSourceRows}) {
    bytes::Store32(h + field, 2);
  }
  bytes::Store32(h + kBandRegionBytes, 6);
  // Two rows of 8 bytes make 16: each row has 2 pixels of 3 bytes, which is 6 bytes padded to a
  // row size of 8.
  bytes::Store32(h + kBandDataBytes, 16);
  bytes::Store32(h + kBandBitmap + kBitmapWidth, 2);
  bytes::Store32(h + kBandBitmap + kBitmapHeight, 2);
  bytes::Store32(h + kBandBitmap + kBitmapRowBytes, 8);
  bytes::Store16(h + kBandBitmap + kBitmapPlanes, 1);
  bytes::Store16(h + kBandBitmap + kBitmapBitsPerPixel, 24);
  // The palette offset and the further offset both point to the end of the header.
  bytes::Store16(h + kBandPaletteOffset, kBandHeaderSize);
  bytes::Store16(h + kBandFurtherOffset, kBandHeaderSize);
  // Rows of blue, green, red bytes: red and blue, then white and black.
  const Bytes rows = {0, 0, 255, 255, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0};
  SetAttachedData(&writer, rows.data(), static_cast<uint32_t>(rows.size()));
  DrawOperation band;
  band.op = IMFOP_BITMAP;
  band.fore = 0;
  band.back = 0;
  // The corners (10,10) and (11,11) span 2 x 2 pixels, matching "to (10, 10) 2 x 2" in the
  // expected output.
  const Point destination[2] = {{10, 10}, {11, 11}};
  band.points = destination;
  band.point_count = 2;
  band.extra = header.data();
  band.extra_size = kBandHeaderSize;
  EXPECT_TRUE(WriteDrawOp(&writer, band));
  // Without this IMFR_ENDCLIP the clip written above stays in force to the end of the page, which
  // is the fault ReportsDrawingFaultsAtTheirOffset expects.
  if (close_clip) {
    EXPECT_TRUE(WriteRecord(&writer, IMFR_ENDCLIP, 0, 0, nullptr, nullptr));
  }
  EXPECT_TRUE(EndPage(&writer, nullptr, 0));
  EXPECT_TRUE(EndDocument(&writer));
  ReleaseWriter(&writer);
  return out;
}

TEST(JournalDump, DecodesBandsAndWritesTheirImages) {
  const Bytes journal = WriteBandDocument(true);
  const std::string folder = std::filesystem::temp_directory_path().string();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  imfdump::DumpOptions options;
  options.band_directory = folder;
  ASSERT_TRUE(imfdump::DumpJournal(journal.data(), journal.size(), out, err, options))
      << ReadBack(err);
  const std::string text = ReadBack(out);
  for (const char* expected :
       {"band: 2 x 2 pixels of 24 bpp (rows of 8 bytes, blue-green-red), palette 0, rop 0x00, "
        "to (10, 10) 2 x 2\n",
        "rows: 16 bytes attached, uncompressed\n", "1 bitmap bands, clips nested at most 1 deep"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  const size_t image_line = text.find("image: ");
  ASSERT_NE(image_line, std::string::npos);
  // The path runs from just after "image: " (7 characters) to the end of that line.
  const std::string path = text.substr(image_line + 7, text.find('\n', image_line) - image_line - 7);
  std::ifstream image(path, std::ios::binary);
  const Bytes bmp((std::istreambuf_iterator<char>(image)), std::istreambuf_iterator<char>());
  image.close();
  std::filesystem::remove(path);
  // 54 bytes of BMP headers plus 2 rows of 8 bytes gives 70, so the rows keep their 2-byte
  // padding.
  ASSERT_EQ(bmp.size(), 54u + 2 * 8);
  EXPECT_EQ(bmp[0], 'B');
  // Offset 22 holds the BMP height; a negative height means the rows are stored top row first.
  EXPECT_EQ(bytes::Load32(&bmp[22]), uint32_t(-2)) << "top row first";
  // Stored blue, green, red: the top row red then blue, the bottom white then black.
  EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.end()),
            (Bytes{0, 0, 255, 255, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0}));
}

TEST(JournalDump, ReportsDrawingFaultsAtTheirOffset) {
  const Output output = Dump(WriteBandDocument(false));
  EXPECT_FALSE(output.sound);
  EXPECT_NE(output.err.find("the page ends with 1 clip in force"), std::string::npos)
      << output.err;
  // The fault is found before the page trailer, so the trailer must not appear in the output.
  EXPECT_EQ(output.out.find("IMFR_PAGETRAILER"), std::string::npos) << "nothing after the fault";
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
    // The buffer has one extra byte and the units start at offset 1, so every unit sits at an odd
    // address. In the empty case the buffer is 1 byte long and 0 units are read.
    Bytes bytes(2 * c.units.size() + 1);  // odd size: units at any address
    for (size_t i = 0; i < c.units.size(); ++i) bytes::Store16(&bytes[1 + 2 * i], c.units[i]);
    EXPECT_EQ(imfdump::Utf16ToUtf8(bytes.data() + 1, static_cast<uint32_t>(c.units.size())),
              c.utf8);
  }
}

}  // namespace
