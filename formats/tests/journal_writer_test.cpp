#include "journal_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "byteorder.h"
#include "ledger_allocator.h"

namespace {

using namespace journal;
using Bytes = std::vector<uint8_t>;

// A sink that keeps what it is given, one entry per write.
struct MemorySink {
  Bytes bytes;
  std::vector<uint32_t> writes;
  int fail_from = 0;  // the n-th write and every later one fail (1-based); 0 never
  int fail_at = 0;    // only the n-th write fails
  int short_at = 0;   // the n-th write takes only short_count bytes
  uint32_t short_count = 0;
  bool fail_close = false;
  int opened = 0, closed = 0, released = 0;

  // With `room` set, records up to that size are offered room at the end
  // of `bytes` and assembled there; larger ones come through Write.
  uint32_t room = 0;
  int reserved = 0;

  OutputSink ops() {
    if (room == 0) return {&Open, &Write, &Close, &Release, this, nullptr, nullptr};
    return {&Open, &Write, &Close, &Release, this, &Reserve, &Commit};
  }

  Bytes room_bytes;  // where a reserved record is assembled
  static uint8_t* Reserve(void*, void* sink, uint32_t length) {
    auto* s = static_cast<MemorySink*>(sink);
    if (length > s->room) return nullptr;
    ++s->reserved;
    s->room_bytes.assign(length, 0xEE);  // what the writer does not fill shows
    return s->room_bytes.data();
  }
  static void Commit(void*, void* sink, uint32_t length) {
    auto* s = static_cast<MemorySink*>(sink);
    s->bytes.insert(s->bytes.end(), s->room_bytes.begin(), s->room_bytes.begin() + length);
  }

  static void* Open(void* self, void*, uint32_t) {
    ++static_cast<MemorySink*>(self)->opened;
    return self;
  }
  static bool Write(void*, void* sink, const void* data, uint32_t length, uint32_t* taken) {
    auto* s = static_cast<MemorySink*>(sink);
    s->writes.push_back(length);
    const int n = static_cast<int>(s->writes.size());
    if ((s->fail_from != 0 && n >= s->fail_from) || n == s->fail_at) return false;
    const uint32_t take = n == s->short_at && s->short_count < length ? s->short_count : length;
    const auto* p = static_cast<const uint8_t*>(data);
    s->bytes.insert(s->bytes.end(), p, p + take);
    *taken = take;
    return true;
  }
  static bool Close(void*, void* sink) {
    auto* s = static_cast<MemorySink*>(sink);
    ++s->closed;
    return !s->fail_close;
  }
  static void Release(void*, void* sink) { ++static_cast<MemorySink*>(sink)->released; }
};

uint32_t At(const Bytes& b, size_t offset) { return bytes::Load32(b.data() + offset); }

class JournalWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { InitWriter(&writer_, memory_.allocator(), blocks_.allocator()); }
  void TearDown() override {
    ReleaseWriter(&writer_);
    EXPECT_EQ(memory_.live(), 0u);
    EXPECT_EQ(blocks_.live(), 0u);
  }

  bool Begin() {
    ytag::Block* docinfo = ytag::CreateBlock(blocks_.allocator(), BLOCK_DOCINFO, 0);
    return BeginJournal(&writer_, sink_.ops(), nullptr, 1, docinfo);
  }

  LedgerAllocator memory_, blocks_;
  MemorySink sink_;
  JournalWriter writer_;
};

TEST_F(JournalWriterTest, LaysOutHeaderOffsetTableAndParameters) {
  ASSERT_TRUE(Begin());
  ASSERT_TRUE(WriteRecord(&writer_, IMFR_ENDCLIP, 7, 0, nullptr, nullptr));
  const uint8_t first[5] = {1, 2, 3, 4, 5}, third[2] = {9, 9};
  // The second parameter has a pointer but no length, the third a length
  // but no pointer: both are absent and take no bytes.
  const void* params[3] = {first, third, nullptr};
  const uint32_t lengths[3] = {5, 0, 2};
  ASSERT_TRUE(WriteRecord(&writer_, IMFR_BRUSH, 3, 3, params, lengths));

  const Bytes& b = sink_.bytes;
  ASSERT_EQ(b.size(), 4u + 32u + 53u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{'Y', 'I', 'M', 'F'}));
  const uint32_t plain[8] = {kRecordMagic, 32, 0, 0, IMFR_ENDCLIP, 7, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(At(b, 4 + 4 * i), plain[i]) << "field " << i;

  const size_t r = 36;
  const uint32_t with_params[12] = {kRecordMagic, 53, 0, 32, IMFR_BRUSH, 3, 0, 3, 48, 0, 0, 53};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(At(b, r + 4 * i), with_params[i]) << "field " << i;
  EXPECT_EQ(Bytes(b.begin() + r + 48, b.end()), Bytes(first, first + 5));
  EXPECT_EQ(writer_.type_offsets[IMFR_ENDCLIP], 4u);
  EXPECT_EQ(writer_.type_offsets[IMFR_BRUSH], 36u);
  EXPECT_EQ(writer_.stream_offset, 89u);
}

