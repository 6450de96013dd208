// Reading the journal stream (layout in journal_format.h) from memory.
//
// A journal reaches its readers as a spool file, a mapped job file or the
// bytes a test captured from the writer; in every case it is untrusted. The
// reader works in layers, each usable on its own:
//
//   - ParseHeader checks the 32 bytes of one record header by themselves, for
//     readers that pull records from a stream header first;
//   - ParseRecord checks one whole record in memory and yields a view of it
//     (parameters and attached data located, sizes computed without wrap);
//   - ReadRecordAt, ForwardWalker and PreviousRecord move through a journal
//     in memory, checking the cjPrevRecord chain on the way;
//   - FindDocTrailer / ReadDocTrailer locate and decode the document trailer
//     from the end of the stream, and the Decode* functions read the tagged
//     blocks and the IMFDRAW header of single records;
//   - CheckJournal scans a whole journal and checks its structure and
//     framing against its trailer.
//
// Nothing here allocates except the containers of the decoded results and
// the error messages. Views point into the caller's bytes, which must stay
// alive while the views are used. Stream offsets are 64-bit so that sizes
// and offsets of any input can be added without wrapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "journal_format.h"

namespace journal {

// What was wrong, for callers (and tests) that need more than the message.
enum class Fault : uint32_t {
  kNone = 0,
  kBadSignature,  // the stream does not start with "YIMF"
  kTruncated,     // fewer bytes left than a record header
  kBadMagic,
  kBadReserved,
  kBadParamCount,
  kBadRecordSize,    // cjRecord too small for the header and offset table
  kBadAttachedSize,  // cjAttached larger than the room the record leaves for it
  kRecordPastEnd,    // cjRecord runs past the end of the data
  kBadOffsetTable,   // an entry inside the header, past the end or out of order
  kBadEndOffset,     // the end entry is not cjRecord - cjAttached
  kBadPrevSize,      // the cjPrevRecord chain is broken
  kUnknownType,
  kBadRecordFields,  // value, parameters or attached data wrong for the type
  kBadBlock,         // a tagged block that is malformed or of the wrong kind
  kBadDraw,          // an IMFDRAW header that does not match its parameters
  kBadOrder,         // a record where the framing does not allow it
  kTrailingData,     // bytes after the end-of-stream record
  kNoTrailer,        // no document trailer where the player looks for it
  kBadTrailer,       // a trailer whose tables are malformed or point at wrong records
  kTrailerMismatch,  // a well-formed trailer that disagrees with the stream
  // Found by the drawing checks (CheckDrawing and the drawing decoders):
  kBadDrawData,      // a font, glyph, brush, band or glyph run that does not fit its record
  kUnknownId,        // a font, glyph or brush used before its record defined it
  kBadClip,          // a clip ended that was never set, or left in force at a page's end
};

struct Error {
  Fault fault = Fault::kNone;
  uint64_t offset = 0;  // stream offset of the record (or signature) at fault
  std::string message;
};

// "offset N: message", for tools and test output.
std::string Describe(const Error& error);

// The name of a record type ("IMFR_DRAW"), or nullptr for an unknown type.
const char* RecordTypeName(uint32_t type);
// The name of a drawing operation ("IMFOP_RECT"), or nullptr for an unknown one.
const char* DrawOpName(uint32_t op);

// The fields of a record header that passed ParseHeader.
struct RecordHeader {
  uint32_t size;         // cjRecord
  uint32_t attached;     // cjAttached
  uint32_t prev_size;    // cjPrevRecord
  uint32_t type;         // iRecordType
  uint32_t value;        // ulValue
  uint32_t param_count;  // cParams
};

// Checks the kRecordHeaderSize bytes at `bytes` on their own: magic,
// reserved field, cParams <= 3, cjRecord large enough for the header and
// offset table, and cjAttached fitting behind them. `offset` only labels
// the error.
bool ParseHeader(const uint8_t* bytes, uint64_t offset, RecordHeader* header, Error* error);

// One record in memory. Absent parameters (and parameters beyond
// param_count) have a null pointer and size 0; so has missing attached data.
struct Record {
  const uint8_t* bytes = nullptr;  // first byte of the record
  uint64_t offset = 0;             // stream offset of the record
  uint32_t type = 0;
  uint32_t value = 0;
  uint32_t prev_size = 0;
  uint32_t size = 0;
  uint32_t param_count = 0;
  const uint8_t* params[kMaxParams] = {};
  uint32_t param_sizes[kMaxParams] = {};
  const uint8_t* attached = nullptr;
  uint32_t attached_size = 0;
};

// Checks the record at `bytes`, of which `available` bytes may be read, and
// fills `record`. Beyond ParseHeader: the record lies within `available`;
// the offset table's entries are 0 or lie between the end of the table and
// the end entry, in non-decreasing order, the first parameter starting right
// behind the table; the end entry equals cjRecord - cjAttached.
bool ParseRecord(const uint8_t* bytes, uint64_t available, uint64_t offset, Record* record,
                 Error* error);

// A journal in memory.
struct JournalView {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
};

bool CheckSignature(const JournalView& journal, Error* error);

// The record at stream `offset` (no chain check).
bool ReadRecordAt(const JournalView& journal, uint64_t offset, Record* record, Error* error);

// Walks the records from offset 4 after checking the signature, and checks
// that each record's cjPrevRecord is the size of the one before it (0 for
// the first). Next returns false at the end of the data (fault kNone) or at
// the first fault; a walker that failed stays failed.
class ForwardWalker {
 public:
  explicit ForwardWalker(const JournalView& journal) : journal_(journal) {}
  bool Next(Record* record);
  const Error& error() const { return error_; }
  bool failed() const { return error_.fault != Fault::kNone; }

