// Documents through the driver: the exact framing records, output through
// the spool buffer, and failures of memory and of the spooler.
#include <cstring>

#include "devmode_layout.h"
#include "driver_fixture.h"
#include "journal_format.h"
#include "tagblock.h"

namespace {

using namespace journal;
using Bytes = std::vector<uint8_t>;

// A document without pages. Its journal is the signature, the job header, the document
// information, ENDDOC and the closing job record.
const char kEmptyDocument[] = R"(
enable address=LPT1:
startdoc name=Doc job=4
enddoc
)";

const char kTwoPages[] = R"(
enable address=LPT1:
startdoc name=Doc job=4
startpage
sendpage
startpage
sendpage
enddoc
)";

// The header words of the record at `offset`.
struct Header {
  // The eight 32-bit header words of a record, in stream order; prev holds the size of the
  // previous record, and params the number of parameters.
  uint32_t magic, size, attached, prev, type, value, reserved, params;
};
Header HeaderAt(const Bytes& b, size_t offset) {
  Header h;
  // Indexes the eight consecutive uint32_t fields as an array, which needs Header to have no
  // padding between them.
  uint32_t* fields = &h.magic;
  for (int i = 0; i < 8; ++i) fields[i] = bytes::Load32(b.data() + offset + 4 * i);
  return h;
}

// The UTF-16 bytes of a text with its terminating zero.
Bytes Utf16(const wchar_t* text) {
  // Emits each character as its low byte, then its high byte, and stops after the zero, so L"Doc"
  // gives 8 bytes.
  Bytes out;
  for (size_t i = 0;; ++i) {
    out.push_back(uint8_t(text[i]));
    out.push_back(uint8_t(text[i] >> 8));
    if (text[i] == 0) return out;
  }
}

TEST_F(DriverTest, ADocumentWithoutPagesIsFramedExactly) {
  const Bytes journal = Play(kEmptyDocument);
  const Bytes devmode = gdiengine::BuildDevmode({});
  // The copy holds the public devmode part plus 0x400 bytes of driver extra, and its driver-extra
  // size field is rewritten to 0x400.
  const uint32_t copy_size = devmode_layout::kPublicSize + 0x400;

  // The block the job header must carry, built independently.
  Bytes copy(devmode.begin(), devmode.begin() + copy_size);
  bytes::Store16(copy.data() + devmode_layout::kDriverExtra, 0x400);
  Bytes block = {0x01, 0x00, 0x00, 0xD2};  // kind 1
  auto add = [&](uint32_t tag, uint32_t type, const Bytes& data) {
    // Packs fixed high bits, the tag type at bit 25, the tag number at bit 16 and the data length
    // in the low bits; three text characters plus the zero give a length of 8.
    const uint32_t header = 0x80000000u | 0x20000000u | (1u << 27) | (type << 25) | (tag << 16) |
                            uint32_t(data.size());
    for (int i = 0; i < 4; ++i) block.push_back(uint8_t(header >> (8 * i)));
    block.insert(block.end(), data.begin(), data.end());
  };
  add(1, YTAG_TEXT, Utf16(L"Doc"));
  add(2, YTAG_TEXT, Utf16(L"LPT1:"));
  add(3, YTAG_UINT, copy);

  // The DOCINFO record is its 32-byte header, an 8-byte offset table, then the block.
  const uint32_t docinfo_size = 32 + 8 + uint32_t(block.size());
  // 4 signature bytes, a 32-byte job header, DOCINFO, a 32-byte ENDDOC and a 32-byte closing job
  // record.
  ASSERT_EQ(journal.size(), 4 + 32 + docinfo_size + 32 + 32);
  EXPECT_EQ(Bytes(journal.begin(), journal.begin() + 4), (Bytes{'Y', 'I', 'M', 'F'}));

  struct Expected {
    size_t offset;
    Header header;
  };
  // DOCINFO follows the signature and the job header, at 4 + 32 = 36.
  const size_t docinfo = 36, enddoc = 36 + docinfo_size, end = enddoc + 32;
  // Each prev is the size of the record before it; the closing job record carries the value
  // 0xFFFFFFFF.
  const Expected records[] = {
      {4, {kRecordMagic, 32, 0, 0, IMFR_JOB, 0, 0, 0}},
      {docinfo, {kRecordMagic, docinfo_size, 0, 32, IMFR_DOCINFO, 0, 0, 1}},
      {enddoc, {kRecordMagic, 32, 0, docinfo_size, IMFR_ENDDOC, 0, 0, 0}},
      {end, {kRecordMagic, 32, 0, 32, IMFR_JOB, 0xFFFFFFFF, 0, 0}},
  };
  for (const Expected& r : records) {
    SCOPED_TRACE(r.offset);
    EXPECT_EQ(std::memcmp(journal.data() + r.offset, &r.header, 32), 0);
  }
  EXPECT_EQ(Word(journal, docinfo + 32), 40u) << "the block starts after the offset table";
  // The table's second word is the block's end, which equals the record size.
  EXPECT_EQ(Word(journal, docinfo + 36), docinfo_size);
  EXPECT_EQ(Bytes(journal.begin() + docinfo + 40, journal.begin() + enddoc), block);
  EXPECT_EQ(engine_.write_sizes().size(), 1u) << "one flush of the spool buffer";
}

