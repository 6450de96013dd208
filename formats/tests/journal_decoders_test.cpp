// The block and IMFDRAW decoders of single records.
#include "journal_decoders.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "journal_builder.h"

namespace {

using namespace journal_test;

// Each case builds one IMFR_DOCTRAILER record with one BLOCK_DOCTRAILER block and expects
// DecodeDocTrailer to refuse it with the case's fault, at the record's offset, and with a message
// that contains the case's text. Tag 1 holds the page count, tag 2 the type offset table and tag 3
// the page table.
TEST(DocTrailerDecode, ChecksTableSizesAndPageCount) {
  struct Case {
    const char* name;
    uint32_t value;  // the record's page count
    std::vector<Element> elements;
    Fault fault;
    const char* says;
  };
  // A well-formed type offset table of 16 zero entries, which is 64 bytes, so each case below that
  // uses it fails on some other tag.
  const std::vector<uint32_t> types(16, 0);
  // Worked sizes: 15 entries of 4 bytes give the 60 bytes named in the first case. The page table
  // holds two words per page, so 2 pages need 16 bytes against the 8 given. Tag 1 must equal the
  // record value. A count of 0 fails before any page table is looked at. A 2-byte unit on tag 3
  // fails as kBadBlock rather than kBadTrailer, so block-level checks come first.
  const Case cases[] = {
      {"type table of 15 entries",
       1,
       {{1, YTAG_UINT, 4, Word(1)},
        {2, YTAG_UINT, 4, Words(std::vector<uint32_t>(15, 0))},
        {3, YTAG_UINT, 4, Words({4, 8})},
        {4, YTAG_INT, 4, Word(1)}},
       Fault::kBadTrailer,
       "type offset table (tag 2) is 60 bytes"},
      {"page table for the wrong number of pages",
       2,
       {{1, YTAG_UINT, 4, Word(2)},
        {2, YTAG_UINT, 4, Words(types)},
        {3, YTAG_UINT, 4, Words({4, 8})},
        {4, YTAG_INT, 4, Word(1)}},
       Fault::kBadTrailer,
       "page table (tag 3) is 8 bytes, expected 16"},
      {"page count not the record value",
       3,
       {{1, YTAG_UINT, 4, Word(1)},
        {2, YTAG_UINT, 4, Words(types)},
        {3, YTAG_UINT, 4, Words({4, 8})},
        {4, YTAG_INT, 4, Word(1)}},
       Fault::kBadTrailer,
       "record value is 3"},
      {"no pages",
       0,
       {{1, YTAG_UINT, 4, Word(0)}, {2, YTAG_UINT, 4, Words(types)}, {4, YTAG_INT, 4, Word(1)}},
       Fault::kBadTrailer,
       "counts no pages"},
      {"page table of 2-byte units",
       1,
       {{1, YTAG_UINT, 4, Word(1)},
        {2, YTAG_UINT, 4, Words(types)},
        {3, YTAG_UINT, 2, Words({4, 8})},
        {4, YTAG_INT, 4, Word(1)}},
       Fault::kBadBlock,
       "tag 3 is unsigned with unit 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalBuilder b;
    const uint32_t at = b.Add(IMFR_DOCTRAILER, c.value, {Block(BLOCK_DOCTRAILER, c.elements)});
    const Exact journal(b.bytes());
    Record record;
    Error error;
    // The record itself must read cleanly, so any failure after this point comes from the decoder.
    ASSERT_TRUE(ReadRecordAt(journal.view(), at, &record, &error)) << Describe(error);
    DocTrailer trailer;
    EXPECT_FALSE(DecodeDocTrailer(record, &trailer, &error));
    EXPECT_EQ(error.fault, c.fault);
    // The error points at the record's offset, not at the block or the tag inside it.
    EXPECT_EQ(error.offset, at);
    EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
  }
}

// ---------------------------------------------------------------------------
// Decoding single records

std::u16string Text(const TextView& text) {
  // Each unit goes through bytes::Load16 at data + 2 * i instead of being read as a char16_t,
  // because the texts may sit at odd addresses.
  std::u16string out;
  for (uint32_t i = 0; i < text.units; ++i) out += char16_t(bytes::Load16(text.data + 2 * i));
  return out;
}

TEST(RecordDecode, DocInfoTextsAndDevmode) {
  // The names cover ASCII, non-ASCII and an empty name; has_name is expected to be true even for
  // the empty one.
  for (const std::u16string name : {u"report.txt", u"\u62a5\u544a", u""}) {
    JournalBuilder b;
    b.JobStart();
    // An odd-sized record before it puts the texts at odd addresses.
    b.Add(IMFR_ENDCLIP, 0, {}, Bytes(3, 0));
    // The record's offset is kept because the stream also holds the job start and the padding
    // record.
    const uint32_t at = b.DocInfo(name);
    const Exact journal(b.bytes());
    Record record;
    DocInfo info;
    Error error;
    ASSERT_TRUE(ReadRecordAt(journal.view(), at, &record, &error));
    ASSERT_TRUE(DecodeDocInfo(record, &info, &error)) << Describe(error);
    EXPECT_TRUE(info.has_name);
    EXPECT_EQ(Text(info.name), name);
    EXPECT_EQ(Text(info.address), u"\\\\srv\\q");
    // The devmode is 236 bytes, and its 16-bit value at byte 68 is read with Load16, which works
    // at any alignment.
    ASSERT_EQ(info.devmode.size, 236u);
    EXPECT_EQ(bytes::Load16(info.devmode.data + 68), 220);
    // The devmode points into the record's own bytes, strictly after the record's start and ending
    // no later than its end.
    EXPECT_GT(info.devmode.data, record.bytes);
    EXPECT_LE(info.devmode.data + info.devmode.size, record.bytes + record.size);
  }
}

TEST(RecordDecode, DrawHeaderAndPoints) {
  const TwoPages j = BuildTwoPages();
  const Exact journal(j.bytes);
  Record record;
  DrawRecord draw;
  Error error;
  ASSERT_TRUE(ReadRecordAt(journal.view(), j.glyphrun, &record, &error));
  ASSERT_TRUE(DecodeDraw(record, &draw, &error)) << Describe(error);
  EXPECT_EQ(draw.op, IMFOP_GLYPHRUN);
  // NO_COLOR marks an absent back colour, and the point coordinates are signed, as the y of -9
  // shows.
  EXPECT_EQ(draw.fore_color, 0x808080u);
  EXPECT_EQ(draw.back_color, NO_COLOR);
  EXPECT_EQ(draw.flags, 0x0D00u);
  ASSERT_EQ(draw.point_count, 2u);
  EXPECT_EQ(PointAt(draw, 0).x, 0);
  EXPECT_EQ(PointAt(draw, 0).y, -9);
  EXPECT_EQ(PointAt(draw, 1).x, 20);
  // The data that follows the points is the run list, compared byte for byte.
  EXPECT_EQ(draw.data_size, kRunList.size());
  EXPECT_EQ(0, std::memcmp(draw.data, kRunList.data(), kRunList.size()));

  // The end record of page 1 is not a draw record, so DecodeDraw refuses it with kBadRecordFields.
  ASSERT_TRUE(ReadRecordAt(journal.view(), j.end1, &record, &error));
  EXPECT_FALSE(DecodeDraw(record, &draw, &error));
  EXPECT_EQ(error.fault, Fault::kBadRecordFields);
}

TEST(RecordDecode, DrawRejectsHeadersThatDoNotFitTheirRecord) {
  struct Case {
    const char* name;
    std::vector<Bytes> params;
    const char* says;
  };
  const Bytes points = Words({1, 2, 3, 4});
  // The header is ten 32-bit words (40 bytes): the op, seven zero words, the point count and the
  // data size.
  auto header = [](uint32_t op, uint32_t count, uint32_t data) {
    return Words({op, 0, 0, 0, 0, 0, 0, 0, count, data});
  };
  // The first case gives two parameters instead of three. A 36-byte header is too short.
  // 0x20000000 points at 8 bytes each (two 32-bit coordinates) need 4294967296 bytes, which does
  // not fit in 32 bits. IMFOP_RECT needs two points, and IMFOP_SEGMENTS needs an even number of
  // points.
  const Case cases[] = {
      {"two parameters", {header(IMFOP_RECT, 2, 0), points}, "2 parameters"},
      {"short header", {Bytes(36, 0), points, {}}, "IMFDRAW is 36 bytes"},
      {"point count overflowing 32 bits",
       {header(IMFOP_POLYLINE, 0x20000000, 0), points, {}},
       "needs 4294967296 bytes"},
      {"rectangle with one point",
       {header(IMFOP_RECT, 1, 0), Words({1, 2}), {}},
       "IMFOP_RECT with 1 points"},
      {"odd number of segment ends",
       {header(IMFOP_SEGMENTS, 3, 0), Words({1, 2, 3, 4, 5, 6}), {}},
       "IMFOP_SEGMENTS with 3 points"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalBuilder b;
    const uint32_t at = b.Add(IMFR_DRAW, 0, c.params);
    const Exact journal(b.bytes());
    Record record;
    DrawRecord draw;
    Error error;
    ASSERT_TRUE(ReadRecordAt(journal.view(), at, &record, &error)) << Describe(error);
    EXPECT_FALSE(DecodeDraw(record, &draw, &error));
    // All of these cases pass the record-level read and are caught only by the draw decoder, as
    // kBadDraw.
    EXPECT_EQ(error.fault, Fault::kBadDraw);
    EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
  }
}


}  // namespace
