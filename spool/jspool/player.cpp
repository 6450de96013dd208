#include "player.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "byteorder.h"
#include "c_heap_allocator.h"

namespace imfplay {

using journal::Record;

// ---------------------------------------------------------------------------
// Blocks on the C heap

namespace {

using formats::kCHeapAllocator;

HYTAG NativeCreate(uint32_t kind, uint32_t size) { return ytag::CreateBlock(kCHeapAllocator, kind, size); }
HYTAG NativeUpdate(const void* block, uint32_t length) {
  return ytag::UpdateBlock(kCHeapAllocator, block, length);
}
int NativeClose(HYTAG handle) { return ytag::CloseBlock(handle); }
int NativeAdd(HYTAG handle, uint32_t tag, uint32_t type, uint32_t unit, const void* data,
              uint32_t length) {
  return ytag::AddElement(handle, tag, type, unit, data, length);
}
int NativeGetElement(HYTAG handle, uint32_t tag, YTagElement* element) {
  return ytag::GetElement(handle, tag, element);
}
uint32_t NativeGetUint(HYTAG handle, uint32_t tag, uint32_t default_value) {
  return ytag::GetUINT(handle, tag, default_value);
}

}  // namespace

const BlockApi& NativeBlockApi() {
  static const BlockApi api = {&NativeCreate,     &NativeUpdate, &NativeClose, &NativeAdd,
                               &NativeGetElement, &NativeGetUint};
  return api;
}

// ---------------------------------------------------------------------------
// Sources

RecordBuffer::~RecordBuffer() { std::free(data_); }

bool RecordBuffer::Reserve(uint32_t size) {
  if (size <= capacity_) return true;
  void* grown = std::realloc(data_, size);
  if (grown == nullptr) return false;
  data_ = static_cast<uint8_t*>(grown);
  capacity_ = size;
  return true;
}

bool JobSource::HeaderAt(uint64_t offset, journal::RecordHeader* header) {
  Record record;
  if (!RecordAt(offset, &record)) return false;
  header->size = record.size;
  header->attached = record.attached_size;
  header->prev_size = record.prev_size;
  header->type = record.type;
  header->value = record.value;
  header->param_count = record.param_count;
  return true;
}

namespace {

// Checks the header in `bytes` of a record at `offset` in a job of `size`
// bytes: sound on its own, and ending within the job.
bool CheckedHeader(const uint8_t* bytes, uint64_t offset, uint64_t size,
                   journal::RecordHeader* header) {
  return journal::ParseHeader(bytes, offset, header, nullptr) && header->size <= size - offset;
}

bool HeaderFits(uint64_t offset, uint64_t size) {
  return offset >= journal::kSignatureSize && offset <= size &&
         size - offset >= journal::kRecordHeaderSize;
}

}  // namespace

bool MemorySource::RecordAt(uint64_t offset, Record* record) {
  return journal::ReadRecordAt(journal_, offset, record, nullptr);
}

bool MemorySource::HeaderAt(uint64_t offset, journal::RecordHeader* header) {
  return HeaderFits(offset, journal_.size) &&
         CheckedHeader(journal_.data + offset, offset, journal_.size, header);
}

namespace {

// Reads the rest of a record whose checked header is in `buffer` and whose
// remaining bytes come from `read(at, count)`, growing the buffer with the
// bytes that arrive.
template <typename ReadMore>
bool FillRecord(RecordBuffer* buffer, uint32_t size, ReadMore read) {
  uint32_t have = journal::kRecordHeaderSize;
  while (have < size) {
    const uint32_t step = std::max(have, kInitialRecordBuffer);
    const uint32_t chunk = std::min(size - have, step);
    if (!buffer->Reserve(have + chunk) || !read(buffer->data() + have, have, chunk)) return false;
    have += chunk;
  }
  return true;
}

// Checks the assembled record and stamps the reader's process id into the
// header's reserved field, as records read into the buffer are handed over.
bool FinishRecord(RecordBuffer* buffer, uint32_t size, uint64_t offset, uint32_t process_id,
                  Record* record) {
  if (!journal::ParseRecord(buffer->data(), size, offset, record, nullptr)) return false;
  bytes::Store32(buffer->data() + journal::kRecReserved, process_id);
  return true;
}

}  // namespace

bool FileSource::HeaderAt(uint64_t offset, journal::RecordHeader* header) {
  uint8_t bytes[journal::kRecordHeaderSize];
  return HeaderFits(offset, size_) && reader_->ReadAt(offset, bytes, sizeof bytes) &&
         CheckedHeader(bytes, offset, size_, header);
}

bool FileSource::RecordAt(uint64_t offset, Record* record) {
  using journal::kRecordHeaderSize;
  if (offset < journal::kSignatureSize || offset > size_ || size_ - offset < kRecordHeaderSize) {
    return false;
  }
  journal::RecordHeader header;
  if (!buffer_.Reserve(kInitialRecordBuffer) ||
      !reader_->ReadAt(offset, buffer_.data(), kRecordHeaderSize) ||
      !journal::ParseHeader(buffer_.data(), offset, &header, nullptr) ||
      header.size > size_ - offset) {
    return false;
  }
  const bool filled = FillRecord(&buffer_, header.size, [&](uint8_t* to, uint32_t at, uint32_t n) {
    return reader_->ReadAt(offset + at, to, n);
  });
  return filled && FinishRecord(&buffer_, header.size, offset, process_id_, record);
}

uint32_t ReadFully(ByteStream* stream, void* buffer, uint32_t size) {
  auto* to = static_cast<uint8_t*>(buffer);
  uint32_t have = 0;
  while (have < size) {
    uint32_t got = 0;
    // A reader that claims more than it was asked for is not believed.
    if (!stream->Read(to + have, size - have, &got) || got == 0 || got > size - have) break;
    have += got;
  }
  return have;
}

bool ReadSignature(ByteStream* stream) {
  uint8_t signature[journal::kSignatureSize];
  return ReadFully(stream, signature, sizeof signature) == sizeof signature &&
         std::memcmp(signature, journal::kSignature, sizeof signature) == 0;
}

bool StreamSource::PeekFirstHeader(journal::RecordHeader* header,
                                   uint8_t raw[journal::kRecordHeaderSize]) {
  if (peeked_ || offset_ != journal::kSignatureSize) return false;
  if (ReadFully(stream_, peek_, sizeof peek_) != sizeof peek_ ||
      !journal::ParseHeader(peek_, offset_, header, nullptr)) {
    return false;
  }
  std::memcpy(raw, peek_, sizeof peek_);
  peeked_ = true;
  return true;
}

ReadStatus StreamSource::Next(Record* record) {
  using journal::kRecordHeaderSize;
  if (!buffer_.Reserve(kInitialRecordBuffer)) return ReadStatus::kFault;
  uint8_t* header_bytes = buffer_.data();
  if (peeked_) {
    std::memcpy(header_bytes, peek_, kRecordHeaderSize);
    peeked_ = false;
  } else {
    const uint32_t got = ReadFully(stream_, header_bytes, kRecordHeaderSize);
    if (got == 0) return ReadStatus::kEnd;
    if (got < kRecordHeaderSize) return ReadStatus::kFault;
  }
  journal::RecordHeader header;
  if (!journal::ParseHeader(header_bytes, offset_, &header, nullptr)) return ReadStatus::kFault;
  const bool filled = FillRecord(&buffer_, header.size, [&](uint8_t* to, uint32_t, uint32_t n) {
    return ReadFully(stream_, to, n) == n;
  });
  if (!filled || !FinishRecord(&buffer_, header.size, offset_, process_id_, record)) {
    return ReadStatus::kFault;
  }
  offset_ += header.size;
  return ReadStatus::kRecord;
}

bool MemoryStream::Read(void* buffer, uint32_t size, uint32_t* got) {
  const size_t n = std::min<size_t>(size, size_ - at_);
  if (n != 0) std::memcpy(buffer, data_ + at_, n);
  at_ += n;
  *got = static_cast<uint32_t>(n);
  return true;
}

bool KeepingStream::Read(void* buffer, uint32_t size, uint32_t* got) {
  const bool ok = from_->Read(buffer, size, got);
  // A reader that claims more than it was asked for is not believed (and
  // ReadFully drops those bytes too).
  if (ok && *got != 0 && *got <= size) replay_->Keep(static_cast<const uint8_t*>(buffer), *got);
  return ok;
}

bool MemoryReplay::Keep(const uint8_t* bytes, uint32_t size) {
  kept_.insert(kept_.end(), bytes, bytes + size);
  return true;
}

JobSource* MemoryReplay::Reread() {
  source_.reset();
  stream_ = std::make_unique<MemoryStream>(kept_.data(), kept_.size());
  source_ = std::make_unique<StreamSource>(stream_.get(), process_id_);
  return source_.get();
}

// ---------------------------------------------------------------------------
// Playing

namespace {

using journal::kTypeOffsetEntries;

// A block handle that is closed when it goes out of scope.
class BlockRef {
 public:
  BlockRef(const BlockApi& api, HYTAG handle) : api_(api), handle_(handle) {}
  BlockRef(const BlockRef&) = delete;
  BlockRef& operator=(const BlockRef&) = delete;
  ~BlockRef() {
    if (handle_ != nullptr) api_.close(handle_);
  }
  HYTAG get() const { return handle_; }