TEST_F(JournalWriterTest, AttachedDataFollowsItsRecordOnce) {
  ASSERT_TRUE(Begin());
  const Bytes data(1000, 0x5A);
  SetAttachedData(&writer_, data.data(), data.size());
  DrawOperation draw;
  draw.op = IMFOP_BITMAP;
  ASSERT_TRUE(WriteDrawOp(&writer_, draw));
  ASSERT_TRUE(WriteDrawOp(&writer_, draw));

  const Bytes& b = sink_.bytes;
  const uint32_t first_size = At(b, 4 + kRecSize);
  EXPECT_EQ(At(b, 4 + kRecType), uint32_t(IMFR_DRAWDATA));
  EXPECT_EQ(At(b, 4 + kRecAttached), 1000u);
  EXPECT_EQ(first_size, 32u + 16u + 40u + 1000u);
  const size_t second = 4 + first_size;
  EXPECT_EQ(At(b, second + kRecType), uint32_t(IMFR_DRAW)) << "the data was disarmed";
  EXPECT_EQ(At(b, second + kRecAttached), 0u);
  EXPECT_EQ(At(b, second + kRecPrevSize), first_size);
  EXPECT_EQ(b.size(), second + 88u);
}

TEST_F(JournalWriterTest, AttachedDataTooLargeToCopyWholeGoesInChunks) {
  ASSERT_TRUE(Begin());
  const uint32_t size = 5 << 20;
  Bytes data(size);
  for (uint32_t i = 0; i < size; ++i) data[i] = uint8_t(i * 31);
  writer_.copy_attached = true;  // as in kernel mode
  memory_.FailOver(4 << 20);
  SetAttachedData(&writer_, data.data(), size);
  ASSERT_TRUE(WriteRecord(&writer_, IMFR_DRAWDATA, 0, 0, nullptr, nullptr));
  ASSERT_EQ(sink_.writes.size(), 4u);  // signature, header, 4 MiB, 1 MiB
  EXPECT_EQ(sink_.writes[2], 4u << 20);
  EXPECT_EQ(sink_.writes[3], 1u << 20);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), sink_.bytes.end() - size));

  // With no buffer of any size the record fails before any of it is
  // written, and the stream goes on sound.
  memory_.FailOver(0);
  memory_.FailAfter(0);
  const uint32_t offset = writer_.stream_offset;
  SetAttachedData(&writer_, data.data(), 16);
  EXPECT_FALSE(WriteRecord(&writer_, IMFR_DRAWDATA, 0, 0, nullptr, nullptr));
  memory_.FailAfter(-1);
  EXPECT_EQ(sink_.writes.size(), 4u);
  EXPECT_EQ(writer_.stream_offset, offset);
  ASSERT_TRUE(WriteRecord(&writer_, IMFR_ENDCLIP, 0, 0, nullptr, nullptr));
  EXPECT_EQ(At(sink_.bytes, offset + kRecPrevSize), 32u + size)
      << "chained to the last record written";
}