TEST_F(DriverTest, TheOptionFlagsSelectTheJobStartValue) {
  const Bytes journal = Play("devmode options=0x100\n" + std::string(kEmptyDocument));
  // Option flag 0x100 makes the job record's value 2, where the plain document above has 0.
  EXPECT_EQ(Word(journal, 4 + kRecValue), 2u);
}

TEST_F(DriverTest, PagesAreFramedAndTrailed) {
  const Bytes journal = Play(kTwoPages);
  // After the job header: STARTPAGE, ENDPAGE, PAGETRAILER for each page.
  size_t at = 4;
  std::vector<uint32_t> types;
  // Walks the records by their size fields and stops at the first bad magic.
  while (at + 32 <= journal.size()) {
    const Header h = HeaderAt(journal, at);
    ASSERT_EQ(h.magic, kRecordMagic) << "at " << at;
    types.push_back(h.type);
    at += h.size;
  }
  // The walk must end exactly at the journal's last byte, with no partial record left.
  EXPECT_EQ(at, journal.size());
  EXPECT_EQ(types, (std::vector<uint32_t>{IMFR_JOB, IMFR_DOCINFO, IMFR_STARTPAGE, IMFR_ENDPAGE,
                                          IMFR_PAGETRAILER, IMFR_STARTPAGE, IMFR_ENDPAGE,
                                          IMFR_PAGETRAILER, IMFR_ENDDOC, IMFR_DOCTRAILER,
                                          IMFR_JOB}));
}

TEST_F(DriverTest, SendPageWithoutAnOpenPageFailsAndWritesNothing) {
  const Bytes journal = Play(R"(
enable
startdoc
expect-failure
sendpage
enddoc
)");
  // The same document without the page, played on a separate engine; the failed sendpage must add
  // no bytes to it.
  const Bytes empty = [&] {
    gdiengine::Engine other;
    other.Bind(&DrvEnableDriver);
    ddiplay::ScriptRunner(&other).Run("enable\nstartdoc\nenddoc\n");
    return other.output();
  }();
  EXPECT_EQ(journal, empty);
}

TEST_F(DriverTest, WithoutASpoolBufferEveryWriteGoesStraightToTheSpooler) {
  const Bytes buffered = [&] {
    gdiengine::Engine other;
    other.Bind(&DrvEnableDriver);
    ddiplay::ScriptRunner(&other).Run(kTwoPages);
    return other.output();
  }();
  // Every request over 0xFFFF bytes is refused, which rules out the 64 KiB buffer; the output must
  // still be byte-identical.
  engine_.FailAllocationsOver(0xFFFF);  // the 64 KiB buffer cannot be had
  const Bytes direct = Play(kTwoPages);
  EXPECT_EQ(direct, buffered);
  EXPECT_GT(engine_.write_sizes().size(), 10u);
  EXPECT_EQ(engine_.write_sizes()[0], 4u) << "the signature on its own";
}