 private:
  const BlockApi& api_;
  HYTAG handle_;
};

// The tables of the document trailer, copied out of its block.
struct Tables {
  uint32_t page_count = 0;
  bool has_types = false;
  uint32_t types[kTypeOffsetEntries] = {};
  bool has_pages = false;
  std::vector<uint32_t> pages;  // 2 entries per page: IMFR_STARTPAGE, IMFR_ENDPAGE
};

// What the renderer answered to the document exchange.
struct PageOrder {
  bool given = false;              // the reply carried a page order
  std::vector<uint32_t> pages;     // 1-based page numbers, without the ending 0
  bool has_bytes = false;          // the reply carried a byte per position
  std::vector<uint8_t> bytes;
};

uint32_t Largest(uint32_t a, uint32_t b) { return a > b ? a : b; }

class Play {
 public:
  Play(JobSource* source, Renderer* renderer, const BlockApi& blocks, JobIndex* index)
      : source_(source), renderer_(renderer), blocks_(blocks), index_(index) {}

  bool Run() {
    if (!source_->random_access()) return PlayStream();
    Record trailer;
    if (!FindTrailer(&trailer) || trailer.params[0] == nullptr) {
      return PlayInStreamOrder(journal::kSignatureSize);
    }
    BlockRef block(blocks_, blocks_.update(trailer.params[0], trailer.param_sizes[0]));
    if (block.get() == nullptr) return PlayInStreamOrder(journal::kSignatureSize);
    Tables tables = ReadTables(block.get());

    BlockRef reply(blocks_,
                   renderer_->can_exchange() ? blocks_.create(kReplyDocument, 0) : nullptr);
    if (reply.get() != nullptr) renderer_->Exchange(kExchangeDocument, block.get(), reply.get());
    return PlayWithTables(tables, reply.get());
  }

