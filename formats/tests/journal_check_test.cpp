// Whole-journal checks: sound journals, and faults found at their record.
#include "journal_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "journal_builder.h"

namespace {

using namespace journal_test;

// ---------------------------------------------------------------------------
// Sound journals

TEST(JournalScan, AcceptsDocumentWithoutPages) {
  // Exact holds the bytes in an allocation of exactly their size, so any read past the end is
  // caught.
  const Exact journal(ZeroPages());
  const ScanResult scan = CheckJournal(journal.view());
  ASSERT_TRUE(scan.ok()) << Describe(scan.error);
  EXPECT_TRUE(scan.complete);
  // A document without pages carries no trailer; the "trailer without pages" case below reports
  // one as a fault.
  EXPECT_FALSE(scan.has_trailer);
  EXPECT_TRUE(scan.pages.empty());
  EXPECT_EQ(Types(scan), (std::vector<uint32_t>{IMFR_JOB, IMFR_DOCINFO, IMFR_ENDDOC, IMFR_JOB}));
  EXPECT_EQ(scan.records[3].value, kJobEndValue);
  // IMFR_ENDDOC has no parameters, so its size is the bare 32-byte header.
  EXPECT_EQ(scan.records[2].size, 32u);
}

TEST(JournalScan, AcceptsTwoPageDocument) {
  const TwoPages j = BuildTwoPages();
  const Exact journal(j.bytes);
  const ScanResult scan = CheckJournal(journal.view());
  ASSERT_TRUE(scan.ok()) << Describe(scan.error);
  EXPECT_TRUE(scan.complete);
  EXPECT_TRUE(scan.has_trailer);
  EXPECT_EQ(scan.trailer_offset, j.doctrailer);
  EXPECT_TRUE(scan.trailer.has_type_table);
  EXPECT_TRUE(scan.trailer.has_page_table);
  ASSERT_EQ(scan.pages.size(), 2u);
  EXPECT_EQ(scan.pages[0].start, j.start1);
  EXPECT_EQ(scan.pages[0].end, j.end1);
  EXPECT_EQ(scan.pages[1].start, j.start2);
  EXPECT_EQ(scan.pages[1].end, j.end2);
  // The rectangle is also an IMFR_DRAW record, but the glyph run comes later. The band is
  // IMFR_DRAWDATA and is counted under its own type.
  EXPECT_EQ(scan.latest[IMFR_DRAW], j.glyphrun);
  // Both IMFR_JOB records are of one type, so the latest one is the end marker.
  EXPECT_EQ(scan.latest[IMFR_JOB], j.jobend);

  // The 19 records are job start, document info, the eleven records of page one up to its trailer,
  // the devmode change, the four records of page two up to its trailer, and then IMFR_ENDDOC, the
  // document trailer and the end marker.
  ASSERT_EQ(scan.records.size(), 19u);
  // The records must tile the journal. Each one starts where the one before it ended, starting
  // just past the signature and ending exactly at the last byte.
  uint64_t next = kSignatureSize;
  for (const RecordSummary& r : scan.records) {
    EXPECT_EQ(r.offset, next);
    next += r.size;
  }
  EXPECT_EQ(next, j.bytes.size());
  // Index 7 follows job, document info, page start, font, glyph, brush and rectangle.
  EXPECT_EQ(scan.records[7].type, IMFR_DRAWDATA);
  EXPECT_EQ(scan.records[7].offset, j.bitmap);
  // The builder counts each page twice, once at its start and once at its end, so four page
  // entries divide down to 2 pages.
  EXPECT_EQ(scan.records[17].value, 2u);  // the trailer's page count
}

// Journals that stop early or have no trailer are still read record by
// record; only the end marker makes them complete.
TEST(JournalScan, AcceptsJournalsWithoutTrailer) {
  struct Case {
    const char* name;
    std::function<Bytes()> build;
    bool complete;
    size_t records;
  };
  const Case cases[] = {
      {"signature only (aborted before the first page)",
       [] {
         return Bytes{'Y', 'I', 'M', 'F'};
       },
       false, 0},
      {"aborted after a page",
       [] {
         const TwoPages j = BuildTwoPages();
         // Cutting at the devmode change keeps records 0 to 10, which is page one through its
         // trailer. There is no end marker, so the journal is not complete.
         return Bytes(j.bytes.begin(), j.bytes.begin() + j.devmode);
       },
       false, 11},
      {"aborted inside a page",
       [] {
         const TwoPages j = BuildTwoPages();
         // Cutting at the clip end keeps 8 records and stops inside page one.
         return Bytes(j.bytes.begin(), j.bytes.begin() + j.endclip);
       },
       false, 8},
      {"pages whose trailer was left out",
       [] {
         JournalBuilder b;
         // Nine records with an end marker but no document trailer. The journal is complete, yet
         // it has no trailer.
         b.JobStart(kJobStartValueSelected);
         b.DocInfo();
         b.StartPage();
         b.EndPage();
         b.PageTrailer(true);
         b.DevmodeChange();
         b.DevmodeChange();
         b.EndDoc();
         b.JobEnd();
         return b.bytes();
       },
       true, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Exact journal(c.build());
    const ScanResult scan = CheckJournal(journal.view());
    EXPECT_TRUE(scan.ok()) << Describe(scan.error);
    EXPECT_EQ(scan.complete, c.complete);
    EXPECT_FALSE(scan.has_trailer);
    EXPECT_EQ(scan.records.size(), c.records);
    Record trailer;
    Error why;
    // Without a trailer record, looking for one must fail with kNoTrailer, whether or not the
    // journal is complete.
    EXPECT_FALSE(FindDocTrailer(journal.view(), &trailer, &why));
    EXPECT_EQ(why.fault, Fault::kNoTrailer);
  }
}

// The writer leaves the page table out of the trailer when it could not
// keep one for every page; players then read the journal from the front.
TEST(JournalScan, AcceptsTrailerWithoutPageTable) {
  // With page_table false, the builder gives the page-table element empty data, and Block leaves
  // out elements without data.
  const TwoPages j = BuildTwoPages([](Tables& t) { t.page_table = false; });
  const Exact journal(j.bytes);
  const ScanResult scan = CheckJournal(journal.view());
  ASSERT_TRUE(scan.ok()) << Describe(scan.error);
  EXPECT_TRUE(scan.complete);
  EXPECT_TRUE(scan.has_trailer);
  EXPECT_EQ(scan.trailer.page_count, 2u);
  EXPECT_TRUE(scan.trailer.has_type_table);
  EXPECT_FALSE(scan.trailer.has_page_table);

  DocTrailer trailer;
  Error error;
  ASSERT_TRUE(ReadDocTrailer(journal.view(), &trailer, nullptr, &error)) << Describe(error);
  EXPECT_FALSE(trailer.has_page_table);
  // A trailer without a page table leaves `page_table` empty.
  EXPECT_TRUE(trailer.page_table.empty());
}


// ---------------------------------------------------------------------------
// Faults in a whole journal: each is found at the right record, with a
// message that says what is wrong, without reading outside the data.

struct Malformed {
  const char* name;
  // Damages the journal; returns the offset the fault must be reported at.
  std::function<uint64_t(TwoPages&)> damage;
  Fault fault;
  const char* says;
};

// Runs the whole scan and checks the fault, its offset and a piece of its message.
void ExpectFault(const Bytes& bytes, uint64_t offset, Fault fault, const char* says) {
  const Exact journal(bytes);
  const ScanResult scan = CheckJournal(journal.view());
  EXPECT_EQ(scan.error.fault, fault) << Describe(scan.error);
  EXPECT_EQ(scan.error.offset, offset) << Describe(scan.error);
  EXPECT_NE(scan.error.message.find(says), std::string::npos) << scan.error.message;
  // Everything before the fault was accepted, and nothing after it.
  uint64_t next = kSignatureSize;
  for (const RecordSummary& r : scan.records) {
    EXPECT_EQ(r.offset, next);
    next += r.size;
  }
  // The records accepted must end at or before the faulty record. A fault at offset 0 (the
  // signature) allows no record at all, so `next` stays at kSignatureSize.
  EXPECT_LE(next, offset == 0 ? kSignatureSize : offset);
}

TEST(JournalScan, ReportsMalformedRecords) {
  const Malformed cases[] = {
      {"bad signature",
       [](TwoPages& j) {
         // Changes the last of the four signature bytes.
         j.bytes[3] = 'X';
         return uint64_t{0};
       },
       Fault::kBadSignature, "YIMF"},
      {"bad magic",
       [](TwoPages& j) {
         Set32(j.bytes, j.rect + kRecMagic, 0xDCA99ACC);
         return uint64_t{j.rect};
       },
       Fault::kBadMagic, "0xDCA99ACC"},
      {"reserved field set",
       [](TwoPages& j) {
         Set32(j.bytes, j.end1 + kRecReserved, 1);
         return uint64_t{j.end1};
       },
       Fault::kBadReserved, "reserved"},
      {"cParams 4",
       [](TwoPages& j) {
         Set32(j.bytes, j.rect + kRecParamCount, 4);
         return uint64_t{j.rect};
       },
       Fault::kBadParamCount, "cParams is 4"},
      {"cjRecord smaller than the header",
       [](TwoPages& j) {
         // 16 bytes is less than the 32-byte record header.
         Set32(j.bytes, j.end1 + kRecSize, 16);
         return uint64_t{j.end1};
       },
       Fault::kBadRecordSize, "cjRecord 16"},
      {"cjRecord smaller than the offset table",
       [](TwoPages& j) {
         // The rectangle has 3 parameters, so its header and 4-entry offset table end at 36 + 4 *
         // 3 = 48. A size of 40 cuts into that table.
         Set32(j.bytes, j.rect + kRecSize, 40);
         return uint64_t{j.rect};
       },
       Fault::kBadRecordSize, "offset table"},
      {"record without parameters longer than its header",
       [](TwoPages& j) {
         // The clip end has no parameters, so its size must be exactly the 32-byte header.
         Set32(j.bytes, j.endclip + kRecSize, 36);
         return uint64_t{j.endclip};
       },
       Fault::kBadRecordSize, "without parameters"},
      {"cjRecord past the end",
       [](TwoPages& j) {
         // The end marker that follows is 32 bytes long, so 33 more reaches one byte past the end
         // of the journal.
         Set32(j.bytes, j.doctrailer + kRecSize, Get32(j.bytes, j.doctrailer + kRecSize) + 33);
         return uint64_t{j.doctrailer};
       },
       Fault::kRecordPastEnd, "past the end"},
      {"cjRecord that would wrap the offset",
       [](TwoPages& j) {
         // Adding this size to the record's offset would overflow 32 bits.
         Set32(j.bytes, j.rect + kRecSize, 0xFFFFFFF0u);
         return uint64_t{j.rect};
       },
       Fault::kRecordPastEnd, "past the end"},
      {"cjAttached larger than the record",
       [](TwoPages& j) {
         Set32(j.bytes, j.bitmap + kRecAttached, 0xFFFFFFFFu);
         return uint64_t{j.bitmap};
       },
       Fault::kBadAttachedSize, "cjAttached 4294967295"},
      {"cjAttached reaching into the offset table",
       [](TwoPages& j) {
         // This leaves 40 bytes before the attached data, but the offset table runs to 48.
         Set32(j.bytes, j.bitmap + kRecAttached, Get32(j.bytes, j.bitmap + kRecSize) - 40);
         return uint64_t{j.bitmap};
       },
       Fault::kBadAttachedSize, "does not fit"},
      {"offset table entries out of order",
       [](TwoPages& j) {
         // The table starts at +32. The entry at +36 is the points offset and the entry at +40 is
         // the run data's offset, which is moved here to 4 bytes below the points.
         const uint32_t points = Get32(j.bytes, j.glyphrun + 36);
         Set32(j.bytes, j.glyphrun + 40, points - 4);
         return uint64_t{j.glyphrun};
       },
       Fault::kBadOffsetTable, "below the entry before it"},
      {"offset table entry past the end",
       [](TwoPages& j) {
         // The entry at +44 is the end of the parameters, so one byte beyond it is out of range.
         Set32(j.bytes, j.glyphrun + 40, Get32(j.bytes, j.glyphrun + 44) + 1);
         return uint64_t{j.glyphrun};
       },
       Fault::kBadOffsetTable, "past the end of the parameters"},
      {"offset table entry inside the header",
       [](TwoPages& j) {
         Set32(j.bytes, j.rect + 36, 8);
         return uint64_t{j.rect};
       },
       Fault::kBadOffsetTable, "inside the header"},
      {"gap behind the offset table",
       [](TwoPages& j) {
         // The first parameter should start at 48, right after the 4-entry table, so 56 leaves a
         // gap of 8 bytes.
         Set32(j.bytes, j.rect + 32, 56);
         return uint64_t{j.rect};
       },
       Fault::kBadOffsetTable, "not right after the offset table"},
      {"parameters all absent but taking bytes",
       [](TwoPages& j) {
         // The rectangle's extra data is already absent, so zeroing the header and points entries
         // leaves no parameter present while the end entry still claims bytes.
         Set32(j.bytes, j.rect + 32, 0);
         Set32(j.bytes, j.rect + 36, 0);
         return uint64_t{j.rect};
       },
       Fault::kBadOffsetTable, "no parameter is present"},
      {"end entry not cjRecord - cjAttached",
       [](TwoPages& j) {
         // The end entry must equal cjRecord minus cjAttached; moving it by 12 breaks that.
         Set32(j.bytes, j.bitmap + 44, Get32(j.bytes, j.bitmap + 44) + 12);
         return uint64_t{j.bitmap};
       },
       Fault::kBadEndOffset, "cjRecord - cjAttached"},
      {"broken cjPrevRecord chain",
       [](TwoPages& j) {
         // The value must equal the size of the record before the second page start, and that
         // record is not 33 bytes.
         Set32(j.bytes, j.start2 + kRecPrevSize, 33);
         return uint64_t{j.start2};
       },
       Fault::kBadPrevSize, "cjPrevRecord is 33"},
      {"truncated tail",
       [](TwoPages& j) {
         // The end marker is 32 bytes, so cutting 10 leaves 22 of it.
         j.bytes.resize(j.bytes.size() - 10);
         return uint64_t{j.jobend};
       },
       Fault::kTruncated, "22 bytes left"},
      {"tail cut inside attached data",
       [](TwoPages& j) {
         // Three bytes before the clip end lies inside the band's attached rows, so the band
         // record is the one that runs past the end.
         j.bytes.resize(j.endclip - 3);
         return uint64_t{j.bitmap};
       },
       Fault::kRecordPastEnd, "past the end"},
      {"data after the end marker",
       [](TwoPages& j) {
         const uint64_t end = j.bytes.size();
         // The appended bytes are reported at the old end of the journal.
         j.bytes.insert(j.bytes.end(), {0, 0, 0, 0});
         return end;
       },
       Fault::kTrailingData, "4 bytes follow"},
      {"unknown record type",
       [](TwoPages& j) {
         Set32(j.bytes, j.endclip + kRecType, 14);
         return uint64_t{j.endclip};
       },
       Fault::kUnknownType, "type 14"},
      {"job start value 1",
       [](TwoPages& j) {
         Set32(j.bytes, j.job + kRecValue, 1);
         return uint64_t{j.job};
       },
       Fault::kBadRecordFields, "expected 0 or 2"},
      {"cPoints disagrees with the points",
       [](TwoPages& j) {
         // The drawing header starts at +48, after the header and a 4-entry table. The rectangle
         // has 2 points, not 3.
         Set32(j.bytes, j.rect + 48 + kDrawPointCount, 3);
         return uint64_t{j.rect};
       },
       Fault::kBadDraw, "cPoints 3"},
      {"cjData disagrees with the extra data",
       [](TwoPages& j) {
         // The glyph run carries 24 bytes of run list, not 0.
         Set32(j.bytes, j.glyphrun + 48 + kDrawDataSize, 0);
         return uint64_t{j.glyphrun};
       },
       Fault::kBadDraw, "cjData is 0"},
      {"unknown drawing operation",
       [](TwoPages& j) {
         Set32(j.bytes, j.rect + 48 + kDrawOp, 3);
         return uint64_t{j.rect};
       },
       Fault::kBadDraw, "operation 3"},
      {"devmode change in place of a page trailer",
       [](TwoPages& j) {
         // After a page end only a page trailer may follow.
         Set32(j.bytes, j.trailer1 + kRecType, IMFR_DEVMODE);
         return uint64_t{j.trailer1};
       },
       Fault::kBadOrder, "IMFR_DEVMODE where IMFR_PAGETRAILER"},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy of the two-page document.
    TwoPages j = BuildTwoPages();
    const uint64_t offset = c.damage(j);
    ExpectFault(j.bytes, offset, c.fault, c.says);
  }
}

// Tagged blocks are read element by element; a damaged one is reported at
// its record.
TEST(JournalScan, ReportsMalformedBlocks) {
  struct Case {
    const char* name;
    Bytes block;
    const char* says;
    uint32_t type = IMFR_PAGETRAILER;  // the record that carries it
  };
  const Bytes devmode = Devmode();
  Bytes truncated = Block(BLOCK_PAGETRAILER, {{kPageTrailerNoColor, YTAG_INT, 4, Word(1)},
                                              {kPageTrailerDevmode, YTAG_UINT, 2, Devmode()}});
  // Dropping the last 2 bytes cuts into the devmode element, which was added last.
  truncated.resize(truncated.size() - 2);
  const Case cases[] = {
      {"wrong kind", Block(BLOCK_DEVMODE, {{kPageTrailerNoColor, YTAG_INT, 4, Word(1)}}),
       "block kind is 4"},
      {"no kind",
       Block(0, {{kPageTrailerNoColor, YTAG_INT, 4, Word(1)}, {0, YTAG_UINT, 4, Word(3)}}),
       "does not start with its kind"},
      {"element runs past the block", truncated, "runs past its end"},
      {"no-colour flag missing", Block(BLOCK_PAGETRAILER, {}), "tag 4 is missing"},
      {"no-colour flag of the wrong type",
       Block(BLOCK_PAGETRAILER, {{kPageTrailerNoColor, YTAG_UINT, 4, Word(1)}}), "expected signed"},
      {"no-colour flag neither 0 nor 1",
       Block(BLOCK_PAGETRAILER, {{kPageTrailerNoColor, YTAG_INT, 4, Word(7)}}), "expected 0 or 1"},
      {"devmode too short",
       Block(BLOCK_PAGETRAILER, {{kPageTrailerDevmode, YTAG_UINT, 2, Bytes(70, 0)},
                                 {kPageTrailerNoColor, YTAG_INT, 4, Word(1)}}),
       "shorter than"},
      {"text without terminating zero",
       Block(BLOCK_DOCINFO, {{kDocInfoName, YTAG_TEXT, 2, {'a', 0, 'b', 0}},
                             {kDocInfoDevmode, YTAG_UINT, 2, devmode}}),
       "no terminating zero", IMFR_DOCINFO},
      {"document name stored as bytes",
       Block(BLOCK_DOCINFO, {{kDocInfoName, YTAG_UINT, 2, {'a', 0, 0, 0}},
                             {kDocInfoDevmode, YTAG_UINT, 2, devmode}}),
       "tag 1 is unsigned with unit 2, expected text", IMFR_DOCINFO},
      {"devmode copy missing", Block(BLOCK_DOCINFO, {{kDocInfoName, YTAG_TEXT, 2, Utf16(u"x")}}),
       "(tag 3) is missing", IMFR_DOCINFO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalBuilder b;
    b.JobStart();
    uint32_t at;
    // A document-info block is carried by the IMFR_DOCINFO record itself. Any other block goes on
    // a page trailer after one empty page.
    if (c.type == IMFR_DOCINFO) {
      at = b.Add(IMFR_DOCINFO, 0, {c.block});
    } else {
      b.DocInfo();
      b.StartPage();
      b.EndPage();
      at = b.Add(IMFR_PAGETRAILER, 0, {c.block});
    }
    // The journal is closed properly, so the damaged block is the only fault.
    b.EndDoc();
    b.JobEnd();
    ExpectFault(b.bytes(), at, Fault::kBadBlock, c.says);
  }
}

// Records whose value, parameters or attached data do not fit their type.
TEST(JournalScan, ReportsRecordsThatDoNotFitTheirType) {
  struct Case {
    const char* name;
    uint32_t type, value;
    std::vector<Bytes> params;
    Bytes attached;
    const char* says;
  };
  // The drawing header gives operation IMFOP_RECT with 2 points and no extra data.
  const Bytes rect = Words({IMFOP_RECT, 0, 0, 0, 0, 0, 0, 0, 2, 0});
  const Bytes points = Words({1, 1, 5, 5});
  const Case cases[] = {
      {"font with two parameters",
       IMFR_FONT,
       1,
       {Bytes(232, 0), Bytes(4, 0)},
       {},
       "IMFR_FONT has 2 parameters, expected 1"},
      {"glyph header of 40 bytes",
       IMFR_GLYPH,
       1,
       {Bytes(40, 0), Bytes(8, 0)},
       {},
       "parameter 0 of IMFR_GLYPH is 40 bytes, expected 48"},
      {"brush id 0", IMFR_BRUSH, 0, {Bytes(24, 0), Bytes(4, 0)}, {}, "IMFR_BRUSH has id 0"},
      {"clip end with a value", IMFR_ENDCLIP, 3, {}, {}, "IMFR_ENDCLIP has value 3, expected 0"},
      {"drawing record with attached data",
       IMFR_DRAW,
       0,
       {rect, points, {}},
       {1, 2},
       "IMFR_DRAW has attached data"},
      {"drawing data without attached data",
       IMFR_DRAWDATA,
       0,
       {rect, points, {}},
       {},
       "IMFR_DRAWDATA has no attached data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalBuilder b;
    b.JobStart();
    b.DocInfo();
    b.StartPage();
    // The faulty record sits inside an open page, where a drawing record is allowed. Only its type
    // rules can then fail.
    const uint32_t at = b.Add(c.type, c.value, c.params, c.attached);
    b.EndPage();
    ExpectFault(b.bytes(), at, Fault::kBadRecordFields, c.says);
  }
}

// Records in an order the framing does not allow.
TEST(JournalScan, ReportsRecordsOutOfPlace) {
  enum Step {
    kJob,
    kDocInfo,
    kStart,
    kDraw,
    kEnd,
    kPageTrailer,
    kDevmode,
    kEndDoc,
    kTrailer,
    kJobEnd
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;  // the last one is reported
    Fault fault;
    const char* says;
  };
  const Case cases[] = {
      {"no job-start record", {kDocInfo}, Fault::kBadOrder, "job-start"},
      {"end marker first", {kJobEnd}, Fault::kBadOrder, "IMFR_JOB with value 0xFFFFFFFF"},
      {"no document info", {kJob, kStart}, Fault::kBadOrder, "IMFR_STARTPAGE where IMFR_DOCINFO"},
      {"drawing before the first page",
       {kJob, kDocInfo, kDraw},
       Fault::kBadOrder,
       "outside a page"},
      {"drawing between pages",
       {kJob, kDocInfo, kStart, kEnd, kPageTrailer, kDraw},
       Fault::kBadOrder,
       "outside a page"},
      {"devmode change before the first page",
       {kJob, kDocInfo, kDevmode},
       Fault::kBadOrder,
       "IMFR_DEVMODE where"},
      {"page without its trailer",
       {kJob, kDocInfo, kStart, kEnd, kStart},
       Fault::kBadOrder,
       "where IMFR_PAGETRAILER"},
      {"end of document inside a page",
       {kJob, kDocInfo, kStart, kEndDoc},
       Fault::kBadOrder,
       "drawing record or IMFR_ENDPAGE"},
      {"end marker without end of document",
       {kJob, kDocInfo, kJobEnd},
       Fault::kBadOrder,
       "IMFR_STARTPAGE or IMFR_ENDDOC"},
      {"trailer without pages",
       {kJob, kDocInfo, kEndDoc, kTrailer},
       Fault::kBadOrder,
       "without pages has no trailer"},
      {"two trailers",
       {kJob, kDocInfo, kStart, kEnd, kPageTrailer, kEndDoc, kTrailer, kTrailer},
       Fault::kBadOrder,
       "end-of-stream"},
      {"record after the end marker",
       {kJob, kDocInfo, kEndDoc, kJobEnd, kStart},
       Fault::kTrailingData,
       "follow the end-of-stream record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalBuilder b;
    // Holds the offset of the step added last, where the fault must be reported.
    uint32_t last = 0;
    for (Step step : c.steps) {
      switch (step) {
        case kJob:
          last = b.JobStart();
          break;
        case kDocInfo:
          last = b.DocInfo();
          break;
        case kStart:
          last = b.StartPage();
          break;
        case kDraw:
          last = b.Draw(IMFOP_POLYLINE, 0, {0, 0, 5, 5});
          break;
        case kEnd:
          last = b.EndPage();
          break;
        case kPageTrailer:
          last = b.PageTrailer(true);
          break;
        case kDevmode:
          last = b.DevmodeChange();
          break;
        case kEndDoc:
          last = b.EndDoc();
          break;
        case kTrailer:
          last = b.DocTrailer();
          break;
        case kJobEnd:
          last = b.JobEnd();
          break;
      }
    }
    ExpectFault(b.bytes(), last, c.fault, c.says);
  }
}

// Trailers whose tables are malformed, point at the wrong records, or
// disagree with the stream.
TEST(JournalScan, ReportsBadTrailers) {
  struct Case {
    const char* name;
    std::function<void(Tables&, const TwoPages&)> edit;
    Fault fault;
    const char* says;
  };
  // The page table holds each page's start and end offsets, so entry 2 is the start of page two
  // and two entries describe a single page.
  const Case cases[] = {
      {"page table points at a drawing record",
       [](Tables& t, const TwoPages& j) { t.pages[2] = j.glyphrun; }, Fault::kBadTrailer,
       "points at IMFR_DRAW at offset"},
      {"page table points between records", [](Tables& t, const TwoPages&) { t.pages[1] += 1; },
       Fault::kBadTrailer, "where no valid record starts"},
      {"page table out of order",
       [](Tables& t, const TwoPages&) { std::swap(t.pages[0], t.pages[2]); }, Fault::kBadTrailer,
       "not after the entry before it"},
      {"page table points past the trailer",
       [](Tables& t, const TwoPages& j) { t.pages[3] = j.doctrailer + 1000; }, Fault::kBadTrailer,
       "not the offset of a record before the trailer"},
      {"type table entry of the wrong type",
       [](Tables& t, const TwoPages& j) { t.types[IMFR_FONT] = j.glyph; }, Fault::kBadTrailer,
       "type table entry 6 points at IMFR_GLYPH"},
      {"type table entry for a type that does not exist",
       [](Tables& t, const TwoPages& j) { t.types[15] = j.job; }, Fault::kBadTrailer,
       "no record type 15"},
      {"page table points at record-like bytes inside a parameter",
       [](Tables& t, const TwoPages& j) { t.pages[0] = j.font + kFontDescriptorAt; },
       Fault::kTrailerMismatch, "but page 1 starts at offset"},
      {"type table names an older record",
       [](Tables& t, const TwoPages& j) { t.types[IMFR_STARTPAGE] = j.start1; },
       Fault::kTrailerMismatch, "latest IMFR_STARTPAGE"},
      {"page table one page short", [](Tables& t, const TwoPages&) { t.pages.resize(2); },
       Fault::kTrailerMismatch, "counts 1 pages, the stream has 2"},
      {"no-colour flag set although a page used colour",
       [](Tables& t, const TwoPages&) { t.no_color = true; }, Fault::kTrailerMismatch,
       "page 1 did"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The trailer's edit needs the offsets of the records before it, which
    // are the same in an undamaged build.
    const TwoPages sound = BuildTwoPages();
    // The edit uses offsets taken from an undamaged build. These are the same here, because every
    // record before the trailer comes out identical.
    const TwoPages j = BuildTwoPages([&](Tables& t) { c.edit(t, sound); });
    ExpectFault(j.bytes, j.doctrailer, c.fault, c.says);

    const Exact journal(j.bytes);
    DocTrailer trailer;
    Error error;
    // A trailer that is well formed but disagrees with the stream still reads on its own. Only
    // kTrailerMismatch faults leave ReadDocTrailer succeeding.
    EXPECT_EQ(ReadDocTrailer(journal.view(), &trailer, nullptr, &error),
              c.fault == Fault::kTrailerMismatch);
  }
}


}  // namespace