TEST_F(JournalWriterTest, OwnedAttachedDataGoesToTheSinkWithoutACopy) {
  ASSERT_TRUE(Begin());
  writer_.copy_attached = true;
  Bytes data(3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  ASSERT_TRUE(WriteRecord(&writer_, IMFR_ENDCLIP, 0, 0, nullptr, nullptr));  // a record buffer
  // No memory at all: a caller's data could not be copied, owned data need
  // no copy and go as one write straight from where they lie.
  memory_.FailAfter(0);
  SetOwnedAttachedData(&writer_, data.data(), uint32_t(data.size()));
  ASSERT_TRUE(WriteRecord(&writer_, IMFR_DRAWDATA, 0, 0, nullptr, nullptr));
  EXPECT_EQ(sink_.writes.back(), data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), sink_.bytes.end() - data.size()));
  // The next record's data are a caller's again unless said otherwise.
  SetAttachedData(&writer_, data.data(), 16);
  EXPECT_FALSE(WriteRecord(&writer_, IMFR_DRAWDATA, 0, 0, nullptr, nullptr));
  memory_.FailAfter(-1);
}

TEST_F(JournalWriterTest, RecordsAssembledInTheSinksRoomAreTheRecordsItWouldBeWritten) {
  // The same records into a sink that offers room for records of up to 100
  // bytes and into one that offers none: the same bytes, the small records
  // assembled in place, the large one and the attached data written.
  const uint8_t big[200] = {1, 2, 3};
  const uint8_t data[50] = {7, 7, 7};
  const auto records = [&] {
    const void* params[1] = {big};
    const uint32_t lengths[1] = {sizeof big};
    SetAttachedData(&writer_, data, sizeof data);
    return WriteRecord(&writer_, IMFR_ENDCLIP, 1, 0, nullptr, nullptr) &&
           WriteRecord(&writer_, IMFR_DRAWDATA, 2, 0, nullptr, nullptr) &&
           WriteRecord(&writer_, IMFR_DRAW, 3, 1, params, lengths) &&
           WriteRecord(&writer_, IMFR_ENDCLIP, 4, 0, nullptr, nullptr);
  };
  ASSERT_TRUE(Begin());
  ASSERT_TRUE(records());
  const MemorySink plain = sink_;

  ReleaseWriter(&writer_);
  InitWriter(&writer_, memory_.allocator(), blocks_.allocator());
  sink_ = MemorySink{};
  sink_.room = 100;
  ASSERT_TRUE(Begin());
  ASSERT_TRUE(records());
  EXPECT_EQ(sink_.bytes, plain.bytes);
  EXPECT_EQ(sink_.reserved, 3);
  // the signature, the attached data, the record of 32 + 8 + 200 bytes
  EXPECT_EQ(sink_.writes, (std::vector<uint32_t>{4, 50, 240}));
}

TEST_F(JournalWriterTest, PageTableGrowsFromTenInlinePagesByDoubling) {
  ASSERT_TRUE(Begin());
  std::vector<uint32_t> ends;
  for (int page = 0; page < 25; ++page) {
    ASSERT_TRUE(StartPage(&writer_));
    ends.push_back(writer_.stream_offset);
    ASSERT_TRUE(EndPage(&writer_, nullptr, 0));
  }
  // The heap tables: room for 20 pages, then for 40.
  std::vector<uint32_t> tables;
  for (uint32_t size : memory_.allocations()) {
    if (size == 20 * 8 || size == 40 * 8) tables.push_back(size);
  }
  EXPECT_EQ(tables, (std::vector<uint32_t>{160, 320}));
  EXPECT_EQ(writer_.page_capacity, 40u);
  ASSERT_EQ(writer_.page_count, 25u);
  for (uint32_t page = 0; page < 25; ++page) {
    EXPECT_EQ(writer_.heap_pages[2 * page + 1], ends[page]) << "page " << page;
    EXPECT_EQ(At(sink_.bytes, writer_.heap_pages[2 * page] + kRecType), uint32_t(IMFR_STARTPAGE));
  }
}

