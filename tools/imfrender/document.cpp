#include "document.h"

namespace imfrender {

bool ReadDocument(const journal::JournalView& journal, Document* document, std::string* error) {
  const journal::ScanResult scan = journal::CheckJournal(journal);
  if (!scan.ok()) {
    *error = journal::Describe(scan.error);
    return false;
  }
  journal::ForwardWalker walker(journal);
  journal::Record record;
  journal::ByteView devmode;
  Page* page = nullptr;
  while (walker.Next(&record)) {
    journal::Error decode_error;
    switch (record.type) {
      case journal::IMFR_DOCINFO: {
        journal::DocInfo info;
        if (journal::DecodeDocInfo(record, &info, &decode_error)) devmode = info.devmode;
        break;
      }
      case journal::IMFR_DEVMODE: {
        journal::DevmodeChange change;
        if (journal::DecodeDevmodeChange(record, &change, &decode_error)) devmode = change.devmode;
        break;
      }
      case journal::IMFR_GLYPH: {
        journal::GlyphRecord glyph;
        if (!journal::DecodeGlyph(record, &glyph, &decode_error)) {
          *error = journal::Describe(decode_error);
          return false;
        }
        document->glyphs[glyph.id] = glyph;
        break;
      }
      case journal::IMFR_BRUSH: {
        journal::BrushRecord brush;
        if (!journal::DecodeBrush(record, &brush, &decode_error)) {
          *error = journal::Describe(decode_error);
          return false;
        }
        document->brushes[brush.id] = brush;
        break;
      }
      case journal::IMFR_STARTPAGE:
        document->pages.push_back({{}, devmode});
        page = &document->pages.back();
        break;
      default:
        break;
    }
    if (page != nullptr) page->records.push_back(record);
    if (record.type == journal::IMFR_ENDPAGE) page = nullptr;
  }
  if (walker.failed()) {
    *error = journal::Describe(walker.error());
    return false;
  }
  return true;
}

}  // namespace imfrender