 private:
  JournalView journal_;
  uint64_t offset_ = 0;  // of the next record; 0 before the signature is checked
  uint32_t prev_size_ = 0;
  Error error_;
};

// The record written before `current`, found through its cjPrevRecord and
// checked to end exactly where `current` starts. Returns false with fault
// kNone when `current` is the first record of the stream.
bool PreviousRecord(const JournalView& journal, const Record& current, Record* previous,
                    Error* error);

// How far back from the end-of-stream record the trailer is looked for.
inline constexpr int kTrailerSearchDepth = 3;

// Finds IMFR_DOCTRAILER the way the player does: the end-of-stream IMFR_JOB
// must fill the last 32 bytes, and the trailer is looked for among the
// kTrailerSearchDepth records before it, stepping back through cjPrevRecord.
// False with a reason when there is none (a document without pages, a
// truncated or aborted tail, a trailer the writer could not build); such a
// journal is read from the front.
bool FindDocTrailer(const JournalView& journal, Record* trailer, Error* error);

// Bytes inside a record.
struct ByteView {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// UTF-16LE text inside a record, without its terminating zero. Units are
// read with bytes::Load16: the text may start at any byte.
struct TextView {
  const uint8_t* data = nullptr;
  uint32_t units = 0;
};

// BLOCK_DOCINFO of IMFR_DOCINFO. The devmode copy is required; name and
// address are optional.
struct DocInfo {
  ByteView block;
  bool has_name = false;
  TextView name;
  bool has_address = false;
  TextView address;
  ByteView devmode;
};

// BLOCK_PAGETRAILER of IMFR_PAGETRAILER.
struct PageTrailer {
  ByteView block;
  bool has_devmode = false;
  ByteView devmode;
  bool no_color = false;
};

// BLOCK_DEVMODE of IMFR_DEVMODE.
struct DevmodeChange {
  ByteView block;
  ByteView devmode;
};

// BLOCK_DOCTRAILER of IMFR_DOCTRAILER. Either table may be missing: the
// writer leaves the page table out when it could not keep it for every
// page, and a reader then plays the journal from the front.
struct DocTrailer {
  ByteView block;
  uint32_t page_count = 0;
  bool has_type_table = false;
  uint32_t type_offsets[kTypeOffsetEntries] = {};
  bool has_page_table = false;
  std::vector<uint32_t> page_table;  // 2 entries per page: IMFR_STARTPAGE, IMFR_ENDPAGE
  bool no_color = false;
};

// A devmode copy must reach at least past dmDriverExtra (offset 70 of the
// public devmode) for anyone to locate its parts.
inline constexpr uint32_t kDevmodeMinSize = 72;

// Each decoder checks that the record has the right type, that parameter 0
// is a block whose elements all parse to its end, that tag 0 names the block
// kind of the record type, and that each element it reads has the expected
// type and unit.
bool DecodeDocInfo(const Record& record, DocInfo* info, Error* error);
bool DecodePageTrailer(const Record& record, PageTrailer* trailer, Error* error);
bool DecodeDevmodeChange(const Record& record, DevmodeChange* change, Error* error);
// Also checks that the page count is at least 1 and equals ulValue, and
// that the type offset table, when present, has 16 entries and the page
// table 2 per page.
bool DecodeDocTrailer(const Record& record, DocTrailer* trailer, Error* error);

// Checks that every offset the tables of the trailer at `trailer_offset`
// hold points at a whole record before the trailer: type table entry t is 0
// or a record of type t (entries for types the stream does not define are
// 0), and the page table holds, in increasing order, IMFR_STARTPAGE and
// IMFR_ENDPAGE records in turn.
bool CheckDocTrailerTargets(const JournalView& journal, const DocTrailer& trailer,
                            uint64_t trailer_offset, Error* error);

// FindDocTrailer, DecodeDocTrailer and CheckDocTrailerTargets in one: what
// the player needs for random access. `record` may be null.
bool ReadDocTrailer(const JournalView& journal, DocTrailer* trailer, Record* record, Error* error);

// A POINTL read from a record.
struct PointL {
  int32_t x;
  int32_t y;
};

// The IMFDRAW header of IMFR_DRAW / IMFR_DRAWDATA with its points and data.
struct DrawRecord {
  uint32_t op = 0;
  uint32_t fore_color = 0;
  uint32_t back_color = 0;
  uint32_t brush = 0;
  uint32_t flags = 0;
  uint32_t glyph = 0;
  PointL ref = {0, 0};
  uint32_t point_count = 0;
  const uint8_t* points = nullptr;  // point_count POINTLs; read them with PointAt
  const uint8_t* data = nullptr;    // parameter 2
  uint32_t data_size = 0;           // cjData
};

// Checks that the record carries 3 parameters, parameter 0 is the 40-byte
// header of a known operation, cPoints x 8 is parameter 1's size and cjData
// parameter 2's.
bool DecodeDraw(const Record& record, DrawRecord* draw, Error* error);

// Point `index` (< draw.point_count) of a decoded drawing record.
PointL PointAt(const DrawRecord& draw, uint32_t index);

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

// ---------------------------------------------------------------------------
// Drawing records
//
// The payloads of the drawing records, decoded and checked against their
// own sizes. Views point into the record.

// IMFR_FONT: the 232-byte font descriptor.
struct FontRecord {
  uint32_t id = 0;
  uint32_t uniq = 0;
  uint32_t em_height = 0;
  uint32_t average_width = 0;
  uint32_t orientation = 0;
  uint32_t flags = 0;
  uint32_t weight = 0;
  uint32_t ascender = 0;
  uint32_t max_width = 0;
  uint32_t space_width = 0;
  uint32_t char_set = 0;
  TextView face;  // up to its terminating zero
};
bool DecodeFont(const Record& record, FontRecord* font, Error* error);

// IMFR_GLYPH: the 48-byte header and the bits.
struct GlyphRecord {
  uint32_t id = 0;
  uint32_t font = 0;
  uint32_t flags = 0;
  uint32_t code = 0;
  uint32_t advance = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t row_bytes = 0;
  int32_t box[4] = {};  // x0, y0, x1, y1, y counted upward
  ByteView bits;        // height rows of row_bytes, 1 bit per pixel, top row first
};
bool DecodeGlyph(const Record& record, GlyphRecord* glyph, Error* error);

// IMFR_BRUSH: the pattern's BITMAP header and its rows.
struct BrushRecord {
  uint32_t id = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t row_bytes = 0;
  uint32_t planes = 0;
  uint32_t bits_per_pixel = 0;
  ByteView bits;
};
bool DecodeBrush(const Record& record, BrushRecord* brush, Error* error);

// A drawing names a pattern brush through iBrush: 0 for none, else the id
// of an IMFR_BRUSH record that came before the drawing, with the pattern
// brush flag set (the driver writes a brush record for every use of a
// pattern brush). `defined` tells whether such a record came before.
// Anything else is a broken reference (fault kUnknownId at `offset`):
// checking readers and painting readers refuse it alike.
bool CheckBrushUse(const DrawRecord& draw, bool defined, uint64_t offset, Error* error);

// The band of an IMFOP_BITMAP: its header, palette and rows.
struct BitmapBand {
  uint32_t flags = 0;
  int32_t dest_left = 0, dest_top = 0;
  uint32_t dest_width = 0, dest_height = 0;
  uint32_t first_pixel = 0;   // index of the region's first pixel in its byte
  uint32_t source_width = 0;  // pixels of the region
  uint32_t rows = 0;
  uint32_t rop3 = 0;
  uint32_t region_bytes = 0;  // bytes per row the region covers
  uint32_t region_offset = 0; // where it starts in a row
  uint32_t bitmap_width = 0;  // pixels of a whole row
  uint32_t stride = 0;
  uint32_t bits_per_pixel = 0;
  uint32_t palette_entries = 0;
  const uint8_t* palette = nullptr;  // palette_entries 32-bit colours
  bool compressed = false;
  ByteView data;  // the attached rows, packed when compressed
};
// Checks the header against itself, the record's points and its attached
// data; a compressed band must unpack to exactly rows x stride bytes.
bool DecodeBitmapBand(const Record& record, const DrawRecord& draw, BitmapBand* band,
                      Error* error);

// A band's pixels as they land on the destination before any scaling:
// source_width x rows colours (red in the low byte), top row first, left to
// right, with the row order, mirroring, byte order and palette undone. An
// indexed band without a palette reads its indexes as grey levels. Bands of
// more than 1 GiB of rows are refused.
bool ExpandBitmapBand(const BitmapBand& band, std::vector<uint32_t>* pixels, Error* error);

// The glyph run list of an IMFOP_GLYPHRUN.
struct GlyphRun {
  uint32_t used = 0;     // entries that hold glyphs
  int32_t left = 0;      // run box left
  int32_t bottom = 0;    // run box bottom (smallest y1)
  uint32_t capacity = 0; // entries in the list
  const uint8_t* entries = nullptr;
};
bool DecodeGlyphRun(const DrawRecord& draw, GlyphRun* run, Error* error);
// Entry `index` (< run.used): the glyph id and the advance to the next glyph.
void GlyphRunEntry(const GlyphRun& run, uint32_t index, uint32_t* glyph, int32_t* advance);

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
