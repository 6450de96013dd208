// Journals built byte by byte for the reader's tests: records with the
// parameters, blocks and tables a test asks for, sound or damaged on purpose.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "byteorder.h"
#include "c_heap_allocator.h"
#include "journal_check.h"
#include "journal_writer.h"
#include "tagblock.h"
#include "vector_sink.h"

namespace journal_test {

using namespace journal;
using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Building journals byte by byte

using formats::kCHeapAllocator;

struct Element {
  uint32_t tag, type, unit;
  Bytes data;
};

inline Bytes Word(uint32_t value) {
  return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

inline Bytes Words(const std::vector<uint32_t>& values) {
  Bytes out;
  for (uint32_t v : values) {
    const Bytes w = Word(v);
    out.insert(out.end(), w.begin(), w.end());
  }
  return out;
}

// A one-page journal written by the journal writer, whose page `draw` fills.
inline Bytes OnePage(const std::function<void(JournalWriter*)>& draw) {
  Bytes out;
  JournalWriter w;
  InitWriter(&w, kCHeapAllocator, kCHeapAllocator);
  ytag::Block* docinfo = ytag::CreateBlock(kCHeapAllocator, BLOCK_DOCINFO, 0);
  const Bytes devmode(kDevmodeMinSize, 0);
  EXPECT_TRUE(ytag::AddElement(docinfo, kDocInfoDevmode, YTAG_UINT, 2, devmode.data(),
                               uint32_t(devmode.size())));
  EXPECT_TRUE(BeginJournal(&w, VectorSink(&out), nullptr, 1, docinfo));
  EXPECT_TRUE(StartPage(&w));
  draw(&w);
  EXPECT_TRUE(EndPage(&w, nullptr, 0));
  EXPECT_TRUE(EndDocument(&w));
  ReleaseWriter(&w);
  return out;
}

inline Bytes Utf16(const std::u16string& text) {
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
inline Bytes Block(uint32_t kind, const std::vector<Element>& elements) {
  ytag::Block* block = ytag::CreateBlock(kCHeapAllocator, kind, 0);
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
inline Bytes Devmode() {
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
inline Bytes FontDescriptor() {
  Bytes descriptor = Words({kRecordMagic, 32, 0, 0, IMFR_STARTPAGE, 0, 0, 0});
  descriptor.resize(232, 0x11);
  return descriptor;
}
inline constexpr uint32_t kFontDescriptorAt = 40;  // behind the header and a 2-entry offset table

// A two-page document: a page with a font, glyph, brush, colour rectangle,
// bitmap band with attached rows and a clip end; a devmode change; a page
// with a grey glyph run; then the closing records.
struct TwoPages {
  Bytes bytes;
  uint32_t job, docinfo, start1, font, glyph, brush, rect, bitmap, endclip, end1, trailer1;
  uint32_t devmode, start2, glyphrun, end2, trailer2, enddoc, doctrailer, jobend;
};

inline const Bytes kBitmapHeader(108, 0x80);
inline const Bytes kBandRows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
inline const Bytes kRunList = Words({1, 3, 7, 42, 0, 0});

inline TwoPages BuildTwoPages(const std::function<void(Tables&)>& edit_trailer = nullptr) {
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

inline Bytes ZeroPages() {
  JournalBuilder b;
  b.JobStart();
  b.DocInfo();
  b.EndDoc();
  b.JobEnd();
  return b.bytes();
}

inline std::vector<uint32_t> Types(const ScanResult& scan) {
  std::vector<uint32_t> types;
  for (const RecordSummary& r : scan.records) types.push_back(r.type);
  return types;
}

inline void Set32(Bytes& bytes, uint64_t at, uint32_t value) { bytes::Store32(&bytes[at], value); }
inline uint32_t Get32(const Bytes& bytes, uint64_t at) { return bytes::Load32(&bytes[at]); }

}  // namespace journal_test
