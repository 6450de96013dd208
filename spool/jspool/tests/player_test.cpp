// The journal player's core, driven natively with journals from the journal
// writer. What a play must hand over is worked out independently from
// journal::CheckJournal's view of the same bytes.
#include "player.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "byteorder.h"
#include "c_heap_allocator.h"
#include "journal_check.h"
#include "journal_reader.h"
#include "sample_journal.h"

namespace imfplay {
namespace {

using journal::IMFR_DOCINFO;
using journal::IMFR_ENDDOC;
using journal::IMFR_ENDPAGE;
using journal::IMFR_FONT;
using journal::IMFR_GLYPH;
using journal::IMFR_STARTPAGE;
using ::testing::ElementsAreArray;
using Bytes = std::vector<uint8_t>;
using Offsets = std::vector<int64_t>;

// Each play gets the native block functions from here; DamagedReplyBlocks copies this table and
// swaps only its create hook, so every other block call stays native.
const BlockApi& Blocks() { return NativeBlockApi(); }

// A record as the renderer got it: where it lies in the journal (-1 for
// records the player made up) and its type.
struct Handed {
  // Taken by comparing the pointer handed to WriteRecord with the journal's buffer. It is -1
  // whenever the bytes lie elsewhere, so only plays from a MemorySource over the same vector yield
  // real offsets; the tests that compare offsets all use one.
  int64_t offset;
  // Read from header byte 16, the record type field, as the tests that build headers also lay it
  // out.
  uint32_t type;
  // A copy of all `size` bytes, so it stays valid after WriteRecord returns and can be compared
  // byte for byte later.
  Bytes bytes;
};

// What one exchange showed the renderer.
struct Seen {
  // The tests see 12 for the document exchange and 13 for each page open and close; Exchange
  // checks the reply kind against this code.
  uint32_t code;
  uint32_t kind = 0;             // tag 0 of the block
  // Each tag field stays -1 when the block lacks the element, which is how a test tells "not
  // given" apart from a value of 0.
  int64_t page_number = -1;      // tag 33
  int64_t page_byte = -1;        // tag 32
  int64_t no_color = -1;         // tag 4
  // Page closes come with no reply; opens and the document exchange come with one.
  bool has_reply = false;
};

// Renderer that records every write and exchange and lets a test script its answers. `exchange`
// turns exchanges off, `fail_write` refuses one write, `stop_after` makes the cancel check fire,
// and `answer` fills the document reply.
class RecordingRenderer : public Renderer {
 public:
  // Only a reference is kept, so the journal vector must outlive the renderer.
  explicit RecordingRenderer(const Bytes& journal) : journal_(journal) {}

  // Every call is counted, the refused one included, but a refused write is not added to `handed`;
  // with fail_write = 4, writes ends at 4 while handed holds 3.
  bool WriteRecord(const uint8_t* bytes, uint32_t size) override {
    ++writes;
    if (writes == fail_write) return false;
    const bool inside = bytes >= journal_.data() && bytes < journal_.data() + journal_.size();
    // The same 32-bit layout is used throughout: magic at 0, size at 4, previous record's size at
    // 12, type at 16, value at 20, process id at 24, parameter count at 28.
    handed.push_back({inside ? bytes - journal_.data() : -1, bytes::Load32(bytes + 16),
                      Bytes(bytes, bytes + size)});
    return true;
  }
  // When this returns false the player makes no exchanges at all and plays pages in document order
  // (see WithoutExchangeThePagesComeInDocumentOrder).
  bool can_exchange() const override { return exchange; }
  // Snapshots what the block held at the time of the call, because the block itself belongs to the
  // player. A null block, as on page closes, leaves kind at 0.
  void Exchange(uint32_t code, HYTAG block, HYTAG reply) override {
    Seen seen{code};
    if (block != nullptr) {
      seen.kind = ytag::GetUINT(block, 0, 0);
      YTagElement e;
      // GetElement is tried first so that a missing tag keeps -1 instead of the getter's default
      // of 0.
      if (ytag::GetElement(block, kTagPageNumber, &e)) seen.page_number = ytag::GetUINT(block, kTagPageNumber, 0);
      if (ytag::GetElement(block, kTagPageByte, &e)) seen.page_byte = ytag::GetINT(block, kTagPageByte, 0);
      if (ytag::GetElement(block, journal::kPageTrailerNoColor, &e)) {
        seen.no_color = ytag::GetINT(block, journal::kPageTrailerNoColor, 0);
      }
    }
    seen.has_reply = reply != nullptr;
    if (reply != nullptr) {
      // Every reply must already carry its kind in tag 0: 16 for the document exchange (code 12),
      // 17 for any other.
      EXPECT_EQ(ytag::GetUINT(reply, 0, 0), code == 12 ? 16u : 17u);
    }
    // Only the document exchange runs the scripted answer; that is where page order and page bytes
    // go.
    if (code == kExchangeDocument && answer) answer(reply);
    exchanges.push_back(seen);
  }
  // Compares against records actually taken, so stop_after = n ends the play with exactly n
  // records handed (ARefusedWriteOrACancelStopsThePlay checks this). 0 never stops.
  bool ShouldStop() override { return stop_after != 0 && handed.size() >= stop_after; }
  // Counts copies begun; tests use it to see how many copies a PlayCopies call started.
  void BeforeCopy() override { ++copies; }
  // Counts refused replies; HostileReplies expects exactly one for each shape the player rejects
  // and none otherwise.
  void BadReply() override { ++bad_replies; }

  // Offsets in the order handed, in the form the Expect helpers produce, for ElementsAreArray
  // comparisons.
  Offsets offsets() const {
    Offsets out;
    for (const Handed& h : handed) out.push_back(h.offset);
    return out;
  }

  bool exchange = true;
  size_t fail_write = 0;   // 1-based write that fails
  size_t stop_after = 0;   // the cancel check says stop once this many records were taken
  // Left empty, the reply goes back untouched and the player keeps document order.
  std::function<void(HYTAG)> answer;
  // Counts refused writes too, unlike `handed`.
  size_t writes = 0;
  int copies = 0;
  int bad_replies = 0;
  std::vector<Handed> handed;
  std::vector<Seen> exchanges;

