// Records, the walk through them and the trailer search.
#include "journal_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "journal_builder.h"

namespace {

using namespace journal_test;

// ---------------------------------------------------------------------------
// Records

TEST(JournalRecord, LocatesParametersAndAttachedData) {
  const TwoPages j = BuildTwoPages();
  const Exact journal(j.bytes);
  const uint8_t* base = journal.view().data;

  Record bitmap;
  Error error;
  // The bitmap record follows the rect record and comes just before the endclip record, so its
  // prev_size and size are the distances to those two records.
  ASSERT_TRUE(ReadRecordAt(journal.view(), j.bitmap, &bitmap, &error)) << Describe(error);
  EXPECT_EQ(bitmap.type, IMFR_DRAWDATA);
  EXPECT_EQ(bitmap.prev_size, j.bitmap - j.rect);
  EXPECT_EQ(bitmap.size, j.endclip - j.bitmap);
  EXPECT_EQ(bitmap.param_count, 3u);
  // 48 is the 32-byte record header plus a table of four 4-byte offsets.
  EXPECT_EQ(bitmap.params[0], base + j.bitmap + 48);  // right behind the 4-entry offset table
  EXPECT_EQ(bitmap.param_sizes[0], kDrawHeaderSize);
  EXPECT_EQ(bitmap.params[1], bitmap.params[0] + kDrawHeaderSize);
  EXPECT_EQ(bitmap.param_sizes[1], 16u);
  EXPECT_EQ(bitmap.param_sizes[2], kBitmapHeader.size());
  // The attached data is the record's tail: it ends exactly where the next record, endclip,
  // begins.
  EXPECT_EQ(bitmap.attached_size, kBandRows.size());
  EXPECT_EQ(bitmap.attached, base + j.endclip - kBandRows.size());
  EXPECT_EQ(0, std::memcmp(bitmap.attached, kBandRows.data(), kBandRows.size()));

  // An IMFOP_RECT has no extra data: parameter 2 is absent.
  Record rect;
  ASSERT_TRUE(ReadRecordAt(journal.view(), j.rect, &rect, &error));
  // An absent parameter has a null pointer and a size of 0, not a pointer to empty bytes.
  EXPECT_EQ(rect.params[2], nullptr);
  EXPECT_EQ(rect.param_sizes[2], 0u);
  EXPECT_EQ(rect.attached, nullptr);

  Record endclip;
  ASSERT_TRUE(ReadRecordAt(journal.view(), j.endclip, &endclip, &error));
  // A record with no parameters is only its header.
  EXPECT_EQ(endclip.size, kRecordHeaderSize);
  EXPECT_EQ(endclip.param_count, 0u);
  EXPECT_EQ(endclip.params[0], nullptr);
}

TEST(JournalRecord, HeaderIsCheckedFromItsOwn32Bytes) {
  const TwoPages j = BuildTwoPages();
  // Only the header of the glyph run record, as a stream reader has it
  // before reading the rest.
  std::unique_ptr<uint8_t[]> header(new uint8_t[kRecordHeaderSize]);
  // The heap buffer holds exactly the header, so nothing past those 32 bytes is readable.
  std::memcpy(header.get(), &j.bytes[j.glyphrun], kRecordHeaderSize);

  RecordHeader fields;
  Error error;
  // ParseHeader reads the header fields, including the declared size of the whole record, from
  // these bytes alone.
  ASSERT_TRUE(ParseHeader(header.get(), j.glyphrun, &fields, &error)) << Describe(error);
  EXPECT_EQ(fields.type, IMFR_DRAW);
  EXPECT_EQ(fields.size, j.end2 - j.glyphrun);
  EXPECT_EQ(fields.param_count, 3u);
  EXPECT_EQ(fields.prev_size, j.glyphrun - j.start2);

  Record record;
  // ParseRecord, given only the header bytes, fails because the declared size runs past the 32
  // bytes it has. The error is placed at the record's offset.
  EXPECT_FALSE(ParseRecord(header.get(), kRecordHeaderSize, j.glyphrun, &record, &error));
  EXPECT_EQ(error.fault, Fault::kRecordPastEnd);
  EXPECT_EQ(error.offset, j.glyphrun);
}

// ---------------------------------------------------------------------------
// Walking

TEST(JournalWalk, BackwardsVisitsEveryRecordForwardsDid) {
  const TwoPages j = BuildTwoPages();
  const Exact journal(j.bytes);

  std::vector<uint64_t> forward;
  ForwardWalker walker(journal.view());
  Record record;
  while (walker.Next(&record)) forward.push_back(record.offset);
  // Next returning false means either the end of the journal or an error, and failed() tells the
  // two apart.
  ASSERT_FALSE(walker.failed()) << Describe(walker.error());
  ASSERT_EQ(forward.back(), j.jobend);

  // After the last Next call, record still holds the final record (job end), and the backward walk
  // starts from it.
  std::vector<uint64_t> backward = {record.offset};
  Error error;
  Record previous;
  while (PreviousRecord(journal.view(), record, &previous, &error)) {
    backward.insert(backward.begin(), previous.offset);
    record = previous;
  }
  EXPECT_EQ(error.fault, Fault::kNone) << Describe(error);
  EXPECT_EQ(backward, forward);
}

TEST(JournalWalk, PreviousRecordRejectsLinksThatLeadNowhere) {
  struct Case {
    const char* name;
    // The member pointer picks which record of the built journal gets a corrupted link.
    uint32_t TwoPages::*record;
    uint32_t (*prev_size)(const TwoPages&);  // written into that record's cjPrevRecord
    const char* says;
  };
  // 0xFFFFFFF0 from the first page start reaches before the stream's start. A zero in any record
  // after the first leads nowhere. 7 lands inside a record. Giving glyph the distance back to
  // start1 skips records, so the record found is 32 bytes long, which does not match that
  // distance. The first record's link must be 0.
  const Case cases[] = {
      {"back past the signature", &TwoPages::start1, [](const TwoPages&) { return 0xFFFFFFF0u; },
       "does not lead back"},
      {"zero in a later record", &TwoPages::start2, [](const TwoPages&) { return 0u; },
       "does not lead back"},
      {"into the middle of a record", &TwoPages::start2, [](const TwoPages&) { return 7u; },
       "where no valid record starts"},
      {"to a record of another size", &TwoPages::glyph,
       [](const TwoPages& j) { return j.glyph - j.start1; }, "leads to a record of 32 bytes"},
      {"first record not 0", &TwoPages::job, [](const TwoPages&) { return 32u; }, "first record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoPages j = BuildTwoPages();
    const uint32_t at = j.*c.record;
    // kRecPrevSize is the offset of cjPrevRecord within the record header.
    Set32(j.bytes, at + kRecPrevSize, c.prev_size(j));
    const Exact journal(j.bytes);
    Record current, previous;
    Error error;
    ASSERT_TRUE(ReadRecordAt(journal.view(), at, &current, &error));
    EXPECT_FALSE(PreviousRecord(journal.view(), current, &previous, &error));
    // All of these faults are reported as kBadPrevSize at the record whose link is wrong, not at
    // the target of the link.
    EXPECT_EQ(error.fault, Fault::kBadPrevSize);
    EXPECT_EQ(error.offset, at);
    EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
  }
}

// ---------------------------------------------------------------------------
// Document trailer

TEST(DocTrailerSearch, FindsAndDecodesTheTrailer) {
  const TwoPages j = BuildTwoPages();
  const Exact journal(j.bytes);
  DocTrailer trailer;
  Record record;
  Error error;
  ASSERT_TRUE(ReadDocTrailer(journal.view(), &trailer, &record, &error)) << Describe(error);
  EXPECT_EQ(record.offset, j.doctrailer);
  EXPECT_EQ(trailer.page_count, 2u);
  EXPECT_FALSE(trailer.no_color);
  // The page table holds a start and an end offset for each page, in page order.
  EXPECT_EQ(trailer.page_table, (std::vector<uint32_t>{j.start1, j.end1, j.start2, j.end2}));
  // There is one entry per record type index. Where a type occurs more than once, the expected
  // entry is the later record, as start2 and end2 show. Types the journal lacks expect 0.
  const uint32_t expected_types[kTypeOffsetEntries] = {
      j.job,      j.docinfo, j.start2,  j.end2,  j.enddoc, j.devmode,  j.font, j.glyph,
      j.glyphrun, j.bitmap,  j.endclip, j.brush, 0,        j.trailer2, 0,      0};
  for (uint32_t t = 0; t < kTypeOffsetEntries; ++t) {
    EXPECT_EQ(trailer.type_offsets[t], expected_types[t]) << "type " << t;
  }
}

// The trailer is looked for among the three records before the end marker
// and no further.
TEST(DocTrailerSearch, LooksBackThreeRecords) {
  // With 0 to 3 padding records, the cases span the search limit on both sides.
  for (int records_between = 0; records_between <= 3; ++records_between) {
    SCOPED_TRACE(records_between);
    JournalBuilder b;
    b.JobStart();
    b.DocInfo();
    b.StartPage();
    b.EndPage();
    b.PageTrailer(true);
    b.EndDoc();
    const uint32_t at = b.DocTrailer();
    // Bare IMFR_ENDCLIP records, with value 0 and no parameters, serve as padding between the
    // trailer and the job end.
    for (int i = 0; i < records_between; ++i) b.Add(IMFR_ENDCLIP, 0);
    b.JobEnd();
    const Exact journal(b.bytes());
    Record trailer;
    Error error;
    const bool found = FindDocTrailer(journal.view(), &trailer, &error);
    EXPECT_EQ(found, records_between < kTrailerSearchDepth);
    if (found) {
      EXPECT_EQ(trailer.offset, at);
    }
  }
}

TEST(DocTrailerSearch, ReportsWhyThereIsNone) {
  struct Case {
    const char* name;
    std::function<Bytes()> build;
    const char* says;
  };
  // Cutting 5 bytes means the last record no longer ends at the stream's end. Cutting at the
  // trailer leaves IMFR_ENDDOC as the last record. A link of 40 on the job end breaks the walk
  // back. Six bytes are fewer than one 32-byte header.
  const Case cases[] = {
      {"no pages", [] { return ZeroPages(); }, "no IMFR_DOCTRAILER among"},
      {"truncated tail",
       [] {
         Bytes bytes = BuildTwoPages().bytes;
         bytes.resize(bytes.size() - 5);
         return bytes;
       },
       "not the end-of-stream"},
      {"last record is not the end marker",
       [] {
         const TwoPages j = BuildTwoPages();
         return Bytes(j.bytes.begin(), j.bytes.begin() + j.doctrailer);
       },
       "IMFR_ENDDOC"},
      {"broken link on the way back",
       [] {
         TwoPages j = BuildTwoPages();
         Set32(j.bytes, j.jobend + kRecPrevSize, 40);
         return j.bytes;
       },
       "cjPrevRecord 40"},
      {"shorter than one record", [] { return Bytes{'Y', 'I', 'M', 'F', 0xCD, 0x9A}; },
       "no record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Exact journal(c.build());
    Record trailer;
    Error error;
    EXPECT_FALSE(FindDocTrailer(journal.view(), &trailer, &error));
    // Every reason is reported as kNoTrailer, and only the message tells the reasons apart.
    EXPECT_EQ(error.fault, Fault::kNoTrailer);
    EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
  }
}


}  // namespace
