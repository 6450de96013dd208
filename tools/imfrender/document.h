// A journal split into the pages a renderer draws: each page's records and
// the devmode in force for it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "journal_decoders.h"

namespace imfrender {

struct Page {
  std::vector<journal::Record> records;  // from IMFR_STARTPAGE to IMFR_ENDPAGE
  journal::ByteView devmode;             // the latest devmode before the page
};

struct Document {
  // What the bytes were: a journal as the driver spooled it, or the records
  // the player handed to the renderer (no signature, records in play order,
  // so pages may repeat or come out of order and the cjPrevRecord chain
  // does not hold).
  enum class Kind { kJournal, kPlayedRecords };
  Kind kind = Kind::kJournal;
  std::vector<Page> pages;
  // Glyph and pattern definitions by id: defined once per document and used
  // on any later page.
  std::map<uint32_t, journal::GlyphRecord> glyphs;
  std::map<uint32_t, journal::BrushRecord> brushes;
};

// Reads every page of a journal in stream order, or of the renderer's
// played records in the order they were handed over; the kind is told by
// the first four bytes. A journal must pass CheckJournal; played records
// must each be whole and frame their pages. In both, devmode blocks, glyphs
// and brushes must decode, and a drawing may name only a pattern brush and
// glyphs defined before it (journal::CheckBrushUse, journal::CheckGlyphUse).
// False with a message (the reader's, with the record offset) otherwise.
bool ReadDocument(const journal::JournalView& bytes, Document* document, std::string* error);

}  // namespace imfrender