 private:
  // Hands one record over and asks whether to go on.
  bool Hand(const uint8_t* bytes, uint32_t size) {
    return renderer_->WriteRecord(bytes, size) && !renderer_->ShouldStop();
  }
  bool Hand(const Record& record) { return Hand(record.bytes, record.size); }

  bool PlayStream() {
    for (;;) {
      Record record;
      switch (source_->Next(&record)) {
        case ReadStatus::kRecord:
          if (!Hand(record)) return false;
          break;
        case ReadStatus::kEnd:
          return true;
        case ReadStatus::kFault:
          return false;
      }
    }
  }

  bool PlayInStreamOrder(uint64_t offset) {
    while (offset < source_->size()) {
      Record record;
      if (!source_->RecordAt(offset, &record) || !Hand(record)) return false;
      offset += record.size;
    }
    return true;
  }

  // The end-of-stream IMFR_JOB fills the last 32 bytes; the trailer is one
  // of the few records before it, found by stepping back through
  // cjPrevRecord.
  bool FindTrailer(Record* trailer) {
    using namespace journal;
    const uint64_t size = source_->size();
    if (size < kSignatureSize + kRecordHeaderSize) return false;
    Record current;
    if (!source_->RecordAt(size - kRecordHeaderSize, &current) || current.type != IMFR_JOB ||
        current.value != kJobEndValue) {
      return false;
    }
    for (int step = 0; step < kTrailerSearchDepth; ++step) {
      const uint64_t here = current.offset;
      const uint32_t back = current.prev_size;
      if (back == 0 || back > here - kSignatureSize) return false;
      Record previous;
      if (!source_->RecordAt(here - back, &previous) || previous.size != back) return false;
      if (previous.type == IMFR_DOCTRAILER) {
        *trailer = previous;
        return true;
      }
      current = previous;
    }
    return false;
  }

