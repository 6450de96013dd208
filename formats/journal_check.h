// Checking whole journals: the structure and framing of the stream against
// its trailer (CheckJournal), and the drawing layer of a journal that passed
// (CheckDrawing). The tools report what these find; tests and the player's
// tests use them to judge what the writer and the player produce.
#pragma once

#include <cstdint>
#include <vector>

#include "journal_decoders.h"

namespace journal {

// What CheckJournal found.
struct RecordSummary {
  uint64_t offset;
  uint32_t type;
  uint32_t value;
  uint32_t size;
};

struct PageSpan {
  uint64_t start;  // offset of its IMFR_STARTPAGE
  uint64_t end;    // offset of its IMFR_ENDPAGE, 0 while the page is open
};

struct ScanResult {
  Error error;                         // the first fault; fault kNone when the journal is sound
  std::vector<RecordSummary> records;  // every record accepted, in stream order
  std::vector<PageSpan> pages;
  uint64_t latest[kTypeOffsetEntries] = {};  // offset of the latest record of each type, or 0
  bool has_trailer = false;
  uint64_t trailer_offset = 0;
  DocTrailer trailer;     // decoded when has_trailer; its block points into the journal
  bool complete = false;  // the end-of-stream IMFR_JOB was reached

  bool ok() const { return error.fault == Fault::kNone; }
};

// Scans a whole journal: the signature; every record (ParseRecord, the
// cjPrevRecord chain, the value, parameters and attached data its type
// carries, its tagged block or IMFDRAW header); the framing
//
//   IMFR_JOB (0 or 2), IMFR_DOCINFO,
//   pages of IMFR_STARTPAGE, drawing records, IMFR_ENDPAGE, IMFR_PAGETRAILER,
//   IMFR_DEVMODE records after a page,
//   IMFR_ENDDOC, IMFR_DOCTRAILER when there were pages, IMFR_JOB (0xFFFFFFFF)
//
// with nothing after the end marker; and that the trailer's tables and
// no-colour flag agree with the records and page trailers before it. A
// journal that stops at a record boundary before its end marker (an aborted
// document) is sound but not complete; one that stops inside a record is not.
ScanResult CheckJournal(const JournalView& journal);

// What CheckDrawing found.
struct DrawingSummary {
  Error error;
  uint32_t fonts = 0;    // IMFR_FONT records
  uint32_t glyphs = 0;
  uint32_t brushes = 0;
  uint32_t bands = 0;    // IMFOP_BITMAP records
  uint32_t max_clip_depth = 0;
  bool ok() const { return error.fault == Fault::kNone; }
};

// The drawing layer of a journal that `scan` (CheckJournal) accepted: every
// font, glyph, brush, band and glyph run decodes; glyphs name a font
// defined before them, drawings name glyphs and brushes defined before
// them, and fonts and glyphs share one id space; IMFR_DRAWDATA records are
// exactly the bitmap bands. Clips form a stack: a clip operation (a
// rectangle or polygon with flag 0x10, no colour and no brush) pushes a
// region, IMFR_ENDCLIP pops the latest, and the region in force is the
// intersection of those stacked; no page may end a clip it did not set or
// end with a clip in force.
DrawingSummary CheckDrawing(const JournalView& journal, const ScanResult& scan);

}  // namespace journal
