// A journal split into the pages a renderer draws: each page's records and
// the devmode in force for it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "journal_reader.h"

namespace imfrender {

struct Page {
  std::vector<journal::Record> records;  // from IMFR_STARTPAGE to IMFR_ENDPAGE
  journal::ByteView devmode;             // the latest devmode before the page
};

struct Document {
  std::vector<Page> pages;
  // Glyph and pattern definitions by id: defined once per document and used
  // on any later page.
  std::map<uint32_t, journal::GlyphRecord> glyphs;
  std::map<uint32_t, journal::BrushRecord> brushes;
};

// Reads every page of a journal in stream order. False with a message (the
// reader's, with the record offset) when the journal is broken.
bool ReadDocument(const journal::JournalView& journal, Document* document, std::string* error);

}  // namespace imfrender
