#include "journal_writer.h"

#include <cstring>

#include "byteorder.h"

namespace journal {
namespace {

// Attached data that cannot be copied whole is written through a buffer of
// at most this many bytes.
constexpr uint32_t kMaxAttachedChunk = 0x400000;

// Offsets and sizes of a stream live in 32-bit fields.
constexpr uint64_t kMaxSize = 0xFFFFFFFFu;

// One Write that must take every byte. Anything less leaves a hole in the
// stream: the writer then writes nothing more for the document.
bool WriteAll(JournalWriter* w, const void* bytes, uint32_t length) {
  uint32_t taken = 0;
  const bool ok = w->sink.write(w->sink.context, w->sink_handle, bytes, length, &taken) &&
                  taken == length;
  if (!ok) w->stream_broken = true;
  return ok;
}

// The buffer attached data is copied into before the engine sees it (the
// graphics driver may not hand the engine memory it does not own): the
// whole size when a buffer that large can be had, else the largest power of
// two (at most 4 MiB) that can. It is obtained before the record's header
// goes out, so that a record whose data cannot be copied is left out whole.
struct CopyBuffer {
  uint8_t* data;
  uint32_t size;
};

bool GetCopyBuffer(JournalWriter* w, uint32_t size, CopyBuffer* copy) {
  copy->data = static_cast<uint8_t*>(w->memory.Allocate(size));
  copy->size = size;
  if (copy->data != nullptr) return true;
  uint32_t chunk = kMaxAttachedChunk;
  while (chunk > size) chunk >>= 1;
  for (; chunk != 0; chunk >>= 1) {
    copy->data = static_cast<uint8_t*>(w->memory.Allocate(chunk));
    if (copy->data != nullptr) {
      copy->size = chunk;
      return true;
    }
  }
  return false;
}

// Writes the armed attached data: straight when there is no copy buffer,
// else through it, one Write per buffer load.
bool WriteAttached(JournalWriter* w, const CopyBuffer& copy) {
  const uint8_t* data = w->attached;
  const uint32_t size = w->attached_size;
  if (copy.data == nullptr) return WriteAll(w, data, size);
  for (uint32_t done = 0; done < size;) {
    const uint32_t piece = size - done < copy.size ? size - done : copy.size;
    std::memcpy(copy.data, data + done, piece);
    if (!WriteAll(w, copy.data, piece)) return false;
    done += piece;
  }
  return true;
}

// Notes a page start or end in the page table, growing it from the inline
// area by doubling. False when the offset could not be stored.
bool NotePage(JournalWriter* w, uint32_t type, uint32_t offset) {
  const uint32_t n = w->page_count;
  if (type == IMFR_STARTPAGE) w->page_color = false;
  if (type == IMFR_ENDPAGE) ++w->page_count;
  // Once growth has failed the table would have a hole: it is never used
  // again, and the document trailer leaves it out.
  if (w->page_table_lost) return false;
  if (w->page_capacity == 0) w->page_capacity = kInlinePages;
  if (w->page_capacity <= n) {
    const uint32_t capacity = w->page_capacity * 2;
    auto* grown = capacity < w->page_capacity || capacity > kMaxSize / 8
                      ? nullptr
                      : static_cast<uint32_t*>(w->memory.Allocate(capacity * 8));
    if (grown == nullptr) {
      w->memory.Release(w->heap_pages);
      w->heap_pages = nullptr;
      w->page_capacity = 0;
      w->page_table_lost = true;
      return false;
    }
    const uint32_t* old = w->heap_pages ? w->heap_pages : w->inline_pages;
    std::memset(grown, 0, capacity * 8);
    std::memcpy(grown, old, w->page_capacity * 8);
    w->memory.Release(w->heap_pages);
    w->heap_pages = grown;
    w->page_capacity = capacity;
  }
  uint32_t* table = w->heap_pages ? w->heap_pages : w->inline_pages;
  table[2 * n + (type == IMFR_ENDPAGE ? 1 : 0)] = offset;
  return true;
}

bool HasColor(uint32_t color) {
  if (color == NO_COLOR) return false;
  const uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  return r != g || g != b;
}

// A tagged block of `kind` with one devmode element, or null.
ytag::Block* DevmodeBlock(const JournalWriter* w, uint32_t kind, uint32_t tag,
                          const uint8_t* devmode, uint32_t size) {
  ytag::Block* block = ytag::CreateBlock(w->blocks, kind, 0);
  if (block != nullptr && devmode != nullptr && size != 0 &&
      !ytag::AddElement(block, tag, YTAG_UINT, 2, devmode, size)) {
    ytag::CloseBlock(block);
    return nullptr;
  }
  return block;
}

bool WriteBlockRecord(JournalWriter* w, uint32_t type, uint32_t value, const ytag::Block* block) {
  uint32_t length = 0;
  const void* params[1] = {ytag::GetBlock(block, &length)};
  return WriteRecord(w, type, value, 1, params, &length);
}

bool AddUint32(ytag::Block* block, uint32_t tag, uint32_t value) {
  uint8_t word[4];
  bytes::Store32(word, value);
  return ytag::AddElement(block, tag, YTAG_UINT, 4, word, 4);
}

// Adds a table of 32-bit values, stored little-endian whatever the host.
bool AddTable(const JournalWriter* w, ytag::Block* block, uint32_t tag, const uint32_t* values,
              uint32_t count) {
  if (count == 0 || count > kMaxSize / 4) return false;
  auto* out = static_cast<uint8_t*>(w->memory.Allocate(count * 4));
  if (out == nullptr) return false;
  for (uint32_t i = 0; i < count; ++i) bytes::Store32(out + 4 * i, values[i]);
  const bool ok = ytag::AddElement(block, tag, YTAG_UINT, 4, out, count * 4);
  w->memory.Release(out);
  return ok;
}

bool AddInt32(ytag::Block* block, uint32_t tag, uint32_t value) {
  uint8_t word[4];
  bytes::Store32(word, value);
  return ytag::AddElement(block, tag, YTAG_INT, 4, word, 4);
}

void ResetDocumentState(JournalWriter* w) {
  w->document_color = false;
  w->page_color = false;
  w->prev_record_size = 0;
  w->stream_offset = 0;
  std::memset(w->type_offsets, 0, sizeof w->type_offsets);
  w->page_count = 0;
  w->memory.Release(w->heap_pages);
  w->heap_pages = nullptr;
  w->page_capacity = 0;
  w->page_table_lost = false;
  w->stream_broken = false;
  std::memset(w->inline_pages, 0, sizeof w->inline_pages);
  w->attached = nullptr;
  w->attached_size = 0;
}

void DropPendingDocinfo(JournalWriter* w) {
  if (w->pending_docinfo != nullptr) ytag::CloseBlock(w->pending_docinfo);
  w->pending_docinfo = nullptr;
}

// Frees the record buffer and the heap page table; both may be freed again
// later (by the PDEV's release after the end of a document) without harm.
void FreeBuffers(JournalWriter* w) {
  w->memory.Release(w->record_buffer);
  w->record_buffer = nullptr;
  w->record_capacity = 0;
  w->memory.Release(w->heap_pages);
  w->heap_pages = nullptr;
  w->page_capacity = 0;
}

// Closes (flushing) or just releases the sink, and forgets it.
bool FinishSink(JournalWriter* w, bool flush) {
  bool ok = true;
  if (w->sink_handle != nullptr) {
    if (flush) ok = w->sink.close(w->sink.context, w->sink_handle);
    w->sink.release(w->sink.context, w->sink_handle);
  }
  w->sink_handle = nullptr;
  w->sink_installed = false;
  return ok;
}

// The document trailer: page count, type offset table, page table and the
// no-colour flag. A trailer the writer has no memory for is left out: the
// journal is still read correctly from the front. False only when writing
// it broke the stream.
bool WriteDocTrailer(JournalWriter* w) {
  ytag::Block* trailer = ytag::CreateBlock(w->blocks, BLOCK_DOCTRAILER, 0);
  if (trailer == nullptr) return true;
  bool built = AddUint32(trailer, kDocTrailerPages, w->page_count) &&
               AddTable(w, trailer, kDocTrailerTypeTable, w->type_offsets, kTypeOffsetEntries);
  // Without every page's offsets the table would send a reader to the wrong
  // records: leave it out, so that readers play from the front.
  if (built && !w->page_table_lost) {
    const uint32_t* pages = w->heap_pages ? w->heap_pages : w->inline_pages;
    built = AddTable(w, trailer, kDocTrailerPageTable, pages, 2 * w->page_count);
  }
  built = built && AddInt32(trailer, kDocTrailerNoColor, w->document_color ? 0 : 1);
  if (built) WriteBlockRecord(w, IMFR_DOCTRAILER, w->page_count, trailer);
  ytag::CloseBlock(trailer);
  return !w->stream_broken;
}

}  // namespace

void InitWriter(JournalWriter* writer, const formats::Allocator& memory,
                const formats::Allocator& blocks) {
  std::memset(writer, 0, sizeof *writer);
  writer->memory = memory;
  writer->blocks = blocks;
}

bool BeginJournal(JournalWriter* w, const OutputSink& sink, void* printer, uint32_t job_id,
                  ytag::Block* docinfo) {
  ResetDocumentState(w);
  DropPendingDocinfo(w);
  w->pending_docinfo = docinfo;
  w->sink = sink;
  w->sink_installed = true;
  w->sink_handle = sink.open(sink.context, printer, job_id);
  if (w->sink_handle == nullptr || !WriteAll(w, kSignature, kSignatureSize)) {
    FinishSink(w, true);
    DropPendingDocinfo(w);
    return false;
  }
  w->stream_offset = kSignatureSize;
  return true;
}

void SetAttachedData(JournalWriter* w, const void* data, uint32_t size) {
  w->attached = static_cast<const uint8_t*>(data);
  w->attached_size = data != nullptr ? size : 0;
  w->attached_owned = false;
}

void SetOwnedAttachedData(JournalWriter* w, const void* data, uint32_t size) {
  SetAttachedData(w, data, size);
  w->attached_owned = true;
}

bool WriteRecord(JournalWriter* w, uint32_t type, uint32_t value, uint32_t param_count,
                 const void* const* params, const uint32_t* lengths) {
  const bool attached = w->attached != nullptr && w->attached_size != 0;
  CopyBuffer copy = {nullptr, 0};
  bool ok = false;
  do {
    if (!w->sink_installed || w->sink.write == nullptr || param_count > kMaxParams ||
        w->stream_broken) {
      break;
    }

    auto present = [&](uint32_t i) { return params[i] != nullptr && lengths[i] != 0; };
    uint64_t size = kRecordHeaderSize;
    if (param_count > 0) {
      size += 4 * (param_count + 1);
      for (uint32_t i = 0; i < param_count; ++i) {
        if (present(i)) size += lengths[i];
      }
    }
    const uint64_t total = size + (attached ? w->attached_size : 0);
    if (total > kMaxSize || w->stream_offset > kMaxSize - total) break;

    if (attached && w->copy_attached && !w->attached_owned &&
        !GetCopyBuffer(w, w->attached_size, &copy)) {
      break;
    }
    // The record is assembled in the sink's own buffer when it offers room,
    // else in the writer's record buffer and then written.
    uint8_t* r = w->sink.reserve != nullptr
                     ? w->sink.reserve(w->sink.context, w->sink_handle, static_cast<uint32_t>(size))
                     : nullptr;
    const bool in_place = r != nullptr;
    if (!in_place && w->record_capacity < size) {
      w->memory.Release(w->record_buffer);
      w->record_capacity = 0;
      w->record_buffer = static_cast<uint8_t*>(w->memory.Allocate(static_cast<uint32_t>(size)));
      if (w->record_buffer == nullptr) break;
      w->record_capacity = static_cast<uint32_t>(size);
    }
    if (!in_place) r = w->record_buffer;
    bytes::Store32(r + kRecMagic, kRecordMagic);
    bytes::Store32(r + kRecSize, static_cast<uint32_t>(total));
    bytes::Store32(r + kRecAttached, attached ? w->attached_size : 0);
    bytes::Store32(r + kRecPrevSize, w->prev_record_size);
    bytes::Store32(r + kRecType, type);
    bytes::Store32(r + kRecValue, value);
    bytes::Store32(r + kRecReserved, 0);
    bytes::Store32(r + kRecParamCount, param_count);
    w->prev_record_size = static_cast<uint32_t>(total);

    if (param_count > 0) {
      uint32_t at = kRecordHeaderSize + 4 * (param_count + 1);
      for (uint32_t i = 0; i < param_count; ++i) {
        uint32_t offset = 0;
        if (present(i)) {
          offset = at;
          std::memcpy(r + at, params[i], lengths[i]);
          at += lengths[i];
        }
        bytes::Store32(r + kRecOffsetTable + 4 * i, offset);
      }
      bytes::Store32(r + kRecOffsetTable + 4 * param_count, at);
    }

    if (in_place) {
      w->sink.commit(w->sink.context, w->sink_handle, static_cast<uint32_t>(size));
    } else if (!WriteAll(w, r, static_cast<uint32_t>(size))) {
      break;
    }
    if (attached && !WriteAttached(w, copy)) break;

    const uint32_t offset = w->stream_offset;
    ok = true;
    if (type < kTypeOffsetEntries) w->type_offsets[type] = offset;
    if (type == IMFR_STARTPAGE || type == IMFR_ENDPAGE) ok = NotePage(w, type, offset);
    // The bytes are in the stream even when the page table could not note them.
    w->stream_offset += static_cast<uint32_t>(total);
  } while (false);
  w->memory.Release(copy.data);
  SetAttachedData(w, nullptr, 0);
  return ok;
}

bool WriteDrawOp(JournalWriter* w, const DrawOperation& d) {
  const uint32_t point_bytes = d.points != nullptr ? d.point_count * kPointSize : 0;
  if (d.points != nullptr && d.point_count > kMaxSize / kPointSize) return false;

  uint8_t header[kDrawHeaderSize];
  bytes::Store32(header + kDrawOp, d.op);
  bytes::Store32(header + kDrawForeColor, d.fore);
  bytes::Store32(header + kDrawBackColor, d.back);
  bytes::Store32(header + kDrawBrush, d.brush);
  bytes::Store32(header + kDrawFlags, d.flags);
  bytes::Store32(header + kDrawGlyph, d.glyph);
  bytes::Store32(header + kDrawRefX, d.reference ? static_cast<uint32_t>(d.reference->x) : 0);
  bytes::Store32(header + kDrawRefY, d.reference ? static_cast<uint32_t>(d.reference->y) : 0);
  bytes::Store32(header + kDrawPointCount, d.points != nullptr ? d.point_count : 0);
  bytes::Store32(header + kDrawDataSize, d.extra != nullptr ? d.extra_size : 0);

  if (HasColor(d.fore) || HasColor(d.back)) w->page_color = true;
  if (d.op == IMFOP_BITMAP && d.extra != nullptr && d.extra_size > kBitmapGreyFlagByte &&
      !(d.extra[kBitmapGreyFlagByte] & kBitmapGreyFlag)) {
    w->page_color = true;
  }

  // Points travel as x, y pairs of little-endian 32-bit values, which is how
  // a POINTL array lies in memory on every platform the driver runs on.
  const void* params[3] = {header, d.points, d.extra};
  const uint32_t lengths[3] = {kDrawHeaderSize, point_bytes, d.extra != nullptr ? d.extra_size : 0};
  const bool attached = w->attached != nullptr && w->attached_size != 0;
  return WriteRecord(w, attached ? IMFR_DRAWDATA : IMFR_DRAW, 0, 3, params, lengths);
}

bool WriteJobHeader(JournalWriter* w) {
  bool ok = WriteRecord(w, IMFR_JOB, w->job_start_value, 0, nullptr, nullptr);
  if (ok) {
    ok = w->pending_docinfo != nullptr &&
         WriteBlockRecord(w, IMFR_DOCINFO, 0, w->pending_docinfo);
  }
  DropPendingDocinfo(w);
  return ok;
}

bool StartPage(JournalWriter* w) {
  // The job header goes out lazily, at the first page.
  if (w->pending_docinfo != nullptr && !WriteJobHeader(w)) return false;
  return WriteRecord(w, IMFR_STARTPAGE, 0, 0, nullptr, nullptr);
}

bool EndPage(JournalWriter* w, const uint8_t* devmode, uint32_t devmode_size) {
  if (!WriteRecord(w, IMFR_ENDPAGE, 0, 0, nullptr, nullptr)) return false;
  ytag::Block* block = DevmodeBlock(w, BLOCK_PAGETRAILER, kPageTrailerDevmode, devmode,
                                    devmode_size);
  if (block == nullptr) return false;
  const bool used_color = w->page_color;
  if (used_color) w->document_color = true;
  const bool ok = AddInt32(block, kPageTrailerNoColor, used_color ? 0 : 1) &&
                  WriteBlockRecord(w, IMFR_PAGETRAILER, 0, block);
  ytag::CloseBlock(block);
  return ok;
}

bool EndDocument(JournalWriter* w) {
  bool ok = (w->pending_docinfo == nullptr || WriteJobHeader(w)) &&
            WriteRecord(w, IMFR_ENDDOC, 0, 0, nullptr, nullptr);
  if (ok && w->page_count != 0) ok = WriteDocTrailer(w);
  ok = ok && WriteRecord(w, IMFR_JOB, kJobEndValue, 0, nullptr, nullptr);
  // What is still buffered must reach the spooler for the document to
  // count. After a failure nothing more goes out: what the sink holds is
  // dropped with it.
  ok = FinishSink(w, ok) && ok;
  FreeBuffers(w);
  return ok;
}

bool ChangeDevmode(JournalWriter* w, const uint8_t* devmode, uint32_t devmode_size) {
  if (w->pending_docinfo != nullptr) {
    // The job header is not out yet: it will carry the new devmode instead
    // of the old. The block is rebuilt rather than patched, so a devmode of
    // another length cannot overrun the old element.
    ytag::Block* rebuilt = ytag::CreateBlock(w->blocks, BLOCK_DOCINFO, 0);
    if (rebuilt == nullptr) return false;
    bool ok = true;
    const uint32_t kept[] = {kDocInfoName, kDocInfoAddress};
    for (uint32_t tag : kept) {
      YTagElement e;
      if (ok && ytag::GetElement(w->pending_docinfo, tag, &e)) {
        ok = ytag::AddElement(rebuilt, tag, e.type, e.unit, e.data, e.length);
      }
    }
    ok = ok && ytag::AddElement(rebuilt, kDocInfoDevmode, YTAG_UINT, 2, devmode, devmode_size);
    if (!ok) {
      ytag::CloseBlock(rebuilt);
      return false;
    }
    DropPendingDocinfo(w);
    w->pending_docinfo = rebuilt;
    return true;
  }
  ytag::Block* block = DevmodeBlock(w, BLOCK_DEVMODE, kDevmodeBlockDevmode, devmode, devmode_size);
  if (block == nullptr) return false;
  const bool ok = WriteBlockRecord(w, IMFR_DEVMODE, 0, block);
  ytag::CloseBlock(block);
  return ok;
}

void AbortJournal(JournalWriter* w) {
  FinishSink(w, false);
  DropPendingDocinfo(w);
  SetAttachedData(w, nullptr, 0);
}

void MoveDocument(JournalWriter* from, JournalWriter* to) {
  to->sink = from->sink;
  to->sink_installed = from->sink_installed;
  to->sink_handle = from->sink_handle;
  DropPendingDocinfo(to);
  to->pending_docinfo = from->pending_docinfo;
  to->job_start_value = from->job_start_value;
  to->font_glyph_ids = from->font_glyph_ids;
  to->brush_ids = from->brush_ids;
  to->document_color = from->document_color;
  to->page_color = from->page_color;
  to->prev_record_size = from->prev_record_size;
  to->stream_offset = from->stream_offset;
  std::memcpy(to->type_offsets, from->type_offsets, sizeof to->type_offsets);
  to->page_count = from->page_count;
  to->page_capacity = from->page_capacity;
  to->page_table_lost = from->page_table_lost;
  to->stream_broken = from->stream_broken;
  std::memcpy(to->inline_pages, from->inline_pages, sizeof to->inline_pages);
  to->memory.Release(to->heap_pages);
  to->heap_pages = from->heap_pages;
  to->compress = nullptr;

  from->sink_installed = false;
  from->sink_handle = nullptr;
  from->pending_docinfo = nullptr;
  from->heap_pages = nullptr;
  from->page_capacity = 0;
}

void ReleaseWriter(JournalWriter* w) {
  AbortJournal(w);
  FreeBuffers(w);
}

uint32_t GetScratch(Scratch* s, const formats::Allocator& memory, uint32_t length) {
  if (s->size >= length) return s->size;
  auto* grown = static_cast<uint8_t*>(memory.Allocate(length));
  if (grown != nullptr) {
    std::memset(grown, 0, length);
    if (s->data != nullptr) std::memcpy(grown, s->data, s->size);
  }
  memory.Release(s->data);
  s->data = grown;
  s->size = grown != nullptr ? length : 0;
  return s->size;
}

void ReleaseScratch(Scratch* s, const formats::Allocator& memory) {
  memory.Release(s->data);
  s->data = nullptr;
  s->size = 0;
}

}  // namespace journal