 private:
  const Bytes& journal_;
};

// Replies that the renderer adds to the document reply.
void AddWords(HYTAG reply, uint32_t tag, const std::vector<uint32_t>& words) {
  Bytes bytes(4 * words.size());
  for (size_t i = 0; i < words.size(); ++i) bytes::Store32(&bytes[4 * i], words[i]);
  ASSERT_TRUE(ytag::AddElement(reply, tag, YTAG_UINT, 4, bytes.data(),
                               static_cast<uint32_t>(bytes.size())));
}

// Answer that sets the page order and, when given, one byte per order position. Both vectors are
// captured by value, so the answer can run after the call that made it has returned.
std::function<void(HYTAG)> Order(std::vector<uint32_t> pages, Bytes page_bytes = {}) {
  return [pages, page_bytes](HYTAG reply) {
    AddWords(reply, kTagPageOrder, pages);
    // With no bytes the element is left out, and every page open then shows page_byte -1.
    if (!page_bytes.empty()) {
      ytag::AddElement(reply, kTagPageBytes, YTAG_UINT, 1, page_bytes.data(),
                       static_cast<uint32_t>(page_bytes.size()));
    }
  };
}

// The journal as CheckJournal sees it, and what a play should hand over.
class Expect {
 public:
  // The scan runs once per Expect. A failed scan is reported but the test goes on, so later
  // mismatches may follow it.
  explicit Expect(const Bytes& journal) : scan_(journal::CheckJournal({journal.data(), journal.size()})) {
    EXPECT_TRUE(scan_.ok()) << journal::Describe(scan_.error);
  }
  // `latest` is indexed by record type and holds the offset of that type's last record; the tests
  // take the document information and end of document from here.
  int64_t Latest(uint32_t type) const { return static_cast<int64_t>(scan_.latest[type]); }
  // The records of page `page` (1-based), start to end.
  Offsets Page(uint32_t page, bool without_fonts = false) const {
    // Page spans are stored 0-based; at() makes a page beyond the scan throw instead of reading
    // past the vector.
    const journal::PageSpan& span = scan_.pages.at(page - 1);
    Offsets out;
    for (const auto& r : scan_.records) {
      // Bounds are inclusive at both ends, so the page's start and end records are part of its
      // list.
      if (r.offset < span.start || r.offset > span.end) continue;
      // Leaving out fonts and glyphs gives what a page looks like when it is played out of order,
      // since its fonts then go out ahead of all pages.
      if (without_fonts && (r.type == IMFR_FONT || r.type == IMFR_GLYPH)) continue;
      out.push_back(static_cast<int64_t>(r.offset));
    }
    return out;
  }
  // All fonts and glyphs of the document in file order, which is the block an out-of-order play
  // sends after the document information.
  Offsets FontsAndGlyphs() const {
    Offsets out;
    for (const auto& r : scan_.records) {
      if (r.type == IMFR_FONT || r.type == IMFR_GLYPH) out.push_back(static_cast<int64_t>(r.offset));
    }
    return out;
  }
  const journal::ScanResult& scan() const { return scan_; }

