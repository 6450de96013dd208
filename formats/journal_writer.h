// The journal writer: assembles records, chains them through cjPrevRecord,
// keeps the type offset table and the page table, and frames a document
// (signature, job header, pages, trailers, end marker) on an output sink.
//
// Plain portable C++: the graphics driver embeds a JournalWriter in each
// PDEV and supplies its pool allocators and its spool sink; tests and tools
// use heap memory and in-memory sinks.
#pragma once

#include <cstdint>

#include "allocator.h"
#include "bandcodec.h"
#include "journal_format.h"
#include "tagblock.h"

namespace journal {

// Where the stream goes. `close` pushes out buffered bytes (and reports
// whether that worked) and releases the buffer; `release` frees the sink
// object and, when `close` was never called, its buffer, discarding what it
// held (that is how an aborted document ends).
//
// A sink that buffers may also offer room for a whole record at the end of
// its buffer (`reserve`, null when it has none), so that the record is
// assembled where it will lie and not copied again; `commit` then takes the
// bytes assembled there. A sink without them gets every record through
// `write`.
struct OutputSink {
  void* (*open)(void* context, void* printer, uint32_t job_id);
  bool (*write)(void* context, void* sink, const void* bytes, uint32_t length, uint32_t* taken);
  bool (*close)(void* context, void* sink);
  void (*release)(void* context, void* sink);
  void* context;
  uint8_t* (*reserve)(void* context, void* sink, uint32_t length);
  void (*commit)(void* context, void* sink, uint32_t length);
};

// Band compression routine chosen for a document, or none.
using CompressRoutine = uint32_t (*)(const bandcodec::BandDescription* band,
                                     bandcodec::ControlBlock* control);

struct JournalWriter {
  OutputSink sink;
  bool sink_installed;
  void* sink_handle;

  uint8_t* record_buffer;  // reused for every record, grows on demand
  uint32_t record_capacity;

  const uint8_t* attached;  // armed attached data for the next record
  uint32_t attached_size;
  bool attached_owned;  // the armed data need no copy (SetOwnedAttachedData)

  ytag::Block* pending_docinfo;  // owned until the job header is written
  uint32_t job_start_value;

  bool document_color;
  bool page_color;

  uint32_t font_glyph_ids;  // last id handed out; the first is 1
  uint32_t brush_ids;

  uint32_t prev_record_size;
  uint32_t stream_offset;  // offset of the next record
  uint32_t type_offsets[kTypeOffsetEntries];

  uint32_t page_count;
  uint32_t page_capacity;  // pages the table has room for; 0 before the first page
  uint32_t* heap_pages;    // null while the inline area serves
  uint32_t inline_pages[2 * kInlinePages];
  bool page_table_lost;    // growth failed: the table no longer covers every page
  // A write failed or fell short: the stream has a hole, so nothing more is
  // written and the document can only fail.
  bool stream_broken;

  CompressRoutine compress;
  bool copy_attached;  // copy a caller's attached data into a buffer of the writer's before writing

  formats::Allocator memory;  // records, page tables, copies
  formats::Allocator blocks;  // tagged blocks
};

// A writer with no sink and no document, using these allocators.
void InitWriter(JournalWriter* writer, const formats::Allocator& memory,
                const formats::Allocator& blocks);

// Installs the sink, opens it for (printer, job), writes the signature and
// takes ownership of `docinfo` (the BLOCK_DOCINFO of the job header). Every
// per-document field starts afresh, so one writer can carry several
// documents. The signature counts only when the sink took all four bytes.
// On failure the sink is closed and released again and `docinfo` is freed.
bool BeginJournal(JournalWriter* writer, const OutputSink& sink, void* printer, uint32_t job_id,
                  ytag::Block* docinfo);

// Arms attached data for the next record; (nullptr, 0) disarms.
void SetAttachedData(JournalWriter* writer, const void* data, uint32_t size);
// Arms attached data that lies in memory of the writer's own user (a packed
// band, converted rows): it goes to the sink as it is, without the copy that
// copy_attached makes of a caller's data.
void SetOwnedAttachedData(JournalWriter* writer, const void* data, uint32_t size);

// Writes one record of `param_count` (0-3) parameters. A parameter with no
// pointer or no length is absent and takes no bytes. A record that cannot
// be assembled (no memory) is left out whole and the stream stays sound; a
// write that fails or falls short breaks the stream, and every later record
// of the document fails without writing.
bool WriteRecord(JournalWriter* writer, uint32_t type, uint32_t value, uint32_t param_count,
                 const void* const* params, const uint32_t* lengths);

struct Point {
  int32_t x;
  int32_t y;
};

// One drawing operation: IMFDRAW, points and extra data, as IMFR_DRAWDATA
// when attached data is armed, else IMFR_DRAW. Tracks page colour.
struct DrawOperation {
  uint32_t op;
  uint32_t fore = NO_COLOR;
  uint32_t back = NO_COLOR;
  uint32_t brush = 0;
  uint32_t flags = 0;
  uint32_t glyph = 0;
  const Point* reference = nullptr;
  const Point* points = nullptr;
  uint32_t point_count = 0;
  const uint8_t* extra = nullptr;
  uint32_t extra_size = 0;
};
bool WriteDrawOp(JournalWriter* writer, const DrawOperation& draw);

// IMFR_JOB with the start value and IMFR_DOCINFO with the pending block,
// which is freed whatever happens.
bool WriteJobHeader(JournalWriter* writer);

// The framing calls of a document. `devmode` is the current devmode copy
// (null when there is none) that the page trailer carries.
bool StartPage(JournalWriter* writer);
bool EndPage(JournalWriter* writer, const uint8_t* devmode, uint32_t devmode_size);
// Fails when any write of the document failed, including the trailer's and
// the sink's last flush. A trailer the writer has no memory for is left out
// (readers then play from the front) without failing the document.
bool EndDocument(JournalWriter* writer);

// Records a devmode change: in the pending job header when it has not been
// written yet, else as IMFR_DEVMODE.
bool ChangeDevmode(JournalWriter* writer, const uint8_t* devmode, uint32_t devmode_size);

// Ends a document without trailer or end marker: buffered bytes are dropped
// and the sink and the pending block are released.
void AbortJournal(JournalWriter* writer);

// Moves the document in progress (sink, pending block, ids, colour flags,
// stream position, type and page tables) from one writer to another, as a
// PDEV reset does. The record buffer stays with `from`; `to` records later
// bitmaps without compression.
void MoveDocument(JournalWriter* from, JournalWriter* to);

// Frees everything the writer owns; safe to call more than once.
void ReleaseWriter(JournalWriter* writer);

// The growable scratch buffer of a PDEV: at least `length` bytes on success,
// keeping the old content; 0 when it cannot grow (the buffer is then empty).
struct Scratch {
  uint8_t* data;
  uint32_t size;
};
uint32_t GetScratch(Scratch* scratch, const formats::Allocator& memory, uint32_t length);
void ReleaseScratch(Scratch* scratch, const formats::Allocator& memory);

}  // namespace journal
