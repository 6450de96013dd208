#include "journal_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "byteorder.h"
#include "tagblock.h"
#include "heap.h"

namespace {

using namespace journal;
using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Building journals byte by byte

using formats::kHeap;

struct Element {
  uint32_t tag, type, unit;
  Bytes data;
};

Bytes Word(uint32_t value) {
  return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

Bytes Words(const std::vector<uint32_t>& values) {
  Bytes out;
  for (uint32_t v : values) {
    const Bytes w = Word(v);
    out.insert(out.end(), w.begin(), w.end());
  }
  return out;
}

Bytes Utf16(const std::u16string& text) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// A tagged block of `kind` (no kind element when 0) with these elements.
// Elements without data are left out: a block cannot hold them.
Bytes Block(uint32_t kind, const std::vector<Element>& elements) {
  ytag::Block* block = ytag::CreateBlock(kHeap, kind, 0);
  for (const Element& e : elements) {
    if (e.data.empty()) continue;
    EXPECT_TRUE(ytag::AddElement(block, e.tag, e.type, e.unit, e.data.data(),
                                 static_cast<uint32_t>(e.data.size())));
  }
  uint32_t length = 0;
  const uint8_t* bytes = ytag::GetBlock(block, &length);
  Bytes out(bytes, bytes + length);
  ytag::CloseBlock(block);
  return out;
}

// A devmode copy: dmDeviceName, then dmSize 220 and dmDriverExtra 16 at
// their public offsets, and as many bytes as the two say.
Bytes Devmode() {
  Bytes devmode(236);
  const Bytes name = Utf16(u"TINTORA 7110DN");
  std::memcpy(devmode.data(), name.data(), name.size());
  bytes::Store16(&devmode[68], 220);
  bytes::Store16(&devmode[70], 16);
  return devmode;
}

// The tables a trailer holds.
struct Tables {
  uint32_t types[kTypeOffsetEntries] = {};
  std::vector<uint32_t> pages;
  bool page_table = true;  // false leaves the page table out of the trailer
  bool no_color = true;
};

class JournalBuilder {
 public:
  // Appends a record with these parameters (an empty one is absent) and
  // attached data; returns its offset.
  uint32_t Add(uint32_t type, uint32_t value, const std::vector<Bytes>& params = {},
               const Bytes& attached = {}) {
    const uint32_t at = static_cast<uint32_t>(bytes_.size());
    const uint32_t count = static_cast<uint32_t>(params.size());
    uint32_t position = count == 0 ? 32 : 36 + 4 * count;
    std::vector<uint32_t> table;
    for (const Bytes& p : params) {
      table.push_back(p.empty() ? 0 : position);
      position += static_cast<uint32_t>(p.size());
    }
    table.push_back(position);
    const uint32_t size = position + static_cast<uint32_t>(attached.size());
    Append(Words({kRecordMagic, size, static_cast<uint32_t>(attached.size()), prev_, type, value, 0,
                  count}));
    if (count > 0) Append(Words(table));
    for (const Bytes& p : params) Append(p);
    Append(attached);
    prev_ = size;
    if (type < kTypeOffsetEntries) tables_.types[type] = at;
    if (type == IMFR_STARTPAGE || type == IMFR_ENDPAGE) tables_.pages.push_back(at);
    return at;
  }

  uint32_t JobStart(uint32_t value = kJobStartValue) { return Add(IMFR_JOB, value); }
  uint32_t DocInfo(const std::u16string& name = u"report.txt") {
    return Add(IMFR_DOCINFO, 0,
               {Block(BLOCK_DOCINFO, {{kDocInfoName, YTAG_TEXT, 2, Utf16(name)},
                                      {kDocInfoAddress, YTAG_TEXT, 2, Utf16(u"\\\\srv\\q")},
                                      {kDocInfoDevmode, YTAG_UINT, 2, Devmode()}})});
  }
  uint32_t StartPage() { return Add(IMFR_STARTPAGE, 0); }
  uint32_t EndPage() { return Add(IMFR_ENDPAGE, 0); }
  uint32_t PageTrailer(bool no_color) {
    if (!no_color) tables_.no_color = false;
    return Add(IMFR_PAGETRAILER, 0,
               {Block(BLOCK_PAGETRAILER, {{kPageTrailerDevmode, YTAG_UINT, 2, Devmode()},
                                          {kPageTrailerNoColor, YTAG_INT, 4, Word(no_color)}})});
  }
  uint32_t DevmodeChange() {
    return Add(IMFR_DEVMODE, 0,
               {Block(BLOCK_DEVMODE, {{kDevmodeBlockDevmode, YTAG_UINT, 2, Devmode()}})});
  }
  uint32_t EndDoc() { return Add(IMFR_ENDDOC, 0); }
  // `coordinates` are x, y pairs.
  uint32_t Draw(uint32_t op, uint32_t fore, const std::vector<int32_t>& coordinates,
                const Bytes& data = {}, const Bytes& attached = {}) {
    const std::vector<uint32_t> points(coordinates.begin(), coordinates.end());
    const uint32_t count = static_cast<uint32_t>(points.size() / 2);
    const Bytes header =
        Words({op, fore, NO_COLOR, 0, 0x0D00, 0, 0, 0, count, static_cast<uint32_t>(data.size())});
    return Add(attached.empty() ? IMFR_DRAW : IMFR_DRAWDATA, 0, {header, Words(points), data},
               attached);
  }
  // The trailer of what was built so far, after `edit` changed its tables.
  uint32_t DocTrailer(const std::function<void(Tables&)>& edit = nullptr) {
    Tables tables = tables_;
    if (edit) edit(tables);
    const uint32_t pages = static_cast<uint32_t>(tables.pages.size() / 2);
    return Add(
        IMFR_DOCTRAILER, pages,
        {Block(BLOCK_DOCTRAILER, {{kDocTrailerPages, YTAG_UINT, 4, Word(pages)},
                                  {kDocTrailerTypeTable, YTAG_UINT, 4,
                                   Words(std::vector<uint32_t>(tables.types, tables.types + 16))},
                                  {kDocTrailerPageTable, YTAG_UINT, 4,
                                   tables.page_table ? Words(tables.pages) : Bytes{}},
                                  {kDocTrailerNoColor, YTAG_INT, 4, Word(tables.no_color)}})});
  }
  uint32_t JobEnd() { return Add(IMFR_JOB, kJobEndValue); }

  Bytes& bytes() { return bytes_; }

 private:
  void Append(const Bytes& more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }

  Bytes bytes_ = {'Y', 'I', 'M', 'F'};
  uint32_t prev_ = 0;
  Tables tables_;
};

// The bytes in an allocation of exactly their size, so that AddressSanitizer
// sees any read past the end (a vector's spare capacity would hide it).
class Exact {
 public:
  explicit Exact(const Bytes& bytes) : data_(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]) {
    if (!bytes.empty()) std::memcpy(data_.get(), bytes.data(), bytes.size());
    view_ = JournalView{data_.get(), bytes.size()};
  }
  const JournalView& view() const { return view_; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  JournalView view_;
};

// A font descriptor whose first bytes happen to form an IMFR_STARTPAGE
// record, as parameter bytes may: a trailer pointing there must not pass.
Bytes FontDescriptor() {
  Bytes descriptor = Words({kRecordMagic, 32, 0, 0, IMFR_STARTPAGE, 0, 0, 0});
  descriptor.resize(232, 0x11);
  return descriptor;
}
constexpr uint32_t kFontDescriptorAt = 40;  // behind the header and a 2-entry offset table

// A two-page document: a page with a font, glyph, brush, colour rectangle,
// bitmap band with attached rows and a clip end; a devmode change; a page
// with a grey glyph run; then the closing records.
struct TwoPages {
  Bytes bytes;
  uint32_t job, docinfo, start1, font, glyph, brush, rect, bitmap, endclip, end1, trailer1;
  uint32_t devmode, start2, glyphrun, end2, trailer2, enddoc, doctrailer, jobend;
};

const Bytes kBitmapHeader(108, 0x80);
const Bytes kBandRows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const Bytes kRunList = Words({1, 3, 7, 42, 0, 0});

TwoPages BuildTwoPages(const std::function<void(Tables&)>& edit_trailer = nullptr) {
  JournalBuilder b;
  TwoPages j;
  j.job = b.JobStart();
  j.docinfo = b.DocInfo();
  j.start1 = b.StartPage();
  j.font = b.Add(IMFR_FONT, 1, {FontDescriptor()});
  j.glyph = b.Add(IMFR_GLYPH, 2, {Bytes(48, 0x22), Bytes(16, 0xFF)});
  j.brush = b.Add(IMFR_BRUSH, 1, {Bytes(24, 0), Bytes(32, 0xAA)});
  j.rect = b.Draw(IMFOP_RECT, 0x0000FF, {10, 20, 110, 220});
  j.bitmap = b.Draw(IMFOP_BITMAP, 0, {0, 0, 3, 2}, kBitmapHeader, kBandRows);
  j.endclip = b.Add(IMFR_ENDCLIP, 0);
  j.end1 = b.EndPage();
  j.trailer1 = b.PageTrailer(false);
  j.devmode = b.DevmodeChange();
  j.start2 = b.StartPage();
  j.glyphrun = b.Draw(IMFOP_GLYPHRUN, 0x808080, {0, -9, 20, 0}, kRunList);
  j.end2 = b.EndPage();
  j.trailer2 = b.PageTrailer(true);
  j.enddoc = b.EndDoc();
  j.doctrailer = b.DocTrailer(edit_trailer);
  j.jobend = b.JobEnd();
  j.bytes = b.bytes();
  return j;
}

Bytes ZeroPages() {
  JournalBuilder b;
  b.JobStart();
  b.DocInfo();
  b.EndDoc();
  b.JobEnd();
  return b.bytes();
}

std::vector<uint32_t> Types(const ScanResult& scan) {
  std::vector<uint32_t> types;
  for (const RecordSummary& r : scan.records) types.push_back(r.type);
  return types;
}

void Set32(Bytes& bytes, uint64_t at, uint32_t value) { bytes::Store32(&bytes[at], value); }
uint32_t Get32(const Bytes& bytes, uint64_t at) { return bytes::Load32(&bytes[at]); }

// ---------------------------------------------------------------------------
// Sound journals

TEST(JournalScan, AcceptsDocumentWithoutPages) {
  const Exact journal(ZeroPages());
  const ScanResult scan = CheckJournal(journal.view());
  ASSERT_TRUE(scan.ok()) << Describe(scan.error);
  EXPECT_TRUE(scan.complete);
  EXPECT_FALSE(scan.has_trailer);
  EXPECT_TRUE(scan.pages.empty());
  EXPECT_EQ(Types(scan), (std::vector<uint32_t>{IMFR_JOB, IMFR_DOCINFO, IMFR_ENDDOC, IMFR_JOB}));
  EXPECT_EQ(scan.records[3].value, kJobEndValue);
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
  EXPECT_EQ(scan.latest[IMFR_DRAW], j.glyphrun);
  EXPECT_EQ(scan.latest[IMFR_JOB], j.jobend);

  ASSERT_EQ(scan.records.size(), 19u);
  uint64_t next = kSignatureSize;
  for (const RecordSummary& r : scan.records) {
    EXPECT_EQ(r.offset, next);
    next += r.size;
  }
  EXPECT_EQ(next, j.bytes.size());
  EXPECT_EQ(scan.records[7].type, IMFR_DRAWDATA);
  EXPECT_EQ(scan.records[7].offset, j.bitmap);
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
         return Bytes(j.bytes.begin(), j.bytes.begin() + j.devmode);
       },
       false, 11},
      {"aborted inside a page",
       [] {
         const TwoPages j = BuildTwoPages();
         return Bytes(j.bytes.begin(), j.bytes.begin() + j.endclip);
       },
       false, 8},
      {"pages whose trailer was left out",
       [] {
         JournalBuilder b;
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
    EXPECT_FALSE(FindDocTrailer(journal.view(), &trailer, &why));
    EXPECT_EQ(why.fault, Fault::kNoTrailer);
  }
}

// The writer leaves the page table out of the trailer when it could not
// keep one for every page; players then read the journal from the front.
TEST(JournalScan, AcceptsTrailerWithoutPageTable) {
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
  EXPECT_TRUE(trailer.page_table.empty());
}

// ---------------------------------------------------------------------------
// Records

TEST(JournalRecord, LocatesParametersAndAttachedData) {
  const TwoPages j = BuildTwoPages();
  const Exact journal(j.bytes);
  const uint8_t* base = journal.view().data;

  Record bitmap;
  Error error;
  ASSERT_TRUE(ReadRecordAt(journal.view(), j.bitmap, &bitmap, &error)) << Describe(error);
  EXPECT_EQ(bitmap.type, IMFR_DRAWDATA);
  EXPECT_EQ(bitmap.prev_size, j.bitmap - j.rect);
  EXPECT_EQ(bitmap.size, j.endclip - j.bitmap);
  EXPECT_EQ(bitmap.param_count, 3u);
  EXPECT_EQ(bitmap.params[0], base + j.bitmap + 48);  // right behind the 4-entry offset table
  EXPECT_EQ(bitmap.param_sizes[0], kDrawHeaderSize);
  EXPECT_EQ(bitmap.params[1], bitmap.params[0] + kDrawHeaderSize);
  EXPECT_EQ(bitmap.param_sizes[1], 16u);
  EXPECT_EQ(bitmap.param_sizes[2], kBitmapHeader.size());
  EXPECT_EQ(bitmap.attached_size, kBandRows.size());
  EXPECT_EQ(bitmap.attached, base + j.endclip - kBandRows.size());
  EXPECT_EQ(0, std::memcmp(bitmap.attached, kBandRows.data(), kBandRows.size()));

  // An IMFOP_RECT has no extra data: parameter 2 is absent.
  Record rect;
  ASSERT_TRUE(ReadRecordAt(journal.view(), j.rect, &rect, &error));
  EXPECT_EQ(rect.params[2], nullptr);
  EXPECT_EQ(rect.param_sizes[2], 0u);
  EXPECT_EQ(rect.attached, nullptr);

  Record endclip;
  ASSERT_TRUE(ReadRecordAt(journal.view(), j.endclip, &endclip, &error));
  EXPECT_EQ(endclip.size, kRecordHeaderSize);
  EXPECT_EQ(endclip.param_count, 0u);
  EXPECT_EQ(endclip.params[0], nullptr);
}

TEST(JournalRecord, HeaderIsCheckedFromItsOwn32Bytes) {
  const TwoPages j = BuildTwoPages();
  // Only the header of the glyph run record, as a stream reader has it
  // before reading the rest.
  std::unique_ptr<uint8_t[]> header(new uint8_t[kRecordHeaderSize]);
  std::memcpy(header.get(), &j.bytes[j.glyphrun], kRecordHeaderSize);

  RecordHeader fields;
  Error error;
  ASSERT_TRUE(ParseHeader(header.get(), j.glyphrun, &fields, &error)) << Describe(error);
  EXPECT_EQ(fields.type, IMFR_DRAW);
  EXPECT_EQ(fields.size, j.end2 - j.glyphrun);
  EXPECT_EQ(fields.param_count, 3u);
  EXPECT_EQ(fields.prev_size, j.glyphrun - j.start2);

  Record record;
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
  ASSERT_FALSE(walker.failed()) << Describe(walker.error());
  ASSERT_EQ(forward.back(), j.jobend);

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
    uint32_t TwoPages::*record;
    uint32_t (*prev_size)(const TwoPages&);  // written into that record's cjPrevRecord
    const char* says;
  };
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
    Set32(j.bytes, at + kRecPrevSize, c.prev_size(j));
    const Exact journal(j.bytes);
    Record current, previous;
    Error error;
    ASSERT_TRUE(ReadRecordAt(journal.view(), at, &current, &error));
    EXPECT_FALSE(PreviousRecord(journal.view(), current, &previous, &error));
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
  EXPECT_EQ(trailer.page_table, (std::vector<uint32_t>{j.start1, j.end1, j.start2, j.end2}));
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
    EXPECT_EQ(error.fault, Fault::kNoTrailer);
    EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
  }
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
  EXPECT_LE(next, offset == 0 ? kSignatureSize : offset);
}