  Tables ReadTables(HYTAG block) {
    Tables tables;
    tables.page_count = blocks_.get_uint(block, journal::kDocTrailerPages, 0);
    YTagElement element;
    if (blocks_.get_element(block, journal::kDocTrailerTypeTable, &element) &&
        element.unit == 4 && element.length >= 4 * kTypeOffsetEntries) {
      tables.has_types = true;
      for (uint32_t t = 0; t < kTypeOffsetEntries; ++t) {
        tables.types[t] = bytes::Load32(element.data + 4 * t);
      }
    }
    if (blocks_.get_element(block, journal::kDocTrailerPageTable, &element) &&
        element.unit == 4 && element.length / 8 >= tables.page_count) {
      tables.has_pages = true;
      tables.pages.resize(2 * size_t{tables.page_count});
      for (size_t i = 0; i < tables.pages.size(); ++i) {
        tables.pages[i] = bytes::Load32(element.data + 4 * i);
      }
    }
    return tables;
  }

  // Reads the renderer's answer to the document exchange. The page order
  // is 32-bit integers, the page bytes are single bytes; an element of
  // another shape is an answer the player cannot follow, and the play fails
  // rather than guess (false). Missing elements leave the defaults:
  // document order, no bytes.
  static bool ReadPageOrder(const BlockApi& blocks, HYTAG reply, uint32_t page_count,
                            PageOrder* order) {
    YTagElement element;
    if (reply != nullptr && blocks.get_element(reply, kTagPageOrder, &element)) {
      if (!IsInteger(element) || element.unit != 4 || element.length % 4 != 0) return false;
      order->given = true;
      // A list without its ending 0 ends with the element.
      for (uint32_t i = 0; i < element.length / 4; ++i) {
        const uint32_t page = bytes::Load32(element.data + 4 * i);
        if (page == 0) break;
        order->pages.push_back(page);
      }
    }
    if (reply != nullptr && blocks.get_element(reply, kTagPageBytes, &element)) {
      if (!IsInteger(element) || element.unit != 1) return false;
      order->has_bytes = true;
      order->bytes.assign(element.data, element.data + element.length);
    }
    if (!order->given) {
      order->pages.reserve(page_count);
      for (uint32_t page = 1; page <= page_count; ++page) order->pages.push_back(page);
    }
    return true;
  }

  static bool IsInteger(const YTagElement& element) {
    return element.type == YTAG_INT || element.type == YTAG_UINT;
  }