 private:
  journal::ScanResult scan_;
};

// Every record from offset 4, read without any check beyond the records'
// own, so that journals with a damaged trailer can be listed too.
Offsets AllRecords(const Bytes& journal) {
  journal::ForwardWalker walker({journal.data(), journal.size()});
  journal::Record record;
  Offsets out;
  while (walker.Next(&record)) out.push_back(static_cast<int64_t>(record.offset));
  EXPECT_FALSE(walker.failed()) << journal::Describe(walker.error());
  return out;
}

// Concatenates the parts in the order given; Join({}) yields an empty list.
Offsets Join(std::initializer_list<Offsets> parts) {
  Offsets out;
  for (const Offsets& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Offset a blank page record gets, matching Handed::offset for bytes not from the journal.
constexpr int64_t kBlank = -1;

// Default play with devmode changes in the sample: only the document information, the page
// records, and the end of document are handed.
TEST(Player, DefaultOrderPlaysDocumentInformationPagesAndEnd) {
  samples::SampleDocument doc;
  doc.devmode_changes = true;
  const Bytes journal = samples::BuildJournal(doc);
  const Expect expect(journal);
  MemorySource source(journal.data(), journal.size());
  RecordingRenderer renderer(journal);

  // No answer is set, so the reply stays empty and the default order applies.
  ASSERT_TRUE(PlayOnce(&source, &renderer, Blocks()));
  // Nothing before the document information, no devmode changes between
  // pages, no page trailers and no closing records.
  EXPECT_THAT(renderer.offsets(),
              ElementsAreArray(Join({{expect.Latest(IMFR_DOCINFO)}, expect.Page(1),
                                     expect.Page(2), expect.Page(3),
                                     {expect.Latest(IMFR_ENDDOC)}})));

  // One document exchange, then an open and a close per page: 1 + 2 * 3 = 7.
  ASSERT_EQ(renderer.exchanges.size(), 1u + 2 * 3);
  EXPECT_EQ(renderer.exchanges[0].code, 12u);
  EXPECT_EQ(renderer.exchanges[0].kind, journal::BLOCK_DOCTRAILER);
  for (uint32_t page = 1; page <= 3; ++page) {
    // Page p's open is at index 2p - 1 and its close at 2p; page 2 uses indices 3 and 4.
    const Seen& open = renderer.exchanges[2 * page - 1];
    const Seen& close = renderer.exchanges[2 * page];
    EXPECT_EQ(open.code, 13u);
    EXPECT_EQ(open.kind, journal::BLOCK_PAGETRAILER);
    EXPECT_EQ(open.page_number, page);
    EXPECT_EQ(open.page_byte, -1) << "no byte was given for any position";
    EXPECT_EQ(open.no_color, 1);
    EXPECT_TRUE(open.has_reply);
    EXPECT_EQ(close.code, 13u);
    EXPECT_EQ(close.kind, 0u);
    EXPECT_FALSE(close.has_reply);
  }
}

// Each order a renderer may answer, with the records it should produce.
TEST(Player, PageOrdersFromTheRenderer) {
  const Bytes journal = samples::BuildJournal({});
  const Expect e(journal);
  const Offsets doc = {e.Latest(IMFR_DOCINFO)}, end = {e.Latest(IMFR_ENDDOC)};
  // A blank page is just two made-up records, a start page and an end page.
  const Offsets blank = {kBlank, kBlank};
  struct Case {
    const char* name;
    std::vector<uint32_t> order;  // as the renderer answers, ending 0 included or not
    Offsets expected;
  };
  const Case cases[] = {
      // No page comes before one it follows: fonts stay in their pages.
      {"1 2 2 3", {1, 2, 2, 3, 0}, Join({doc, e.Page(1), e.Page(2), e.Page(2), e.Page(3), end})},
      // Page 3 before page 2: every font and glyph goes first and stays out of the pages.
      {"1 3 2", {1, 3, 2, 0},
       Join({doc, e.FontsAndGlyphs(), e.Page(1, true), e.Page(3, true), e.Page(2, true), end})},
      {"3 2 1", {3, 2, 1, 0},
       Join({doc, e.FontsAndGlyphs(), e.Page(3, true), e.Page(2, true), e.Page(1, true), end})},
      // A page beyond the document comes out blank.
      {"1 2 3 4", {1, 2, 3, 4, 0}, Join({doc, e.Page(1), e.Page(2), e.Page(3), blank, end})},
      {"1 7", {1, 7, 0}, Join({doc, e.FontsAndGlyphs(), e.Page(1, true), blank, end})},
      // The list ends at its first 0, or with the element when it has none.
      {"2 0 3", {2, 0, 3}, Join({doc, e.FontsAndGlyphs(), e.Page(2, true), end})},
      {"unterminated 2 1", {2, 1}, Join({doc, e.FontsAndGlyphs(), e.Page(2, true), e.Page(1, true), end})},
      {"empty", {0}, Join({doc, end})},
  };
  // A fresh source and renderer for each case, so no state carries from one order to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(journal.data(), journal.size());
    RecordingRenderer renderer(journal);
    renderer.answer = Order(c.order);
    EXPECT_TRUE(PlayOnce(&source, &renderer, Blocks()));
    EXPECT_THAT(renderer.offsets(), ElementsAreArray(c.expected));
  }
}

// Page 5 of a three-page document is blank: exactly two made-up 32-byte records, and a page open
// still naming page 5.
TEST(Player, BlankPagesAreBareRecordsWithABlankPageBlock) {
  const Bytes journal = samples::BuildJournal({});
  MemorySource source(journal.data(), journal.size());
  RecordingRenderer renderer(journal);
  renderer.answer = Order({5, 0});
  ASSERT_TRUE(PlayOnce(&source, &renderer, Blocks()));

  std::vector<Bytes> blanks;
  for (const Handed& h : renderer.handed) {
    if (h.offset == kBlank) blanks.push_back(h.bytes);
  }
  ASSERT_EQ(blanks.size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    // The expected blank record is zero except for magic, size 32 and type, so any other field the
    // player set would show up here.
    Bytes expected(32, 0);
    bytes::Store32(&expected[0], journal::kRecordMagic);
    bytes::Store32(&expected[4], 32);
    bytes::Store32(&expected[16], i == 0 ? IMFR_STARTPAGE : IMFR_ENDPAGE);
    EXPECT_EQ(blanks[i], expected);
  }
  // Document exchange, open, close: three exchanges for the single blank page.
  ASSERT_EQ(renderer.exchanges.size(), 3u);
  EXPECT_EQ(renderer.exchanges[1].kind, journal::BLOCK_PAGETRAILER);
  EXPECT_EQ(renderer.exchanges[1].no_color, 1);
  EXPECT_EQ(renderer.exchanges[1].page_number, 5);
}

// Page bytes follow order positions, not page numbers: bytes {7, 9} over order {3, 1, 2} give page
// 3 the 7, page 1 the 9, and page 2 nothing.
TEST(Player, PageBytesGoToTheirPositionsOnly) {
  const Bytes journal = samples::BuildJournal({});
  MemorySource source(journal.data(), journal.size());
  RecordingRenderer renderer(journal);
  // Three positions, but bytes for two: the third page gets none.
  renderer.answer = Order({3, 1, 2, 0}, {7, 9});
  ASSERT_TRUE(PlayOnce(&source, &renderer, Blocks()));
  std::vector<std::pair<int64_t, int64_t>> pages;
  for (const Seen& s : renderer.exchanges) {
    // Code 13 with a block is a page open; closes have kind 0.
    if (s.code == 13 && s.kind != 0) pages.emplace_back(s.page_number, s.page_byte);
  }
  EXPECT_THAT(pages, ElementsAreArray(std::vector<std::pair<int64_t, int64_t>>{
                         {3, 7}, {1, 9}, {2, -1}}));
}

TEST(Player, WithoutExchangeThePagesComeInDocumentOrder) {
  const Bytes journal = samples::BuildJournal({});
  const Expect e(journal);
  MemorySource source(journal.data(), journal.size());
  RecordingRenderer renderer(journal);
  // No exchange means no document reply either, so nothing can reorder the pages.
  renderer.exchange = false;
  ASSERT_TRUE(PlayOnce(&source, &renderer, Blocks()));
  EXPECT_TRUE(renderer.exchanges.empty());
  EXPECT_THAT(renderer.offsets(), ElementsAreArray(Join({{e.Latest(IMFR_DOCINFO)}, e.Page(1),
                                                         e.Page(2), e.Page(3),
                                                         {e.Latest(IMFR_ENDDOC)}})));
}

// ---------------------------------------------------------------------------
// Journals without a usable trailer

// Rebuilds `journal` with its trailer's block replaced by `block`.
Bytes WithTrailerBlock(const Bytes& journal, const Bytes& block) {
  journal::Record trailer;
  EXPECT_TRUE(journal::FindDocTrailer({journal.data(), journal.size()}, &trailer, nullptr));
  Bytes out(journal.begin(), journal.begin() + trailer.offset);
  // The record is a 40-byte header followed by the block.
  const uint32_t size = 40 + static_cast<uint32_t>(block.size());
  Bytes header(40, 0);
  bytes::Store32(&header[0], journal::kRecordMagic);
  bytes::Store32(&header[4], size);
  // Field 12 is the previous record's size. The trailer keeps its old predecessor, and the end
  // record below stores the new trailer size there, so both links still match.
  bytes::Store32(&header[12], trailer.prev_size);
  bytes::Store32(&header[16], journal::IMFR_DOCTRAILER);
  bytes::Store32(&header[20], trailer.value);
  // One parameter; field 28 is the count that the "too many parameters" case in
  // DamagedRecordsEndTheStreamOrderPlay sets to 9.
  bytes::Store32(&header[28], 1);
  bytes::Store32(&header[32], 40);
  bytes::Store32(&header[36], size);
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), block.begin(), block.end());
  // End record: size 32, type left at 0, value kJobEndValue.
  Bytes end(32, 0);
  bytes::Store32(&end[0], journal::kRecordMagic);
  bytes::Store32(&end[4], 32);
  bytes::Store32(&end[12], size);
  bytes::Store32(&end[20], journal::kJobEndValue);
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

// What the tests vary in a document trailer: page count, the 16-entry type table and the page
// table.
struct TrailerParts {
  uint32_t pages;
  std::vector<uint32_t> types;
  std::vector<uint32_t> page_table;
};

TrailerParts PartsOf(const Bytes& journal) {
  journal::DocTrailer t;
  EXPECT_TRUE(journal::ReadDocTrailer({journal.data(), journal.size()}, &t, nullptr, nullptr));
  // All 16 type offsets are copied, so a test can drop one (pop_back) and get a 15-entry table.
  return {t.page_count, std::vector<uint32_t>(t.type_offsets, t.type_offsets + 16), t.page_table};
}

// Builds a document trailer block from `parts`. The page count and a no-color value of 0 are
// always written, while either table can be left out. A table that is empty is also left out, so a
// missing table and an empty one look the same.
Bytes TrailerBlock(const TrailerParts& parts, bool with_types = true, bool with_pages = true) {
  // The allocator asks malloc for at least one byte, so a zero-size request still gets a pointer
  // that free accepts.
  HYTAG block = ytag::CreateBlock({[](void*, uint32_t n) { return std::malloc(n ? n : 1); },
                                   [](void*, void* p) { std::free(p); }, nullptr},
                                  journal::BLOCK_DOCTRAILER, 0);
  auto words = [](const std::vector<uint32_t>& w) {
    Bytes b(4 * w.size());
    for (size_t i = 0; i < w.size(); ++i) bytes::Store32(&b[4 * i], w[i]);
    return b;
  };
  const Bytes count = words({parts.pages}), types = words(parts.types),
              pages = words(parts.page_table), zero = words({0});
  ytag::AddElement(block, journal::kDocTrailerPages, YTAG_UINT, 4, count.data(), 4);
  if (with_types && !types.empty()) {
    ytag::AddElement(block, journal::kDocTrailerTypeTable, YTAG_UINT, 4, types.data(),
                     static_cast<uint32_t>(types.size()));
  }
  if (with_pages && !pages.empty()) {
    ytag::AddElement(block, journal::kDocTrailerPageTable, YTAG_UINT, 4, pages.data(),
                     static_cast<uint32_t>(pages.size()));
  }
  ytag::AddElement(block, journal::kDocTrailerNoColor, YTAG_INT, 4, zero.data(), 4);
  uint32_t length = 0;
  // The bytes belong to the block, so they are copied out before CloseBlock frees it.
  const uint8_t* p = ytag::GetBlock(block, &length);
  Bytes out(p, p + length);
  ytag::CloseBlock(block);
  return out;
}

// When the trailer can't be used, the player falls back to handing every record in file order and
// ignores the renderer's page order.
TEST(Player, WithoutAUsableTrailerEveryRecordGoesInStreamOrder) {
  const Bytes journal = samples::BuildJournal({});
  const TrailerParts good = PartsOf(journal);
  // Starts from the good trailer each time, so each case changes exactly one thing.
  auto with = [&](auto change) {
    TrailerParts parts = good;
    change(parts);
    return WithTrailerBlock(journal, TrailerBlock(parts));
  };
  samples::SampleDocument no_pages;
  no_pages.pages = 0;
  samples::SampleDocument aborted;
  aborted.aborted = true;
  struct Case {
    const char* name;
    Bytes journal;
  };
  const Case cases[] = {
      {"no pages, so no trailer", samples::BuildJournal(no_pages)},
      {"aborted: no tail", samples::BuildJournal(aborted)},
      {"page count beyond the page table", with([](TrailerParts& p) { p.pages = 4; })},
      {"page count far beyond the page table", with([](TrailerParts& p) { p.pages = 0xFFFFFFFF; })},
      {"type table of 15 entries", with([](TrailerParts& p) { p.types.pop_back(); })},
      {"no page table", WithTrailerBlock(journal, TrailerBlock(good, true, false))},
      {"no type table", WithTrailerBlock(journal, TrailerBlock(good, false, true))},
      {"document information elsewhere",
       with([](TrailerParts& p) { p.types[IMFR_DOCINFO] = p.page_table[0]; })},
      {"end of document outside the file",
       with([](TrailerParts& p) { p.types[IMFR_ENDDOC] = 0xFFFFFF00; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(c.journal.data(), c.journal.size());
    RecordingRenderer renderer(c.journal);
    // The order {3, 1} would reorder a trailer-driven play; getting AllRecords back proves the
    // order was not applied.
    renderer.answer = Order({3, 1, 0});
    EXPECT_TRUE(PlayOnce(&source, &renderer, Blocks()));
    EXPECT_THAT(renderer.offsets(), ElementsAreArray(AllRecords(c.journal)));
  }
}

// A page table entry that doesn't point at the right record stops the play with failure, and only
// after page 1 was handed and every announced page was closed.
TEST(Player, BadPageTableEntriesEndThePlayCleanly) {
  const Bytes journal = samples::BuildJournal({});
  const TrailerParts good = PartsOf(journal);
  // Entries 2 and 3 are used as page 2's start and end, and entry 4 as page 3's start, so each
  // case spoils only page 2.
  const uint32_t start2 = good.page_table[2], end2 = good.page_table[3];
  struct Case {
    const char* name;
    uint32_t start, end;
  };
  const Case cases[] = {
      {"start outside the file", 0xFFFFFF00, end2},
      {"end outside the file", start2, 0xFFFFFF00},
      {"start inside a record", start2 + 5, end2},
      {"end inside a record", start2, end2 + 3},
      {"end before start", end2, start2},
      {"start at the end page", end2, end2},
      {"end at the next start page", start2, good.page_table[4]},
      {"start at offset 0", 0, end2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrailerParts parts = good;
    parts.page_table[2] = c.start;
    parts.page_table[3] = c.end;
    const Bytes bad = WithTrailerBlock(journal, TrailerBlock(parts));
    MemorySource source(bad.data(), bad.size());
    RecordingRenderer renderer(bad);
    // No answer: default order, so page 1 plays before the bad entries are reached.
    EXPECT_FALSE(PlayOnce(&source, &renderer, Blocks()));
    // Page 1 went out whole; nothing past the fault did, and the page the
    // renderer was told about was closed.
    ASSERT_GE(renderer.handed.size(), 1u);
    // The end of document must not go out after a failed page.
    EXPECT_NE(renderer.handed.back().type, IMFR_ENDDOC);
    size_t opened = 0, closed = 0;
    // Each code 13 exchange counts as an open if it carried a block and as a close if not; the
    // counts must match.
    for (const Seen& s : renderer.exchanges) (s.kind != 0 ? opened : closed) += s.code == 13;
    EXPECT_EQ(opened, closed);
  }
}

// An aborted journal is played by walking forward, so a damaged record stops the play once the
// records before it have gone out.
TEST(Player, DamagedRecordsEndTheStreamOrderPlay) {
  samples::SampleDocument doc;
  doc.aborted = true;  // played from the front
  const Bytes journal = samples::BuildJournal(doc);
  const Expect e(journal);
  const auto& records = e.scan().records;
  // records[3] is the fourth record; the three before it must still be handed in every case.
  const uint64_t victim = records[3].offset;
  struct Case {
    const char* name;
    uint32_t field, value;
  };
  const Case cases[] = {
      {"record size below its header", 4, 8},
      {"record size 0", 4, 0},
      {"record past the end", 4, 0x7FFFFFFF},
      {"bad magic", 0, 0x12345678},
      {"too many parameters", 28, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = journal;
    // Overwrites one header word: 4 is the size, 0 the magic, 28 the parameter count.
    bytes::Store32(&bad[victim + c.field], c.value);
    MemorySource source(bad.data(), bad.size());
    RecordingRenderer renderer(bad);
    EXPECT_FALSE(PlayOnce(&source, &renderer, Blocks()));
    EXPECT_EQ(renderer.handed.size(), 3u);
  }
  // A file cut inside a record.
  const Bytes cut(journal.begin(), journal.begin() + records[4].offset + 10);
  MemorySource source(cut.data(), cut.size());
  RecordingRenderer renderer(cut);
  EXPECT_FALSE(PlayOnce(&source, &renderer, Blocks()));
  EXPECT_EQ(renderer.handed.size(), 4u);
}

// ---------------------------------------------------------------------------
// Streams and files

// Hands the stream out in pieces of 1 to 7 bytes, as a reader may.
class ChoppyStream : public ByteStream {
 public:
  explicit ChoppyStream(const Bytes& bytes, size_t from = 0) : bytes_(bytes), at_(from) {}
  bool Read(void* buffer, uint32_t size, uint32_t* got) override {
    // Pieces cycle 1, 2, ..., 7, then 1 again: call 0 gives 1 byte, call 6 gives 7, call 7 gives
    // 1; never more than asked or than remains.
    const size_t n = std::min<size_t>({size, bytes_.size() - at_, 1 + calls_++ % 7});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    *got = static_cast<uint32_t>(n);
    return true;
  }

 private:
  const Bytes& bytes_;
  size_t at_;
  size_t calls_ = 0;
};

// Stream plays ignore the page order, make no exchanges, and stamp the reader's process id into
// header bytes 24 to 27 of every record.
TEST(Player, StreamsArePlayedRecordByRecordWithTheReadersProcessId) {
  samples::SampleDocument doc;
  // Records larger than the player's first buffer make the player handle records that don't fit
  // it.
  doc.attached_bytes = 70000;  // records larger than the first buffer
  const Bytes journal = samples::BuildJournal(doc);
  const Expect e(journal);
  ChoppyStream stream(journal);
  // Consumes the 4-byte signature, so the StreamSource starts at the first record.
  ASSERT_TRUE(ReadSignature(&stream));
  StreamSource source(&stream, 0x1234);
  RecordingRenderer renderer(journal);
  renderer.answer = Order({3, 1});
  ASSERT_TRUE(PlayOnce(&source, &renderer, Blocks()));
  EXPECT_TRUE(renderer.exchanges.empty());

  ASSERT_EQ(renderer.handed.size(), e.scan().records.size());
  for (size_t i = 0; i < renderer.handed.size(); ++i) {
    const auto& r = e.scan().records[i];
    Bytes expected(journal.begin() + r.offset, journal.begin() + r.offset + r.size);
    // Only bytes 24 to 27 may differ from the journal; every other byte must come through as
    // stored.
    bytes::Store32(&expected[24], 0x1234);
    EXPECT_EQ(renderer.handed[i].bytes, expected) << "record " << i;
  }
}

// A replay that cannot keep what it is given.
class LosingReplay : public StreamReplay {
 public:
  bool Keep(const uint8_t*, uint32_t) override {
    lost_ = true;
    return false;
  }
  // Before any loss the replay yields an empty source.
  JobSource* Reread() override { return lost_ ? nullptr : &nothing_; }

 private:
  bool lost_ = false;
  MemorySource nothing_{nullptr, 0};
};

// Later copies of a stream come from what KeepingStream stored in the replay while the first copy
// was read. They must be identical to the first copy, process ids included.
TEST(Player, EveryCopyOfAStreamIsPlayedAsTheFirst) {
  samples::SampleDocument doc;
  doc.devmode_changes = true;
  doc.attached_bytes = 70000;
  const Bytes journal = samples::BuildJournal(doc);
  ChoppyStream stream(journal);
  ASSERT_TRUE(ReadSignature(&stream));
  MemoryReplay replay(0x1234);
  KeepingStream keeping(&stream, &replay);
  StreamSource source(&keeping, 0x1234);
  journal::RecordHeader header;
  uint8_t raw[32];
  // Peeking reads the first header ahead of the play; the replay must hold those bytes too, or
  // later copies would lack the first record.
  ASSERT_TRUE(source.PeekFirstHeader(&header, raw)) << "bytes read ahead are kept too";

  RecordingRenderer renderer(journal);
  renderer.answer = Order({3, 1});
  ASSERT_TRUE(PlayCopies(&source, &renderer, Blocks(), 3, &replay));
  EXPECT_EQ(renderer.copies, 3);
  EXPECT_TRUE(renderer.exchanges.empty());
  const size_t records = Expect(journal).scan().records.size();
  ASSERT_EQ(renderer.handed.size(), 3 * records);
  // Record i of a later copy must equal record i % records of the first; with 10 records, record
  // 23 is compared with record 3.
  for (size_t i = records; i < renderer.handed.size(); ++i) {
    EXPECT_EQ(renderer.handed[i].bytes, renderer.handed[i % records].bytes) << "record " << i;
  }
}

// A second copy of a stream fails when there is no replay or the replay lost bytes, and the first
// copy is still handed whole.
TEST(Player, LaterCopiesOfAStreamNeedWhatTheFirstKept) {
  const Bytes journal = samples::BuildJournal({});
  const size_t records = Expect(journal).scan().records.size();
  for (bool with_replay : {false, true}) {
    SCOPED_TRACE(with_replay ? "the replay lost bytes" : "no replay");
    // Starting at offset 4 skips the signature without calling ReadSignature.
    ChoppyStream stream(journal, 4);
    LosingReplay replay;
    KeepingStream keeping(&stream, &replay);
    StreamSource source(&keeping, 1);
    RecordingRenderer renderer(journal);
    EXPECT_FALSE(PlayCopies(&source, &renderer, Blocks(), 2, with_replay ? &replay : nullptr));
    EXPECT_EQ(renderer.copies, 1);
    EXPECT_EQ(renderer.handed.size(), records) << "the first copy is whole";
  }
}

// A stream that ends cleanly between records ends the play with success; one that ends inside a
// header or record ends it with failure. Either way, only the whole records before the cut are
// handed.
TEST(Player, StreamsCutShortOrDamagedEndThePlay) {
  const Bytes journal = samples::BuildJournal({});
  const Expect e(journal);
  const auto& records = e.scan().records;
  struct Case {
    const char* name;
    size_t length;  // bytes of the journal the stream holds
    bool result;
    size_t handed;
  };
  const Case cases[] = {
      {"ends at a record boundary", records[5].offset, true, 5},
      {"ends inside a header", records[5].offset + 20, false, 5},
      {"ends inside a record", records[5].offset + records[5].size - 1, false, 5},
      {"only the signature", 4, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes cut(journal.begin(), journal.begin() + c.length);
    // The stream starts after the signature, so "only the signature" is an empty stream, which
    // plays as success with nothing handed.
    ChoppyStream stream(cut, 4);
    StreamSource source(&stream, 1);
    RecordingRenderer renderer(cut);
    EXPECT_EQ(PlayOnce(&source, &renderer, Blocks()), c.result);
    EXPECT_EQ(renderer.handed.size(), c.handed);
  }
}

// Peeking the first header must not consume it: the job record and its random-access bit are
// visible beforehand, and the play still hands every record.
TEST(Player, FirstHeaderReadAheadIsPlayedFirst) {
  samples::SampleDocument doc;
  doc.random_access = true;
  const Bytes journal = samples::BuildJournal(doc);
  ChoppyStream stream(journal, 4);
  StreamSource source(&stream, 0);
  journal::RecordHeader header;
  uint8_t raw[32];
  ASSERT_TRUE(source.PeekFirstHeader(&header, raw));
  EXPECT_EQ(header.type, journal::IMFR_JOB);
  EXPECT_EQ(header.value & kJobRandomAccessBit, kJobRandomAccessBit);
  // The raw header is exactly the 32 bytes after the signature.
  EXPECT_EQ(Bytes(raw, raw + 32), Bytes(journal.begin() + 4, journal.begin() + 36));
  RecordingRenderer renderer(journal);
  ASSERT_TRUE(PlayOnce(&source, &renderer, Blocks()));
  EXPECT_EQ(renderer.handed.size(), Expect(journal).scan().records.size());
}

// Reading a job through FileSource hands the same records as mapping it, in both default and
// reordered plays; only the process id (77 here) differs.
TEST(Player, FilesReadInPiecesPlayLikeMappedOnes) {
  samples::SampleDocument doc;
  doc.attached_bytes = 100000;
  doc.pages = 4;
  const Bytes journal = samples::BuildJournal(doc);
  // An empty answer (default order) and a reordered one that also needs fonts moved.
  for (const auto& answer : {std::function<void(HYTAG)>(), Order({4, 1, 0})}) {
    MemorySource mapped(journal.data(), journal.size());
    RecordingRenderer from_memory(journal);
    from_memory.answer = answer;
    ASSERT_TRUE(PlayOnce(&mapped, &from_memory, Blocks()));

    imfplay::MemoryReader reader(journal);
    FileSource file(&reader, journal.size(), 77);
    RecordingRenderer from_file(journal);
    from_file.answer = answer;
    ASSERT_TRUE(PlayOnce(&file, &from_file, Blocks()));

    ASSERT_EQ(from_file.handed.size(), from_memory.handed.size());
    for (size_t i = 0; i < from_file.handed.size(); ++i) {
      Bytes expected = from_memory.handed[i].bytes;
      // Made-up blank records carry no process id, so they are compared unchanged.
      if (from_memory.handed[i].offset != kBlank) bytes::Store32(&expected[24], 77);
      EXPECT_EQ(from_file.handed[i].bytes, expected) << "record " << i;
    }
  }
}

// Counts the bytes a file source reads.
class CountingReader final : public RandomReader {
 public:
  explicit CountingReader(const Bytes& bytes) : inner_(bytes) {}
  bool ReadAt(uint64_t offset, void* buffer, uint32_t size) override {
    read += size;
    return inner_.ReadAt(offset, buffer, size);
  }
  uint64_t read = 0;

 private:
  MemoryReader inner_;
};

// A shuffled page order over a document with fonts: the renderer gets the
// document information, every font and glyph, the pages in its order
// without them, and the end, byte for byte, whether the job is mapped or
// read from a file.
TEST(Player, ShuffledPagesHandOverTheSameBytesFromMemoryAndFile) {
  // Twelve pages with fonts, so a shuffled order moves every font and glyph to the front.
  samples::SampleDocument doc;
  doc.pages = 12;
  doc.draws_per_page = 3;
  doc.attached_bytes = 300;
  const Bytes journal = samples::BuildJournal(doc);
  const Expect e(journal);
  const std::vector<uint32_t> order = {7, 2, 12, 1, 9, 3, 11, 4, 10, 5, 8, 6};
  Offsets expected = Join({{e.Latest(IMFR_DOCINFO)}, e.FontsAndGlyphs()});
  for (uint32_t page : order) expected = Join({expected, e.Page(page, true)});
  expected.push_back(e.Latest(IMFR_ENDDOC));
  // The sample must actually contain fonts and glyphs, or this test would not show that they move.
  ASSERT_EQ(e.FontsAndGlyphs().size(), 24u);

  MemorySource mapped(journal.data(), journal.size());
  RecordingRenderer from_memory(journal);
  from_memory.answer = Order(order);
  ASSERT_TRUE(PlayOnce(&mapped, &from_memory, Blocks()));
  EXPECT_THAT(from_memory.offsets(), ElementsAreArray(expected));

  MemoryReader reader(journal);
  FileSource file(&reader, journal.size(), 5);
  RecordingRenderer from_file(journal);
  from_file.answer = Order(order);
  ASSERT_TRUE(PlayOnce(&file, &from_file, Blocks()));
  ASSERT_EQ(from_file.handed.size(), expected.size());
  // Each expected record is reread from the journal. The mapped play must match it exactly, and
  // the file play must match it with process id 5 at byte 24.
  for (size_t i = 0; i < expected.size(); ++i) {
    journal::Record record;
    ASSERT_TRUE(journal::ReadRecordAt({journal.data(), journal.size()},
                                      static_cast<uint64_t>(expected[i]), &record, nullptr));
    Bytes want(record.bytes, record.bytes + record.size);
    EXPECT_EQ(from_memory.handed[i].bytes, want) << "record " << i;
    bytes::Store32(&want[24], 5);
    EXPECT_EQ(from_file.handed[i].bytes, want) << "record " << i;
  }
}

// Reaching the fonts and glyphs for a page out of order reads the headers
// of the records in between, not the records themselves.
TEST(Player, FontsForAnOutOfOrderPageDoNotReadTheOtherPages) {
  samples::SampleDocument doc;
  doc.pages = 8;
  doc.attached_bytes = 50000;
  const Bytes journal = samples::BuildJournal(doc);
  CountingReader reader(journal);
  FileSource file(&reader, journal.size(), 5);
  RecordingRenderer renderer(journal);
  // Only page 8, so the fonts of pages 1 to 7 must be found without playing those pages.
  renderer.answer = Order({8, 0});
  ASSERT_TRUE(PlayOnce(&file, &renderer, Blocks()));
  uint64_t handed = 0;
  for (const Handed& h : renderer.handed) handed += h.bytes.size();
  const size_t records = Expect(journal).scan().records.size();
  // Besides what was handed over: the trailer and its neighbours, the page
  // trailer, and at most a header for each record.
  EXPECT_LT(reader.read - handed, 32 * records + 4096) << "read " << reader.read;
}

// Counts the record headers a play reads on their own.
class HeaderCountingSource final : public JobSource {
 public:
  explicit HeaderCountingSource(const Bytes& journal) : inner_(journal.data(), journal.size()) {}
  bool random_access() const override { return true; }
  uint64_t size() const override { return inner_.size(); }
  bool RecordAt(uint64_t offset, journal::Record* record) override {
    return inner_.RecordAt(offset, record);
  }
  bool HeaderAt(uint64_t offset, journal::RecordHeader* header) override {
    ++headers;
    return inner_.HeaderAt(offset, header);
  }
  ReadStatus Next(journal::Record*) override { return ReadStatus::kFault; }
  size_t headers = 0;

 private:
  MemorySource inner_;
};

// Later copies hand over the same fonts and glyphs without searching again.
TEST(Player, LaterCopiesReuseTheFontsFound) {
  samples::SampleDocument doc;
  doc.pages = 6;
  const Bytes journal = samples::BuildJournal(doc);
  HeaderCountingSource once_source(journal);
  RecordingRenderer once(journal);
  once.answer = Order({5, 2, 6, 0});
  ASSERT_TRUE(PlayCopies(&once_source, &once, Blocks(), 1));
  // Order {5, 2, 6} needs fonts from skipped pages, so one copy reads some headers.
  EXPECT_GT(once_source.headers, 0u);

  HeaderCountingSource thrice_source(journal);
  RecordingRenderer thrice(journal);
  thrice.answer = Order({5, 2, 6, 0});
  ASSERT_TRUE(PlayCopies(&thrice_source, &thrice, Blocks(), 3));
  EXPECT_EQ(thrice_source.headers, once_source.headers);
  Offsets expected;
  for (int i = 0; i < 3; ++i) expected = Join({expected, once.offsets()});
  EXPECT_THAT(thrice.offsets(), ElementsAreArray(expected));
}

// ---------------------------------------------------------------------------
// The renderer's answers

TEST(Player, ARefusedWriteOrACancelStopsThePlay) {
  const Bytes journal = samples::BuildJournal({});
  // Cases: the first record, one in the middle, and the ninth.
  for (size_t n : {1u, 4u, 9u}) {
    SCOPED_TRACE(n);
    MemorySource source(journal.data(), journal.size());
    RecordingRenderer failing(journal);
    failing.fail_write = n;
    EXPECT_FALSE(PlayCopies(&source, &failing, Blocks(), 3));
    // Exactly n writes: the refused one is the last attempted.
    EXPECT_EQ(failing.writes, n);
    EXPECT_EQ(failing.copies, 1);

    RecordingRenderer cancelled(journal);
    cancelled.stop_after = n;
    // The same source is used again for a second play here, so a MemorySource can be played more
    // than once.
    EXPECT_FALSE(PlayCopies(&source, &cancelled, Blocks(), 3));
    EXPECT_EQ(cancelled.handed.size(), n);
  }
}

// A copy count of 0 still plays one copy. With 3 copies, each copy repeats the whole record
// sequence and all exchanges of the first.
TEST(Player, CopiesPlayTheWholeJobAgain) {
  const Bytes journal = samples::BuildJournal({});
  MemorySource source(journal.data(), journal.size());
  RecordingRenderer once(journal);
  ASSERT_TRUE(PlayCopies(&source, &once, Blocks(), 0));
  EXPECT_EQ(once.copies, 1);

  RecordingRenderer thrice(journal);
  ASSERT_TRUE(PlayCopies(&source, &thrice, Blocks(), 3));
  EXPECT_EQ(thrice.copies, 3);
  Offsets expected;
  for (int i = 0; i < 3; ++i) {
    const Offsets one = once.offsets();
    expected.insert(expected.end(), one.begin(), one.end());
  }
  EXPECT_THAT(thrice.offsets(), ElementsAreArray(expected));
  EXPECT_EQ(thrice.exchanges.size(), 3 * once.exchanges.size());
}

// Replies of every shape: which ones the player follows, which it ignores, and which it refuses
// through BadReply with nothing handed. As in these cases, tag 1 holds the page order and tag 2
// the page bytes.
TEST(Player, HostileReplies) {
  const Bytes journal = samples::BuildJournal({});
  const Expect e(journal);
  using Answer = std::function<void(HYTAG)>;
  // Adds one raw element with any tag, type, unit and data, so shapes AddWords can't make can be
  // built.
  auto element = [](uint32_t tag, uint32_t type, uint32_t unit, Bytes data) {
    return [=](HYTAG r) {
      ASSERT_TRUE(ytag::AddElement(r, tag, type, unit, data.data(),
                                   static_cast<uint32_t>(data.size())));
    };
  };
  // Runs a and then b on the same reply, which lets a case add a tag twice or add bytes beside an
  // order.
  auto both = [](Answer a, Answer b) { return [=](HYTAG r) { a(r); b(r); }; };
  struct Case {
    const char* name;
    Answer answer;
    bool played;      // false: the reply is refused and nothing is handed over
    Offsets expected;
  };
  const Offsets doc = {e.Latest(IMFR_DOCINFO)}, end = {e.Latest(IMFR_ENDDOC)};
  const Offsets in_order = Join({doc, e.Page(1), e.Page(2), e.Page(3), end});
  const Offsets blank = {kBlank, kBlank};
  const Case cases[] = {
      {"nothing answered", [](HYTAG) {}, true, in_order},
      {"bytes but no order", element(2, YTAG_UINT, 1, {1}), true, in_order},
      // A single small value is stored immediate in the block.
      {"one page, immediate", [](HYTAG r) { AddWords(r, 1, {2}); }, true,
       Join({doc, e.FontsAndGlyphs(), e.Page(2, true), end})},
      {"order without its ending 0", [](HYTAG r) { AddWords(r, 1, {2, 3}); }, true,
       Join({doc, e.FontsAndGlyphs(), e.Page(2, true), e.Page(3, true), end})},
      {"an empty order", [](HYTAG r) { AddWords(r, 1, {0, 2}); }, true, Join({doc, end})},
      {"signed page numbers", element(1, YTAG_INT, 4, {1, 0, 0, 0, 0, 0, 0, 0}), true,
       Join({doc, e.Page(1), end})},
      // Out of range: pages beyond the document come out blank.
      {"page 0xFFFFFFFF", [](HYTAG r) { AddWords(r, 1, {1, 0xFFFFFFFF, 0}); }, true,
       Join({doc, e.FontsAndGlyphs(), e.Page(1, true), blank, end})},
      {"many pages beyond the document",
       [](HYTAG r) { AddWords(r, 1, std::vector<uint32_t>(5000, 4)); }, true,
       [&] {
         // 5000 positions naming page 4 of a three-page document give 5000 blank pages, two
         // records each, after the fonts.
         Offsets out = Join({doc, e.FontsAndGlyphs()});
         for (int i = 0; i < 5000; ++i) out.insert(out.end(), blank.begin(), blank.end());
         return Join({out, end});
       }()},
      {"more bytes than positions", both(Order({2, 0}), element(2, YTAG_UINT, 1, Bytes(9000, 7))),
       true, Join({doc, e.FontsAndGlyphs(), e.Page(2, true), end})},
      {"page order twice: the first counts",
       both([](HYTAG r) { AddWords(r, 1, {3, 0}); }, [](HYTAG r) { AddWords(r, 1, {1, 0}); }),
       true, Join({doc, e.FontsAndGlyphs(), e.Page(3, true), end})},
      // Shapes the player cannot follow.
      {"order in 2-byte units", element(1, YTAG_UINT, 2, {3, 0, 1, 0, 0, 0}), false, {}},
      {"order in 8-byte units", element(1, YTAG_UINT, 8, Bytes(16, 0)), false, {}},
      {"order in 1-byte units", element(1, YTAG_UINT, 1, {3, 1, 0}), false, {}},
      {"order of 3 bytes", element(1, YTAG_UINT, 4, {1, 0, 0}), false, {}},
      {"order of 6 bytes", element(1, YTAG_UINT, 4, {1, 0, 0, 0, 2, 0}), false, {}},
      {"order as text", element(1, YTAG_TEXT, 4, {1, 0, 0, 0}), false, {}},
      {"order of type 2", element(1, 2, 4, {1, 0, 0, 0}), false, {}},
      {"bytes in 4-byte units", both(Order({1, 0}), element(2, YTAG_UINT, 4, {1, 0, 0, 0})),
       false, {}},
      {"bytes as text", element(2, YTAG_TEXT, 1, {1}), false, {}},
  };
  // Each case checks the result, the BadReply count (one exactly when refused) and the records
  // handed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(journal.data(), journal.size());
    RecordingRenderer renderer(journal);
    renderer.answer = c.answer;
    EXPECT_EQ(PlayOnce(&source, &renderer, Blocks()), c.played);
    EXPECT_EQ(renderer.bad_replies, c.played ? 0 : 1);
    EXPECT_THAT(renderer.offsets(), ElementsAreArray(c.expected));
  }
}

// A reply block whose bytes were damaged (the renderer wrote past what the
// library let it): the player reads the elements before the damage and
// nothing after it.
TEST(Player, DamagedReplyBlocks) {
  const Bytes journal = samples::BuildJournal({});
  const Expect e(journal);
  Bytes order(12, 0);
  bytes::Store32(&order[0], 3);
  // Size of the encoded order element, header included, so the cut can be measured from its start.
  const uint32_t order_size = ytag::EncodedSize(1, YTAG_UINT, 4, order.data(), 12);
  struct Case {
    const char* name;
    uint32_t cut;       // bytes of the order element kept
    bool played;
    Offsets expected;
  };
  const Offsets doc = {e.Latest(IMFR_DOCINFO)}, end = {e.Latest(IMFR_ENDDOC)};
  const Case cases[] = {
      {"whole", order_size, true, Join({doc, e.FontsAndGlyphs(), e.Page(3, true), end})},
      {"cut inside the data", order_size - 5, true,
       Join({doc, e.Page(1), e.Page(2), e.Page(3), end})},
      {"cut inside the header", 2, true, Join({doc, e.Page(1), e.Page(2), e.Page(3), end})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The kind element, then the order element cut short.
    HYTAG whole = ytag::CreateBlock(formats::kCHeapAllocator, kReplyDocument, 0);
    ASSERT_TRUE(ytag::AddElement(whole, 1, YTAG_UINT, 4, order.data(), 12));
    uint32_t length = 0;
    const uint8_t* bytes = ytag::GetBlock(whole, &length);
    // Keeps all bytes before the order element plus `cut` bytes of it; cut = 2 keeps only two
    // bytes of the element's header.
    const Bytes damaged(bytes, bytes + length - order_size + c.cut);
    ytag::CloseBlock(whole);
    BlockApi api = Blocks();
    // The create hook captures nothing, so the damaged bytes reach it through this static pointer,
    // which is reset for each case before the play.
    static const Bytes* reply_bytes;
    reply_bytes = &damaged;
    // Only the document reply is replaced by the damaged bytes; any other block is created
    // natively.
    api.create = [](uint32_t kind, uint32_t size) -> HYTAG {
      if (kind != kReplyDocument) return NativeBlockApi().create(kind, size);
      return ytag::UpdateBlock(formats::kCHeapAllocator, reply_bytes->data(),
                               static_cast<uint32_t>(reply_bytes->size()));
    };
    MemorySource source(journal.data(), journal.size());
    RecordingRenderer renderer(journal);
    EXPECT_EQ(PlayOnce(&source, &renderer, api), c.played);
    EXPECT_THAT(renderer.offsets(), ElementsAreArray(c.expected));
  }
}

}  // namespace
}  // namespace imfplay