TEST(JournalScan, ReportsMalformedRecords) {
  const Malformed cases[] = {
      {"bad signature",
       [](TwoPages& j) {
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
         Set32(j.bytes, j.end1 + kRecSize, 16);
         return uint64_t{j.end1};
       },
       Fault::kBadRecordSize, "cjRecord 16"},
      {"cjRecord smaller than the offset table",
       [](TwoPages& j) {
         Set32(j.bytes, j.rect + kRecSize, 40);
         return uint64_t{j.rect};
       },
       Fault::kBadRecordSize, "offset table"},
      {"record without parameters longer than its header",
       [](TwoPages& j) {
         Set32(j.bytes, j.endclip + kRecSize, 36);
         return uint64_t{j.endclip};
       },
       Fault::kBadRecordSize, "without parameters"},
      {"cjRecord past the end",
       [](TwoPages& j) {
         Set32(j.bytes, j.doctrailer + kRecSize, Get32(j.bytes, j.doctrailer + kRecSize) + 33);
         return uint64_t{j.doctrailer};
       },
       Fault::kRecordPastEnd, "past the end"},
      {"cjRecord that would wrap the offset",
       [](TwoPages& j) {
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
         Set32(j.bytes, j.bitmap + kRecAttached, Get32(j.bytes, j.bitmap + kRecSize) - 40);
         return uint64_t{j.bitmap};
       },
       Fault::kBadAttachedSize, "does not fit"},
      {"offset table entries out of order",
       [](TwoPages& j) {
         const uint32_t points = Get32(j.bytes, j.glyphrun + 36);
         Set32(j.bytes, j.glyphrun + 40, points - 4);
         return uint64_t{j.glyphrun};
       },
       Fault::kBadOffsetTable, "below the entry before it"},
      {"offset table entry past the end",
       [](TwoPages& j) {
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
         Set32(j.bytes, j.rect + 32, 56);
         return uint64_t{j.rect};
       },
       Fault::kBadOffsetTable, "not right after the offset table"},
      {"parameters all absent but taking bytes",
       [](TwoPages& j) {
         Set32(j.bytes, j.rect + 32, 0);
         Set32(j.bytes, j.rect + 36, 0);
         return uint64_t{j.rect};
       },
       Fault::kBadOffsetTable, "no parameter is present"},
      {"end entry not cjRecord - cjAttached",
       [](TwoPages& j) {
         Set32(j.bytes, j.bitmap + 44, Get32(j.bytes, j.bitmap + 44) + 12);
         return uint64_t{j.bitmap};
       },
       Fault::kBadEndOffset, "cjRecord - cjAttached"},
      {"broken cjPrevRecord chain",
       [](TwoPages& j) {
         Set32(j.bytes, j.start2 + kRecPrevSize, 33);
         return uint64_t{j.start2};
       },
       Fault::kBadPrevSize, "cjPrevRecord is 33"},
      {"truncated tail",
       [](TwoPages& j) {
         j.bytes.resize(j.bytes.size() - 10);
         return uint64_t{j.jobend};
       },
       Fault::kTruncated, "22 bytes left"},
      {"tail cut inside attached data",
       [](TwoPages& j) {
         j.bytes.resize(j.endclip - 3);
         return uint64_t{j.bitmap};
       },
       Fault::kRecordPastEnd, "past the end"},
      {"data after the end marker",
       [](TwoPages& j) {
         const uint64_t end = j.bytes.size();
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
         Set32(j.bytes, j.rect + 48 + kDrawPointCount, 3);
         return uint64_t{j.rect};
       },
       Fault::kBadDraw, "cPoints 3"},
      {"cjData disagrees with the extra data",
       [](TwoPages& j) {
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
         Set32(j.bytes, j.trailer1 + kRecType, IMFR_DEVMODE);
         return uint64_t{j.trailer1};
       },
       Fault::kBadOrder, "IMFR_DEVMODE where IMFR_PAGETRAILER"},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.name);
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
    if (c.type == IMFR_DOCINFO) {
      at = b.Add(IMFR_DOCINFO, 0, {c.block});
    } else {
      b.DocInfo();
      b.StartPage();
      b.EndPage();
      at = b.Add(IMFR_PAGETRAILER, 0, {c.block});
    }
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
    const TwoPages j = BuildTwoPages([&](Tables& t) { c.edit(t, sound); });
    ExpectFault(j.bytes, j.doctrailer, c.fault, c.says);

    const Exact journal(j.bytes);
    DocTrailer trailer;
    Error error;
    EXPECT_EQ(ReadDocTrailer(journal.view(), &trailer, nullptr, &error),
              c.fault == Fault::kTrailerMismatch);
  }
}