TEST_F(JournalWriterTest, APageTableThatCannotGrowIsLeftOutOfTheTrailer) {
  ASSERT_TRUE(Begin());
  for (int page = 0; page < 10; ++page) {
    ASSERT_TRUE(StartPage(&writer_));
    ASSERT_TRUE(EndPage(&writer_, nullptr, 0));
  }
  memory_.FailOver(20 * 8 - 1);
  const uint32_t before = writer_.stream_offset;
  EXPECT_FALSE(StartPage(&writer_)) << "the eleventh page has no room in the table";
  EXPECT_GT(writer_.stream_offset, before) << "its record is in the stream all the same";
  memory_.FailOver(0);
  EXPECT_FALSE(EndPage(&writer_, nullptr, 0));
  EXPECT_FALSE(StartPage(&writer_)) << "the table is never used again";
  EXPECT_FALSE(EndPage(&writer_, nullptr, 0));
  ASSERT_TRUE(EndDocument(&writer_));

  // The trailer: pages and the type table, but no page table.
  const Bytes& b = sink_.bytes;
  const uint32_t trailer = writer_.type_offsets[IMFR_DOCTRAILER];
  ASSERT_NE(trailer, 0u);
  EXPECT_EQ(At(b, trailer + kRecValue), 12u);
  const uint32_t block_start = At(b, trailer + kRecOffsetTable);
  const uint32_t block_end = At(b, trailer + kRecOffsetTable + 4);
  const uint8_t* block = b.data() + trailer + block_start;
  YTagElement e;
  EXPECT_EQ(ytag::FindUINT(block, block_end - block_start, kDocTrailerPages, 0), 12u);
  EXPECT_TRUE(ytag::FindElement(block, block_end - block_start, kDocTrailerTypeTable, &e));
  EXPECT_FALSE(ytag::FindElement(block, block_end - block_start, kDocTrailerPageTable, &e));
}

TEST_F(JournalWriterTest, EveryDocumentStartsWithCleanState) {
  for (int document = 0; document < 2; ++document) {
    SCOPED_TRACE(document);
    sink_.bytes.clear();
    ASSERT_TRUE(Begin());
    ASSERT_TRUE(StartPage(&writer_));
    ASSERT_TRUE(EndPage(&writer_, nullptr, 0));
    ASSERT_TRUE(EndDocument(&writer_));
    EXPECT_EQ(At(sink_.bytes, 4 + kRecPrevSize), 0u) << "the first record chains to nothing";
    EXPECT_EQ(writer_.page_count, 1u);
    EXPECT_EQ(writer_.type_offsets[IMFR_JOB] + 32, sink_.bytes.size());
  }
  EXPECT_EQ(sink_.closed, 2);
  EXPECT_EQ(sink_.released, 2);
}

TEST_F(JournalWriterTest, AFailedFinalFlushFailsTheDocument) {
  ASSERT_TRUE(Begin());
  sink_.fail_close = true;
  EXPECT_FALSE(EndDocument(&writer_));
  EXPECT_EQ(sink_.released, 1);
}

TEST_F(JournalWriterTest, AFailedWriteEndsTheDocumentWithoutLeaks) {
  ASSERT_TRUE(Begin());
  ASSERT_TRUE(StartPage(&writer_));
  sink_.fail_from = static_cast<int>(sink_.writes.size()) + 1;
  EXPECT_FALSE(EndPage(&writer_, nullptr, 0));
  EXPECT_FALSE(EndDocument(&writer_)) << "the end-of-document record is not reached";
  EXPECT_EQ(sink_.released, 1) << "the sink is released all the same";
}

// One write of a document fails, or takes fewer bytes than it was given,
// while every later write would succeed. The stream has a hole from there
// on: that step and every later one fail, nothing more reaches the sink,
// and the document fails. Every write is tried in turn: the signature (four
// bytes count only when all four were taken), records, attached data, the
// trailer and the end marker.
TEST_F(JournalWriterTest, AFailedOrShortWriteBreaksTheRestOfTheDocument) {
  const Bytes data(3000, 0x5A);
  auto draw = [&](bool attached) {
    if (attached) SetAttachedData(&writer_, data.data(), static_cast<uint32_t>(data.size()));
    DrawOperation op;
    op.op = attached ? IMFOP_BITMAP : IMFOP_RECT;
    return WriteDrawOp(&writer_, op);
  };
  const std::vector<std::function<bool()>> steps = {
      [&] { return Begin(); },
      [&] { return StartPage(&writer_); },
      [&] { return draw(false); },
      [&] { return draw(true); },
      [&] { return EndPage(&writer_, nullptr, 0); },
      [&] { return StartPage(&writer_); },
      [&] { return EndPage(&writer_, nullptr, 0); },
      [&] { return EndDocument(&writer_); },
  };
  auto fresh = [&] {
    ReleaseWriter(&writer_);
    InitWriter(&writer_, memory_.allocator(), blocks_.allocator());
    writer_.copy_attached = true;
    sink_ = MemorySink{};
  };
  fresh();
  for (const auto& step : steps) ASSERT_TRUE(step());
  const MemorySink clean = sink_;
  ASSERT_GE(clean.writes.size(), 10u);

  for (int n = 1; n <= static_cast<int>(clean.writes.size()); ++n) {
    for (bool short_write : {false, true}) {
      SCOPED_TRACE(std::string(short_write ? "short" : "failed") + " write " + std::to_string(n));
      fresh();
      if (short_write) {
        sink_.short_at = n;
        sink_.short_count = clean.writes[n - 1] - 1;
      } else {
        sink_.fail_at = n;
      }
      bool failed = false;
      for (size_t i = 0; i < steps.size(); ++i) {
        const bool ok = steps[i]();
        EXPECT_FALSE(failed && ok) << "step " << i << " succeeded after a failed one";
        failed = failed || !ok;
      }
      EXPECT_TRUE(failed) << "the document succeeded";
      EXPECT_EQ(sink_.writes.size(), size_t(n)) << "written after the hole";
      ASSERT_LE(sink_.bytes.size(), clean.bytes.size());
      EXPECT_TRUE(std::equal(sink_.bytes.begin(), sink_.bytes.end(), clean.bytes.begin()));
      EXPECT_EQ(sink_.released, 1);
    }
  }
}

