// Whole documents recorded from the sample scripts, checked against an
// independent scan of the stream: record order and sizes, the cjPrevRecord
// chain, and the trailer's type offset table and page table.
#include <fstream>
#include <sstream>

#include "devmode_layout.h"
#include "driver_fixture.h"
#include "journal_check.h"

namespace {

using namespace journal;
using Types = std::vector<uint32_t>;

std::string ReadScript(const std::string& name) {
  // Scripts are read from the DDIPLAY_SCRIPTS directory with a .ddi extension; a missing file
  // yields empty text and a failure.
  std::ifstream in(std::string(DDIPLAY_SCRIPTS) + "/" + name + ".ddi", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << "no script " << name;
  return text.str();
}

Types Framing(const ScanResult& scan) {
  Types types;
  for (const RecordSummary& r : scan.records) types.push_back(r.type);
  return types;
}

// Each page adds its start, end and page trailer records, in that order.
Types Pages(int count) {
  Types types;
  for (int i = 0; i < count; ++i) {
    types.insert(types.end(), {IMFR_STARTPAGE, IMFR_ENDPAGE, IMFR_PAGETRAILER});
  }
  return types;
}

Types Concat(std::initializer_list<Types> parts) {
  Types all;
  for (const Types& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const Types kHeader = {IMFR_JOB, IMFR_DOCINFO};
// A finished document ends with ENDDOC and the document trailer before the closing job record;
// NoPages shows the trailer is left out when there are no pages.
const Types kEnd = {IMFR_ENDDOC, IMFR_DOCTRAILER, IMFR_JOB};

uint16_t Orientation(const ByteView& devmode) {
  return bytes::Load16(devmode.data + devmode_layout::kOrientation);
}

class RecordedDocument : public DriverTest {
 protected:
  ScanResult RecordScript(const std::string& script) {
    // The journal is kept in the fixture so the checks below can read words and records straight
    // from its bytes.
    journal_ = Play(ReadScript(script));
    ScanResult scan = CheckJournal({journal_.data(), journal_.size()});
    EXPECT_TRUE(scan.ok()) << Describe(scan.error);
    return scan;
  }

  // Checks what the scan saw against the trailer's tables and against the
  // stream itself.
  void CheckTables(const ScanResult& scan, uint32_t pages) {
    ASSERT_TRUE(scan.has_trailer);
    ASSERT_TRUE(scan.complete);
    const DocTrailer& t = scan.trailer;
    EXPECT_EQ(t.page_count, pages);
    ASSERT_TRUE(t.has_type_table);
    ASSERT_TRUE(t.has_page_table);
    // The type table holds the latest record of each type written before it.
    for (uint32_t type = 0; type < kTypeOffsetEntries; ++type) {
      uint64_t latest = 0;
      for (const RecordSummary& r : scan.records) {
        if (r.offset < scan.trailer_offset && r.type == type) latest = r.offset;
      }
      EXPECT_EQ(t.type_offsets[type], latest) << "type " << type;
    }
    // The page table interleaves each page's start and end, so page p sits at entries 2p and 2p +
    // 1.
    ASSERT_EQ(t.page_table.size(), 2u * pages);
    ASSERT_EQ(scan.pages.size(), pages);
    for (uint32_t p = 0; p < pages; ++p) {
      EXPECT_EQ(t.page_table[2 * p], scan.pages[p].start) << "page " << p;
      EXPECT_EQ(t.page_table[2 * p + 1], scan.pages[p].end) << "page " << p;
    }
    // Record sizes and the backward chain, read straight from the bytes.
    uint64_t previous = 0;
    for (const RecordSummary& r : scan.records) {
      EXPECT_EQ(Word(journal_, r.offset + kRecSize), r.size);
      EXPECT_EQ(Word(journal_, r.offset + kRecPrevSize), previous) << "at " << r.offset;
      previous = r.size;
    }
    const RecordSummary& last = scan.records.back();
    // The last record must end exactly at the end of the stream, leaving no bytes after it.
    EXPECT_EQ(last.offset + last.size, journal_.size());
  }

  std::vector<uint8_t> journal_;
};

TEST_F(RecordedDocument, NoPages) {
  const ScanResult scan = RecordScript("empty");
  EXPECT_EQ(Framing(scan), (Types{IMFR_JOB, IMFR_DOCINFO, IMFR_ENDDOC, IMFR_JOB}));
  EXPECT_FALSE(scan.has_trailer);
  EXPECT_TRUE(scan.complete);
}

TEST_F(RecordedDocument, OnePage) {
  const ScanResult scan = RecordScript("one-page");
  EXPECT_EQ(Framing(scan), Concat({kHeader, Pages(1), kEnd}));
  CheckTables(scan, 1);
  EXPECT_TRUE(scan.trailer.no_color);
}

TEST_F(RecordedDocument, TwentyFivePages) {
  const ScanResult scan = RecordScript("pages-25");
  EXPECT_EQ(Framing(scan), Concat({kHeader, Pages(25), kEnd}));
  CheckTables(scan, 25);
  // The first record is the job record, and this script is expected to give it the selected start
  // value.
  EXPECT_EQ(scan.records[0].value, kJobStartValueSelected);

  Record docinfo;
  Error error;
  ASSERT_TRUE(ReadRecordAt({journal_.data(), journal_.size()}, scan.records[1].offset, &docinfo,
                           &error));
  DocInfo info;
  ASSERT_TRUE(DecodeDocInfo(docinfo, &info, &error)) << Describe(error);
  EXPECT_EQ(bytes::Load16(info.devmode.data + devmode_layout::kCopies), 2);
  // dmDriverExtra equal to the private size means the copied devmode ends after the private part,
  // which the size check that follows confirms.
  EXPECT_EQ(bytes::Load16(info.devmode.data + devmode_layout::kDriverExtra), 0x400)
      << "the copy leaves the information block out";
  EXPECT_EQ(info.devmode.size, devmode_layout::kPublicSize + 0x400);
}

TEST_F(RecordedDocument, ResetBeforeTheFirstPage) {
  const ScanResult scan = RecordScript("reset-before-first-page");
  EXPECT_EQ(Framing(scan), Concat({kHeader, Pages(1), kEnd})) << "no devmode record";
  CheckTables(scan, 1);
  Record docinfo;
  Error error;
  DocInfo info;
  ASSERT_TRUE(ReadRecordAt({journal_.data(), journal_.size()}, scan.records[1].offset, &docinfo,
                           &error));
  ASSERT_TRUE(DecodeDocInfo(docinfo, &info, &error));
  EXPECT_EQ(Orientation(info.devmode), 2) << "the job header carries the new devmode";
}

TEST_F(RecordedDocument, ResetBetweenPages) {
  const ScanResult scan = RecordScript("reset-between-pages");
  // Record indices below follow this framing: 0 job, 1 docinfo, 2 to 4 the first page, 5 the
  // devmode change, 6 to 8 the second page, so 8 is the second page trailer.
  EXPECT_EQ(Framing(scan), Concat({kHeader, Pages(1), {IMFR_DEVMODE}, Pages(1), kEnd}));
  CheckTables(scan, 2);
  const JournalView view = {journal_.data(), journal_.size()};
  Record record;
  Error error;
  DevmodeChange change;
  ASSERT_TRUE(ReadRecordAt(view, scan.records[5].offset, &record, &error));
  ASSERT_TRUE(DecodeDevmodeChange(record, &change, &error));
  EXPECT_EQ(Orientation(change.devmode), 2);
  PageTrailer second;
  ASSERT_TRUE(ReadRecordAt(view, scan.records[8].offset, &record, &error));
  ASSERT_TRUE(DecodePageTrailer(record, &second, &error));
  ASSERT_TRUE(second.has_devmode);
  EXPECT_EQ(Orientation(second.devmode), 2) << "the new PDEV's devmode trails its page";
}

TEST_F(RecordedDocument, Aborted) {
  const ScanResult scan = RecordScript("aborted");
  EXPECT_FALSE(scan.complete);
  EXPECT_FALSE(scan.has_trailer);
  ASSERT_GE(scan.records.size(), 2u);
  // Whole records up to the last flush, then nothing: no end of document.
  const Types framing = Framing(scan);
  // An aborted job still begins with the normal header, and each record scanned is whole.
  EXPECT_EQ(Types(framing.begin(), framing.begin() + 2), kHeader);
  for (uint32_t type : framing) EXPECT_NE(type, uint32_t(IMFR_ENDDOC));
  const RecordSummary& last = scan.records.back();
  EXPECT_EQ(last.offset + last.size, journal_.size());
}

}  // namespace
