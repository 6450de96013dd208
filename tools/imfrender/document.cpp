#include "document.h"

#include <cstring>

#include "byteorder.h"
#include "journal_check.h"

namespace imfrender {
namespace {

using namespace journal;

std::string At(uint64_t offset, const char* what) {
  Error error;
  error.offset = offset;
  error.message = what;
  return Describe(error);
}

// Sorts records into pages and collects the definitions and devmodes they
// rely on, in the order the records come.
class DocumentBuilder {
 public:
  explicit DocumentBuilder(Document* document) : document_(document) {}

  bool Add(const Record& record, std::string* error) {
    Error decode_error;
    if (!Collect(record, &decode_error)) {
      *error = Describe(decode_error);
      return false;
    }
    switch (record.type) {
      case IMFR_STARTPAGE:
        if (page_ != nullptr) {
          *error = At(record.offset, "a page starts inside a page");
          return false;
        }
        document_->pages.push_back({{}, devmode_});
        page_ = &document_->pages.back();
        break;
      case IMFR_ENDPAGE:
        if (page_ == nullptr) {
          *error = At(record.offset, "a page ends that never started");
          return false;
        }
        break;
      default:
        break;
    }
    if (page_ != nullptr) page_->records.push_back(record);
    if (record.type == IMFR_ENDPAGE) page_ = nullptr;
    return true;
  }

  bool Finish(uint64_t end, std::string* error) {
    if (page_ == nullptr) return true;
    *error = At(end, "the records end inside a page");
    return false;
  }

 private:
  // Decodes what the pages rely on: the devmode in force, glyph and brush
  // definitions, and the brushes and glyphs drawings name. Anything that
  // does not decode is refused; passing over a devmode block would draw the
  // pages on the wrong paper without a word, and a drawing that names a
  // brush or glyph no record defines is refused as the journal check
  // refuses it, instead of leaving text out of the page.
  bool Collect(const Record& record, Error* error) {
    switch (record.type) {
      case IMFR_DOCINFO: {
        DocInfo info;
        if (!DecodeDocInfo(record, &info, error)) return false;
        devmode_ = info.devmode;
        return true;
      }
      case IMFR_DEVMODE: {
        DevmodeChange change;
        if (!DecodeDevmodeChange(record, &change, error)) return false;
        devmode_ = change.devmode;
        return true;
      }
      case IMFR_GLYPH: {
        GlyphRecord glyph;
        if (!DecodeGlyph(record, &glyph, error)) return false;
        document_->glyphs[glyph.id] = glyph;
        return true;
      }
      case IMFR_BRUSH: {
        BrushRecord brush;
        if (!DecodeBrush(record, &brush, error)) return false;
        document_->brushes[brush.id] = brush;
        return true;
      }
      case IMFR_DRAW:
      case IMFR_DRAWDATA: {
        DrawRecord draw;
        const auto glyph_defined = [this](uint32_t id) { return document_->glyphs.count(id) != 0; };
        return DecodeDraw(record, &draw, error) &&
               CheckBrushUse(draw, document_->brushes.count(draw.brush) != 0, record.offset,
                             error) &&
               CheckGlyphUse(draw, glyph_defined, record.offset, error);
      }
      default:
        return true;
    }
  }

  Document* document_;
  ByteView devmode_;
  Page* page_ = nullptr;
};

bool ReadJournal(const JournalView& journal, Document* document, std::string* error) {
  const ScanResult scan = CheckJournal(journal);
  if (!scan.ok()) {
    *error = Describe(scan.error);
    return false;
  }
  DocumentBuilder builder(document);
  ForwardWalker walker(journal);
  Record record;
  while (walker.Next(&record)) {
    if (!builder.Add(record, error)) return false;
  }
  if (walker.failed()) {
    *error = Describe(walker.error());
    return false;
  }
  return builder.Finish(journal.size, error);
}

// Records back to back from offset 0, each checked on its own: the player
// hands them over in play order with their original cjPrevRecord, and adds
// bare page records of its own for blank pages.
bool ReadPlayedRecords(const JournalView& bytes, Document* document, std::string* error) {
  DocumentBuilder builder(document);
  uint64_t offset = 0;
  while (offset < bytes.size) {
    Record record;
    Error parse_error;
    if (!ParseRecord(bytes.data + offset, bytes.size - offset, offset, &record, &parse_error)) {
      *error = Describe(parse_error);
      return false;
    }
    if (RecordTypeName(record.type) == nullptr) {
      *error = At(offset, "unknown record type");
      return false;
    }
    if (!builder.Add(record, error)) return false;
    offset += record.size;
  }
  return builder.Finish(offset, error);
}

}  // namespace

bool ReadDocument(const JournalView& bytes, Document* document, std::string* error) {
  if (bytes.size >= kSignatureSize && std::memcmp(bytes.data, kSignature, kSignatureSize) == 0) {
    document->kind = Document::Kind::kJournal;
    return ReadJournal(bytes, document, error);
  }
  if (bytes.size >= 4 && bytes::Load32(bytes.data + kRecMagic) == kRecordMagic) {
    document->kind = Document::Kind::kPlayedRecords;
    return ReadPlayedRecords(bytes, document, error);
  }
  *error = At(0, "neither a journal (signature \"YIMF\") nor records handed to the renderer");
  return false;
}

}  // namespace imfrender