  // The record at `offset` when it is of `type`.
  bool RecordOfType(uint64_t offset, uint32_t type, Record* record) {
    return source_->RecordAt(offset, record) && record->type == type;
  }

  bool PlayWithTables(const Tables& tables, HYTAG reply) {
    using namespace journal;
    Record docinfo, enddoc;
    if (!tables.has_types || !tables.has_pages ||
        !RecordOfType(tables.types[IMFR_ENDDOC], IMFR_ENDDOC, &enddoc) ||
        !RecordOfType(tables.types[IMFR_DOCINFO], IMFR_DOCINFO, &docinfo)) {
      return PlayInStreamOrder(kSignatureSize);
    }
    PageOrder order;
    if (!ReadPageOrder(blocks_, reply, tables.page_count, &order)) {
      renderer_->BadReply();
      return false;
    }
    if (!Hand(docinfo)) return false;

    bool exclude_fonts = false;
    if (order.given) {
      uint64_t previous = 0;
      bool skips = false;
      for (uint32_t page : order.pages) {
        skips = skips || page > previous + 1;
        previous = page;
      }
      // A page that comes before pages it follows in the document would
      // miss fonts and glyphs those pages introduced: send them all first.
      if (skips) {
        if (!PlayFontsAndGlyphs(tables)) return false;
        exclude_fonts = true;
      }
    }

    for (size_t position = 0; position < order.pages.size(); ++position) {
      if (!PlayPage(tables, order, position, exclude_fonts)) return false;
    }
    return RecordOfType(tables.types[IMFR_ENDDOC], IMFR_ENDDOC, &enddoc) && Hand(enddoc);
  }

  // Every IMFR_FONT and IMFR_GLYPH between the document information and the
  // end of the document, in stream order. The type offset table gives the
  // latest of each, so the search ends there. Only record headers are read
  // on the way: the pages in between are played later, if at all, and read
  // then.
  bool PlayFontsAndGlyphs(const Tables& tables) {
    using namespace journal;
    const uint64_t last = Largest(tables.types[IMFR_FONT], tables.types[IMFR_GLYPH]);
    const uint64_t limit = std::min<uint64_t>(tables.types[IMFR_ENDDOC], last + 1);
    const uint64_t from = tables.types[IMFR_DOCINFO];
    if (index_ != nullptr && index_->fonts_known && index_->fonts_from == from &&
        index_->fonts_limit == limit) {
      return HandAll(index_->fonts);
    }
    std::vector<uint64_t> found;
    if (!FindFontsAndGlyphsByPage(tables, from, limit, &found)) {
      found.clear();
      if (!FindFontsAndGlyphs(from, limit, &found)) {
        // The walk met a record it cannot step over: hand what lies before
        // it, then fail as reading that record fails.
        HandAll(found);
        return false;
      }
    }
    if (index_ != nullptr) {
      index_->fonts_known = true;
      index_->fonts_from = from;
      index_->fonts_limit = limit;
      index_->fonts = found;
    }
    return HandAll(found);
  }

  // Hands over the records at `offsets`.
  bool HandAll(const std::vector<uint64_t>& found) {
    // The records lie apart: ask for a few ahead while handing one over.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < found.size() && i < kAhead; ++i) source_->WillRead(found[i]);
    for (size_t i = 0; i < found.size(); ++i) {
      if (i + kAhead < found.size()) source_->WillRead(found[i + kAhead]);
      Record record;
      if (!source_->RecordAt(found[i], &record) || !Hand(record)) return false;
    }
    return true;
  }

  static bool IsFontOrGlyph(uint32_t type) {
    return type == journal::IMFR_FONT || type == journal::IMFR_GLYPH;
  }