TEST_F(JournalWriterTest, ADevmodeChangeBeforeTheFirstPageRewritesTheJobHeader) {
  ytag::Block* docinfo = ytag::CreateBlock(blocks_.allocator(), BLOCK_DOCINFO, 0);
  const wchar_t address[] = L"LPT1:";
  const Bytes old_devmode(300, 1), new_devmode(310, 2);
  ASSERT_TRUE(ytag::AddElement(docinfo, kDocInfoAddress, YTAG_TEXT, 2, address, sizeof address));
  ASSERT_TRUE(ytag::AddElement(docinfo, kDocInfoDevmode, YTAG_UINT, 2, old_devmode.data(), 300));
  ASSERT_TRUE(BeginJournal(&writer_, sink_.ops(), nullptr, 1, docinfo));
  ASSERT_TRUE(ChangeDevmode(&writer_, new_devmode.data(), new_devmode.size()));
  ASSERT_TRUE(StartPage(&writer_));

  const Bytes& b = sink_.bytes;
  const uint32_t docinfo_at = writer_.type_offsets[IMFR_DOCINFO];
  const uint32_t start = At(b, docinfo_at + kRecOffsetTable);
  const uint32_t end = At(b, docinfo_at + kRecOffsetTable + 4);
  YTagElement e;
  ASSERT_TRUE(ytag::FindElement(b.data() + docinfo_at + start, end - start, kDocInfoDevmode, &e));
  EXPECT_EQ(Bytes(e.data, e.data + e.length), new_devmode);
  ASSERT_TRUE(ytag::FindElement(b.data() + docinfo_at + start, end - start, kDocInfoAddress, &e));
  EXPECT_EQ(e.length, sizeof address);
  EXPECT_EQ(writer_.type_offsets[IMFR_DEVMODE], 0u) << "no devmode record";

  ASSERT_TRUE(EndPage(&writer_, nullptr, 0));
  ASSERT_TRUE(ChangeDevmode(&writer_, old_devmode.data(), old_devmode.size()));
  EXPECT_NE(writer_.type_offsets[IMFR_DEVMODE], 0u) << "between pages it is a record";
}

TEST_F(JournalWriterTest, ScratchGrowsKeepsItsContentAndEmptiesOnFailure) {
  Scratch scratch = {};
  ASSERT_EQ(GetScratch(&scratch, memory_.allocator(), 16), 16u);
  std::memset(scratch.data, 7, 16);
  ASSERT_EQ(GetScratch(&scratch, memory_.allocator(), 8), 16u) << "it never shrinks";
  ASSERT_EQ(GetScratch(&scratch, memory_.allocator(), 64), 64u);
  EXPECT_EQ(scratch.data[15], 7);
  EXPECT_EQ(scratch.data[16], 0);
  memory_.FailAfter(0);
  EXPECT_EQ(GetScratch(&scratch, memory_.allocator(), 128), 0u);
  EXPECT_EQ(scratch.data, nullptr);
  memory_.FailAfter(-1);
  ReleaseScratch(&scratch, memory_.allocator());
}

}  // namespace