TEST(DocTrailerDecode, ChecksTableSizesAndPageCount) {
  struct Case {
    const char* name;
    uint32_t value;  // the record's page count
    std::vector<Element> elements;
    Fault fault;
    const char* says;
  };
  const std::vector<uint32_t> types(16, 0);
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
    ASSERT_TRUE(ReadRecordAt(journal.view(), at, &record, &error)) << Describe(error);
    DocTrailer trailer;
    EXPECT_FALSE(DecodeDocTrailer(record, &trailer, &error));
    EXPECT_EQ(error.fault, c.fault);
    EXPECT_EQ(error.offset, at);
    EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
  }
}

// ---------------------------------------------------------------------------
// Decoding single records

std::u16string Text(const TextView& text) {
  std::u16string out;
  for (uint32_t i = 0; i < text.units; ++i) out += char16_t(bytes::Load16(text.data + 2 * i));
  return out;
}

TEST(RecordDecode, DocInfoTextsAndDevmode) {
  for (const std::u16string name : {u"report.txt", u"\u62a5\u544a", u""}) {
    JournalBuilder b;
    b.JobStart();
    // An odd-sized record before it puts the texts at odd addresses.
    b.Add(IMFR_ENDCLIP, 0, {}, Bytes(3, 0));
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
    ASSERT_EQ(info.devmode.size, 236u);
    EXPECT_EQ(bytes::Load16(info.devmode.data + 68), 220);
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
  EXPECT_EQ(draw.fore_color, 0x808080u);
  EXPECT_EQ(draw.back_color, NO_COLOR);
  EXPECT_EQ(draw.flags, 0x0D00u);
  ASSERT_EQ(draw.point_count, 2u);
  EXPECT_EQ(PointAt(draw, 0).x, 0);
  EXPECT_EQ(PointAt(draw, 0).y, -9);
  EXPECT_EQ(PointAt(draw, 1).x, 20);
  EXPECT_EQ(draw.data_size, kRunList.size());
  EXPECT_EQ(0, std::memcmp(draw.data, kRunList.data(), kRunList.size()));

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
  auto header = [](uint32_t op, uint32_t count, uint32_t data) {
    return Words({op, 0, 0, 0, 0, 0, 0, 0, count, data});
  };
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
    EXPECT_EQ(error.fault, Fault::kBadDraw);
    EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
  }
}

}  // namespace