  // The offsets of the fonts and glyphs from `from` on, while the offset is
  // below `limit`, one header after the other. False when a header cannot
  // be read; `found` then holds those before it.
  bool FindFontsAndGlyphs(uint64_t from, uint64_t limit, std::vector<uint64_t>* found) {
    for (uint64_t offset = from; offset < limit;) {
      journal::RecordHeader header;
      if (!source_->HeaderAt(offset, &header)) return false;
      if (IsFontOrGlyph(header.type)) found->push_back(offset);
      offset += header.size;
    }
    return true;
  }

  // The same search cut at the pages' starts, with many pieces walked side
  // by side: one walk waits on each header in turn, while the pieces'
  // headers can be fetched together. Every piece but the last must end
  // exactly where the next begins, which makes the pieces together the one
  // walk; when they do not (or a header cannot be read), false, and the
  // caller walks from the start.
  bool FindFontsAndGlyphsByPage(const Tables& tables, uint64_t from, uint64_t limit,
                                std::vector<uint64_t>* found) {
    std::vector<uint64_t> bounds{from};
    for (uint32_t page = 0; page < tables.page_count; ++page) {
      const uint64_t start = tables.pages[2 * size_t{page}];
      if (start >= limit) break;
      if (start <= bounds.back()) return false;
      bounds.push_back(start);
    }
    bounds.push_back(limit);
    const size_t pieces = bounds.size() - 1;

    struct Walk {
      uint64_t offset;
      size_t piece;
    };
    constexpr size_t kSideBySide = 32;
    std::vector<Walk> walks;
    size_t next = 0;
    while (next < pieces && walks.size() < kSideBySide) {
      source_->WillRead(bounds[next]);
      walks.push_back({bounds[next], next});
      ++next;
    }
    while (!walks.empty()) {
      for (size_t i = 0; i < walks.size();) {
        Walk& walk = walks[i];
        const uint64_t end = bounds[walk.piece + 1];
        journal::RecordHeader header;
        if (!source_->HeaderAt(walk.offset, &header)) return false;
        if (IsFontOrGlyph(header.type)) found->push_back(walk.offset);
        walk.offset += header.size;
        if (walk.offset < end) {
          source_->WillRead(walk.offset);
          ++i;
          continue;
        }
        if (walk.piece + 1 < pieces && walk.offset != end) return false;
        if (next < pieces) {
          walk = {bounds[next], next};
          source_->WillRead(walk.offset);
          ++next;
          ++i;
        } else {
          walks.erase(walks.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
    }
    std::sort(found->begin(), found->end());
    return true;
  }

  bool PlayPage(const Tables& tables, const PageOrder& order, size_t position,
                bool exclude_fonts) {
    const uint32_t page = order.pages[position];
    const bool beyond = page > tables.page_count;
    const uint64_t start = beyond ? 0 : tables.pages[2 * size_t{page - 1}];
    const uint64_t end = beyond ? 0 : tables.pages[2 * size_t{page - 1} + 1];

    BlockRef block(blocks_,
                   renderer_->can_exchange() ? PageBlock(beyond, end, order, position) : nullptr);
    BlockRef reply(blocks_, block.get() != nullptr ? blocks_.create(kReplyPage, 0) : nullptr);
    const bool opened = reply.get() != nullptr;
    if (opened) renderer_->Exchange(kExchangePage, block.get(), reply.get());
    const bool played = PlayPageRecords(beyond, start, end, exclude_fonts);
    // A page opened at the renderer is closed whatever happened to it.
    if (opened) renderer_->Exchange(kExchangePage, nullptr, nullptr);
    return played;
  }

  // The block sent before a page: its page trailer (or, beyond the
  // document, a blank page's), with the reply's byte for this position and
  // the page number added. Null when there is none or it cannot be made.
  HYTAG PageBlock(bool beyond, uint64_t end, const PageOrder& order, size_t position) {
    HYTAG block = beyond ? BlankPageBlock() : PageTrailerBlock(end);
    if (block == nullptr) return nullptr;
    bool added = true;
    if (order.has_bytes && position < order.bytes.size()) {
      added = blocks_.add(block, kTagPageByte, YTAG_INT, 1, &order.bytes[position], 1);
    }
    uint8_t number[4];
    bytes::Store32(number, order.pages[position]);
    if (!added || !blocks_.add(block, kTagPageNumber, YTAG_UINT, 4, number, 4)) {
      blocks_.close(block);
      return nullptr;
    }
    return block;
  }

  HYTAG BlankPageBlock() {
    HYTAG block = blocks_.create(journal::BLOCK_PAGETRAILER, 0);
    uint8_t one[4];
    bytes::Store32(one, 1);
    if (block != nullptr && !blocks_.add(block, journal::kPageTrailerNoColor, YTAG_INT, 4, one, 4)) {
      blocks_.close(block);
      return nullptr;
    }
    return block;
  }

  // A copy of the page trailer's block when one of the two records starting
  // at the page's IMFR_ENDPAGE is the page trailer.
  HYTAG PageTrailerBlock(uint64_t end) {
    uint64_t offset = end;
    for (int i = 0; i < 2; ++i) {
      Record record;
      if (!source_->RecordAt(offset, &record)) return nullptr;
      if (record.type == journal::IMFR_PAGETRAILER) {
        return record.params[0] != nullptr
                   ? blocks_.update(record.params[0], record.param_sizes[0])
                   : nullptr;
      }
      offset += record.size;
    }
    return nullptr;
  }

  bool PlayPageRecords(bool beyond, uint64_t start, uint64_t end, bool exclude_fonts) {
    using namespace journal;
    if (beyond) {
      // A page beyond the document: an empty page of two bare records.
      uint8_t record[kRecordHeaderSize] = {};
      bytes::Store32(record + kRecMagic, kRecordMagic);
      bytes::Store32(record + kRecSize, kRecordHeaderSize);
      bytes::Store32(record + kRecType, IMFR_STARTPAGE);
      if (!Hand(record, sizeof record)) return false;
      std::memset(record, 0, sizeof record);
      bytes::Store32(record + kRecMagic, kRecordMagic);
      bytes::Store32(record + kRecSize, kRecordHeaderSize);
      bytes::Store32(record + kRecType, IMFR_ENDPAGE);
      return Hand(record, sizeof record);
    }
    Record record;
    if (!RecordOfType(start, IMFR_STARTPAGE, &record)) return false;
    for (uint64_t offset = start; offset <= end;) {
      if (offset != start && !source_->RecordAt(offset, &record)) return false;
      const bool excluded =
          exclude_fonts && (record.type == IMFR_FONT || record.type == IMFR_GLYPH);
      if (offset == end && record.type != IMFR_ENDPAGE) return false;
      if (!excluded && !Hand(record)) return false;
      if (offset == end) return true;
      offset += record.size;
    }
    // The walk stepped over the page's end: the page table is wrong.
    return false;
  }

  JobSource* source_;
  Renderer* renderer_;
  const BlockApi& blocks_;
  JobIndex* index_;
};

}  // namespace

bool PlayOnce(JobSource* source, Renderer* renderer, const BlockApi& blocks, JobIndex* index) {
  return Play(source, renderer, blocks, index).Run();
}

bool PlayCopies(JobSource* source, Renderer* renderer, const BlockApi& blocks, uint32_t copies,
                StreamReplay* replay) {
  if (copies == 0) copies = 1;
  bool result = false;
  JobIndex index;
  for (uint32_t copy = 0; copy < copies; ++copy) {
    JobSource* from = source;
    if (copy > 0 && !source->random_access()) {
      from = replay != nullptr ? replay->Reread() : nullptr;
      if (from == nullptr) return false;
    }
    renderer->BeforeCopy();
    result = PlayOnce(from, renderer, blocks, from->random_access() ? &index : nullptr);
    if (!result) break;
  }
  return result;
}

}  // namespace imfplay
