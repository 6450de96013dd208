// Decoding what single journal records carry: the tagged blocks of the
// framing records (with the document trailer's tables checked against the
// stream), the IMFDRAW header of drawing records, and the drawing payloads
// (fonts, glyphs, brushes, bitmap bands and glyph runs), each checked
// against its own sizes. Views point into the record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "journal_reader.h"

namespace journal {

// ---------------------------------------------------------------------------
// Tagged blocks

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

// The name of a tagged block element type ("unsigned"), or "type N".
std::string ElementTypeName(uint32_t type);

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

// ---------------------------------------------------------------------------
// The IMFDRAW header

// The name of a drawing operation ("IMFOP_RECT"), or nullptr for an unknown one.
const char* DrawOpName(uint32_t op);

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

// A drawing names glyphs through iGlyph (IMFOP_GLYPH) or the entries of its
// glyph run (IMFOP_GLYPHRUN): each must be the id of an IMFR_GLYPH record
// that came before the drawing. The driver defines every glyph before its
// first use and leaves out glyphs it has no bits for, and the player plays
// every definition first when it plays pages out of order, so `defined`
// (whether such a record came before) holds for every glyph of a sound
// journal. Anything else is a broken reference (fault kUnknownId at
// `offset`), and a run list that does not decode is refused there too:
// checking readers and painting readers refuse them alike. Other drawings
// pass.
bool CheckGlyphUse(const DrawRecord& draw, const std::function<bool(uint32_t)>& defined,
                   uint64_t offset, Error* error);

}  // namespace journal