TEST_F(DriverTest, AnAbortedDocumentDropsWhatIsBufferedAndLeaksNothing) {
  const Bytes journal = Play(R"(
enable
startdoc
startpage
sendpage
startpage
enddoc abort=1
expect-failure
sendpage
)");
  EXPECT_TRUE(journal.empty()) << "everything was still in the spool buffer";
}

TEST_F(DriverTest, AFailedFinalFlushFailsEndDoc) {
  ddiplay::ScriptRunner runner(&engine_);
  // The only write is the flush at the end of the document.
  const ddiplay::ScriptResult result = runner.Run(R"(
enable
startdoc
startpage
sendpage
fail-write n=1
expect-failure
enddoc
)");
  // ok means the script ran as written, including the EndDoc failure it expected.
  EXPECT_TRUE(result.ok) << result.error;
}

TEST_F(DriverTest, APdevCarriesSeveralDocuments) {
  const Bytes journal = Play(R"(
enable
startdoc name=one
startpage
sendpage
enddoc
startdoc name=two
startpage
sendpage
enddoc
)");
  // The second stream starts where the first one ended, with clean state.
  const size_t half = journal.size() / 2;
  // Two identical documents give two streams of equal length, each starting with the signature and
  // a job header whose prev is 0.
  ASSERT_EQ(journal.size() % 2, 0u);
  EXPECT_EQ(Bytes(journal.begin() + half, journal.begin() + half + 4),
            (Bytes{'Y', 'I', 'M', 'F'}));
  EXPECT_EQ(Word(journal, half + 4 + kRecPrevSize), 0u);
  // Each stream ends with the closing job record, whose prev is the trailer's size, so subtracting
  // it locates the trailer.
  const size_t first_trailer = half - 32 - HeaderAt(journal, half - 32).prev;
  const size_t second_trailer = journal.size() - 32 - HeaderAt(journal, journal.size() - 32).prev;
  EXPECT_EQ(HeaderAt(journal, second_trailer).type, uint32_t(IMFR_DOCTRAILER));
  // Both trailers hold the same tables: offsets count from each stream's start.
  const size_t table = 32 + 8;
  EXPECT_EQ(Bytes(journal.begin() + first_trailer + table, journal.begin() + half - 32),
            Bytes(journal.begin() + second_trailer + table, journal.end() - 32));
}

TEST_F(DriverTest, AllocationFailureAnywhereFailsCleanly) {
  const std::string script = R"(
enable
startdoc name=Doc
startpage
sendpage
devmode orientation=landscape
reset
startpage
sendpage
enddoc
disable
)";
  uint64_t allocations;
  Bytes reference;
  {
    gdiengine::Engine counter;
    counter.Bind(&DrvEnableDriver);
    ASSERT_TRUE(ddiplay::ScriptRunner(&counter).Run(script).ok);
    allocations = counter.allocation_count();
    reference = counter.output();
  }
  // Asks for more than ten requests, so the sweep covers more than enabling the device.
  ASSERT_GT(allocations, 10u);
  for (uint64_t n = 1; n <= allocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    gdiengine::Engine engine;
    engine.Bind(&DrvEnableDriver);
    // Refuses only the nth request, a different one in each run.
    engine.FailAllocation(n);
    const ddiplay::ScriptResult result = ddiplay::ScriptRunner(&engine).Run(script);
    engine.CheckGuards();
    EXPECT_TRUE(engine.pool_errors().empty());
    EXPECT_EQ(engine.live_blocks(), 0u) << "leaked";
    EXPECT_EQ(engine.live_palettes(), 0u);
    EXPECT_EQ(engine.live_surfaces(), 0u);
    // Either a call reported the failure, or the driver did without the
    // memory (the spool buffer, a trailer) and the journal is still whole.
    if (result.ok) {
      EXPECT_GE(engine.output().size(), 4u);
      // A whole journal ends with the closing job record, whose value field is kJobEndValue.
      EXPECT_EQ(Word(engine.output(), engine.output().size() - 32 + kRecValue), kJobEndValue);
    }
  }
}

}  // namespace
