/*
 * Checks a journal in two passes, both stopping at the first fault and leaving it in their
 * result's error. The Scanner walks the records forward. It checks each record's count, sizes,
 * value and attached data against a per-type table, then moves a stage machine through the job,
 * document and page framing, decoding tagged blocks and draw headers on the way. It fills a
 * ScanResult with the accepted records, the page spans and the latest offset of each type, and at
 * the document trailer it compares the trailer's count, tables and no-colour flag with what it
 * collected. DrawingChecker then re-reads each accepted record by offset, keeping font, glyph and
 * brush id sets for the whole journal and a clip depth per page, so CheckDrawing needs the
 * ScanResult that CheckJournal produced.
 */
#include "journal_check.h"

#include <cinttypes>
#include <cstdio>
#include <unordered_set>

namespace journal {

using detail::Fail;
using detail::TypeLabel;

// ---------------------------------------------------------------------------
// Whole-journal scan

namespace {

// How a record's value is judged: kZero requires 0, kId requires a nonzero id, and kAny leaves it
// to the record's place in the framing.
enum class ValueRule { kZero, kId, kAny };

// What each record type carries.
struct TypeRule {
  uint32_t params;       // cParams the writer gives it
  uint32_t param0_size;  // fixed size of parameter 0, or 0 when it varies
  ValueRule value;
  bool attached;  // attached data required (else forbidden)
};

// The IMFR_JOB value and the IMFR_DOCTRAILER page count depend on the
// record's place and are checked there.
const TypeRule kTypeRules[kRecordTypeCount] = {
    /* IMFR_JOB */ {0, 0, ValueRule::kAny, false},
    /* IMFR_DOCINFO */ {1, 0, ValueRule::kZero, false},
    /* IMFR_STARTPAGE */ {0, 0, ValueRule::kZero, false},
    /* IMFR_ENDPAGE */ {0, 0, ValueRule::kZero, false},
    /* IMFR_ENDDOC */ {0, 0, ValueRule::kZero, false},
    /* IMFR_DEVMODE */ {1, 0, ValueRule::kZero, false},
    /* IMFR_FONT */ {1, 232, ValueRule::kId, false},
    /* IMFR_GLYPH */ {2, 48, ValueRule::kId, false},
    /* IMFR_DRAW */ {3, kDrawHeaderSize, ValueRule::kZero, false},
    /* IMFR_DRAWDATA */ {3, kDrawHeaderSize, ValueRule::kZero, true},
    /* IMFR_ENDCLIP */ {0, 0, ValueRule::kZero, false},
    /* IMFR_BRUSH */ {2, 24, ValueRule::kId, false},
    /* IMFR_DOCTRAILER */ {1, 0, ValueRule::kAny, false},
    /* IMFR_PAGETRAILER */ {1, 0, ValueRule::kZero, false},
};

// Checks run in a fixed order: the type first, because it indexes kTypeRules, then the parameter
// count, so that param_sizes[0] is only read for a record known to carry the rule's parameters.
bool CheckRecordFields(const Record& record, Error* error) {
  if (record.type >= kRecordTypeCount) {
    return Fail(error, Fault::kUnknownType, record.offset, "unknown record type %" PRIu32,
                record.type);
  }
  const char* name = RecordTypeName(record.type);
  const TypeRule& rule = kTypeRules[record.type];
  if (record.param_count != rule.params) {
    return Fail(error, Fault::kBadRecordFields, record.offset,
                "%s has %" PRIu32 " parameters, expected %" PRIu32, name, record.param_count,
                rule.params);
  }
  // Only types whose parameter 0 has a fixed size are checked here; a rule size of 0 means the
  // decoder for that type judges the size.
  if (rule.param0_size != 0 && record.param_sizes[0] != rule.param0_size) {
    return Fail(error, Fault::kBadRecordFields, record.offset,
                "parameter 0 of %s is %" PRIu32 " bytes, expected %" PRIu32, name,
                record.param_sizes[0], rule.param0_size);
  }
  if (rule.value == ValueRule::kZero && record.value != 0) {
    return Fail(error, Fault::kBadRecordFields, record.offset,
                "%s has value %" PRIu32 ", expected 0", name, record.value);
  }
  if (rule.value == ValueRule::kId && record.value == 0) {
    return Fail(error, Fault::kBadRecordFields, record.offset, "%s has id 0; ids start at 1", name);
  }
  // Attached data is all or nothing per type: an IMFR_DRAWDATA with attached_size 0 fails as
  // having no data, and an IMFR_DRAW with any attached bytes fails as having some.
  if (rule.attached != (record.attached_size != 0)) {
    return Fail(error, Fault::kBadRecordFields, record.offset,
                rule.attached ? "%s has no attached data" : "%s has attached data", name);
  }
  return true;
}

// The record types allowed between IMFR_STARTPAGE and IMFR_ENDPAGE; OutOfPlace also uses it to say
// a record came outside a page.
bool IsDrawingType(uint32_t type) {
  switch (type) {
    case IMFR_FONT:
    case IMFR_GLYPH:
    case IMFR_DRAW:
    case IMFR_DRAWDATA:
    case IMFR_ENDCLIP:
    case IMFR_BRUSH:
      return true;
    default:
      return false;
  }
}

// Where the scan stands in the framing.
enum class Stage {
  kJobStart,      // before the job-start IMFR_JOB
  kDocInfo,       // after it
  kBetweenPages,  // after IMFR_DOCINFO, a page trailer or a devmode change
  kInPage,        // after IMFR_STARTPAGE
  kPageTrailer,   // after IMFR_ENDPAGE
  // After IMFR_ENDDOC, waiting for the document trailer or the end marker.
  kAfterEndDoc,
  // After IMFR_DOCTRAILER, where only the end marker may come.
  kAfterTrailer,
};

// Feeds each record from a ForwardWalker through Accept, which runs the field check and then
// Place, the stage machine; the first record either rejects stops the scan with its fault in
// result_->error.
class Scanner {
 public:
  Scanner(const JournalView& journal, ScanResult* result) : journal_(journal), result_(result) {}

  // The end marker ends the walk at once, so bytes after it are never parsed as records, only
  // counted: with a 1000-byte journal and an end marker at 980 of 16 bytes, end is 996 and 4
  // trailing bytes are reported at offset 996.
  void Run() {
    ForwardWalker walker(journal_);
    Record record;
    while (walker.Next(&record)) {
      if (!Accept(record)) return;
      if (ended_) {
        const uint64_t end = record.offset + record.size;
        if (end != journal_.size) {
          Fail(&result_->error, Fault::kTrailingData, end,
               "%" PRIu64 " bytes follow the end-of-stream record", journal_.size - end);
        }
        // complete is set even when trailing bytes were reported, so a caller must check ok() as
        // well.
        result_->complete = true;
        return;
      }
    }
    // A walker that stops cleanly at a record boundary leaves complete false and no fault: an
    // aborted document.
    if (walker.failed()) result_->error = walker.error();
  }

 private:
  // A record enters records and latest only after both checks pass, so while CheckTrailer runs for
  // the trailer, latest still holds the records before it.
  bool Accept(const Record& record) {
    Error* error = &result_->error;
    if (!CheckRecordFields(record, error) || !Place(record, error)) return false;
    result_->records.push_back(
        RecordSummary{record.offset, record.type, record.value, record.size});
    result_->latest[record.type] = record.offset;
    return true;
  }

  // Checks that the record may come where it does and decodes what it carries.
  bool Place(const Record& record, Error* error) {
    const uint32_t type = record.type;
    // The end marker is an IMFR_JOB with the end value; several stages treat it apart from other
    // IMFR_JOB records.
    const bool end_marker = type == IMFR_JOB && record.value == kJobEndValue;
    switch (stage_) {
      case Stage::kJobStart:
        // An end marker here is out of place, as is any other type; only the job-start value 0 or
        // 2 may open the stream.
        if (type != IMFR_JOB || end_marker)
          return OutOfPlace(record, "the job-start IMFR_JOB", error);
        if (record.value != kJobStartValue && record.value != kJobStartValueSelected) {
          return Fail(error, Fault::kBadRecordFields, record.offset,
                      "the job-start IMFR_JOB has value %" PRIu32 ", expected 0 or 2",
                      record.value);
        }
        stage_ = Stage::kDocInfo;
        return true;
      case Stage::kDocInfo: {
        if (type != IMFR_DOCINFO) return OutOfPlace(record, "IMFR_DOCINFO", error);
        // The DocInfo is decoded only to validate its block; the decoded value is discarded.
        DocInfo info;
        if (!DecodeDocInfo(record, &info, error)) return false;
        stage_ = Stage::kBetweenPages;
        return true;
      }
      case Stage::kBetweenPages:
        return PlaceBetweenPages(record, error);
      case Stage::kInPage:
        if (type == IMFR_ENDPAGE) {
          // pages.back() exists here, because kInPage is only entered after PlaceBetweenPages
          // pushed the page.
          result_->pages.back().end = record.offset;
          stage_ = Stage::kPageTrailer;
          return true;
        }
        if (!IsDrawingType(type)) {
          return OutOfPlace(record, "a drawing record or IMFR_ENDPAGE", error);
        }
        // Drawing headers are decoded here only for their framing checks; ids, clips and band
        // contents are left to CheckDrawing.
        if (type == IMFR_DRAW || type == IMFR_DRAWDATA) {
          DrawRecord draw;
          return DecodeDraw(record, &draw, error);
        }
        return true;
      case Stage::kPageTrailer: {
        if (type != IMFR_PAGETRAILER) return OutOfPlace(record, "IMFR_PAGETRAILER", error);
        PageTrailer trailer;
        if (!DecodePageTrailer(record, &trailer, error)) return false;
        // colour_page_ keeps the first colour page only; pages already holds this page, so its
        // size is the 1-based number: the trailer after the third page sets 3.
        if (!trailer.no_color && colour_page_ == 0) colour_page_ = result_->pages.size();
        stage_ = Stage::kBetweenPages;
        return true;
      }
      case Stage::kAfterEndDoc:
        // A document trailer is only accepted when at least one page was seen; a document without
        // pages goes straight to the end marker.
        if (type == IMFR_DOCTRAILER && !result_->pages.empty()) {
          if (!CheckTrailer(record, error)) return false;
          stage_ = Stage::kAfterTrailer;
          return true;
        }
        if (end_marker) {
          ended_ = true;
          return true;
        }
        return OutOfPlace(
            record,
            result_->pages.empty()
                ? "the end-of-stream IMFR_JOB (a document without pages has no trailer)"
                : "IMFR_DOCTRAILER or the end-of-stream IMFR_JOB",
            error);
      case Stage::kAfterTrailer:
        // Falls through to the shared check below, which allows only the end marker.
        break;
    }
    // After the document trailer only the end marker may come.
    if (!end_marker) return OutOfPlace(record, "the end-of-stream IMFR_JOB", error);
    ended_ = true;
    return true;
  }

  // IMFR_ENDDOC is accepted even with no pages; an IMFR_DEVMODE before the first page breaks out
  // to the out-of-place report.
  bool PlaceBetweenPages(const Record& record, Error* error) {
    switch (record.type) {
      case IMFR_STARTPAGE:
        result_->pages.push_back(PageSpan{record.offset, 0});
        stage_ = Stage::kInPage;
        return true;
      case IMFR_DEVMODE:
        // A devmode change before the first page rewrites the pending
        // IMFR_DOCINFO instead, so a record can only follow a page.
        if (!result_->pages.empty()) {
          DevmodeChange change;
          return DecodeDevmodeChange(record, &change, error);
        }
        break;
      case IMFR_ENDDOC:
        stage_ = Stage::kAfterEndDoc;
        return true;
      default:
        break;
    }
    return OutOfPlace(record,
                      result_->pages.empty() ? "IMFR_STARTPAGE or IMFR_ENDDOC"
                                             : "IMFR_STARTPAGE, IMFR_DEVMODE or IMFR_ENDDOC",
                      error);
  }

  // An IMFR_JOB is reported with its value in hex, since the value decides whether it is a start
  // or an end marker.
  bool OutOfPlace(const Record& record, const char* expected, Error* error) {
    const std::string found = TypeLabel(record.type);
    const char* where = IsDrawingType(record.type) ? " outside a page" : "";
    if (record.type == IMFR_JOB) {
      return Fail(error, Fault::kBadOrder, record.offset,
                  "IMFR_JOB with value 0x%08" PRIX32 "%s where %s is expected", record.value, where,
                  expected);
    }
    return Fail(error, Fault::kBadOrder, record.offset, "%s%s where %s is expected", found.c_str(),
                where, expected);
  }

  // Decodes the trailer, checks what its tables point at, then that the
  // tables it has are the ones the writer must have held: the latest record
  // of each type before the trailer, and each page's start and end.
  bool CheckTrailer(const Record& record, Error* error) {
    // The trailer must decode and its table entries must point at records of the right types
    // before they are compared with what the scan saw.
    DocTrailer trailer;
    if (!DecodeDocTrailer(record, &trailer, error) ||
        !CheckDocTrailerTargets(journal_, trailer, record.offset, error)) {
      return false;
    }
    const uint64_t at = record.offset;
    const std::vector<PageSpan>& pages = result_->pages;
    // Checking the count first also keeps the page table loop below in range, since
    // DecodeDocTrailer sized page_table to two entries per counted page.
    if (trailer.page_count != pages.size()) {
      return Fail(error, Fault::kTrailerMismatch, at,
                  "the trailer counts %" PRIu32 " pages, the stream has %" PRIu64,
                  trailer.page_count, uint64_t{pages.size()});
    }
    // Each type entry must equal the latest accepted record of that type before the trailer, 0
    // where there was none.
    for (uint32_t t = 0; trailer.has_type_table && t < kTypeOffsetEntries; ++t) {
      if (trailer.type_offsets[t] != result_->latest[t]) {
        return Fail(error, Fault::kTrailerMismatch, at,
                    "type table entry %" PRIu32 " is %" PRIu32
                    ", but the latest %s is at offset %" PRIu64,
                    t, trailer.type_offsets[t], TypeLabel(t).c_str(), result_->latest[t]);
      }
    }
    for (size_t page = 0; trailer.has_page_table && page < pages.size(); ++page) {
      // Page table entries are interleaved per page: for the second page (index 1), entry 2 must
      // be its IMFR_STARTPAGE offset and entry 3 its IMFR_ENDPAGE offset.
      const uint64_t expected[2] = {pages[page].start, pages[page].end};
      for (size_t side = 0; side < 2; ++side) {
        const uint32_t entry = trailer.page_table[2 * page + side];
        if (entry != expected[side]) {
          return Fail(error, Fault::kTrailerMismatch, at,
                      "page table entry %" PRIu64 " is %" PRIu32 ", but page %" PRIu64
                      " %s at offset %" PRIu64,
                      uint64_t{2 * page + side}, entry, uint64_t{page + 1},
                      side == 0 ? "starts" : "ends", expected[side]);
        }
      }
    }
    // The trailer's flag must agree either way: set while some page trailer reported colour, or
    // clear while every page trailer said none.
    if (trailer.no_color != (colour_page_ == 0)) {
      if (trailer.no_color) {
        return Fail(error, Fault::kTrailerMismatch, at,
                    "the trailer says no page used colour, but page %" PRIu64 " did", colour_page_);
      }
      return Fail(error, Fault::kTrailerMismatch, at,
                  "the trailer says a page used colour, but every page trailer says none did");
    }
    result_->has_trailer = true;
    result_->trailer_offset = at;
    // The trailer's block still points into the journal, so the result is only usable while the
    // journal's bytes are.
    result_->trailer = std::move(trailer);
    return true;
  }

  // A copy of the view; the scan holds no other reference to the journal.
  JournalView journal_;
  ScanResult* result_;
  Stage stage_ = Stage::kJobStart;
  bool ended_ = false;        // the end-of-stream IMFR_JOB was accepted
  // Stays 0 unless a page trailer reports colour, which is why it doubles as the no-colour answer
  // in CheckTrailer.
  uint64_t colour_page_ = 0;  // 1-based number of the first page that used colour, 0 for none
};

}  // namespace

// The scanner writes into result directly, so whatever it gathered before a fault stays in the
// returned result.
ScanResult CheckJournal(const JournalView& journal) {
  ScanResult result;
  Scanner(journal, &result).Run();
  return result;
}
// ---------------------------------------------------------------------------
// Drawing layer

namespace {

// Reads each accepted record again and checks the drawing layer; the id sets last for the whole
// journal, while the clip depth is per page.
class DrawingChecker {
 public:
  DrawingChecker(const JournalView& journal, DrawingSummary* summary)
      : journal_(journal), summary_(summary) {}

  bool Check(const RecordSummary& summary) {
    Record record;
    Error* error = &summary_->error;
    // The record is re-read from the journal by the offset the scan accepted, so the scan and this
    // check must see the same bytes.
    if (!ReadRecordAt(journal_, summary.offset, &record, error)) return false;
    switch (record.type) {
      case IMFR_STARTPAGE:
        // Each page starts with no clip in force.
        depth_ = 0;
        return true;
      case IMFR_ENDPAGE:
        if (depth_ != 0) {
          return Fail(error, Fault::kBadClip, record.offset,
                      "the page ends with %" PRIu32 " clip%s in force", depth_,
                      depth_ == 1 ? "" : "s");
        }
        return true;
      case IMFR_ENDCLIP:
        if (depth_ == 0) {
          return Fail(error, Fault::kBadClip, record.offset,
                      "IMFR_ENDCLIP without a clip in force");
        }
        --depth_;
        return true;
      // An existing font id may be defined again to update the font; NewId is only asked for a
      // fresh id, so that id must not be taken by a glyph. summary_->fonts counts every IMFR_FONT
      // record, repeats included.
      case IMFR_FONT: {
        FontRecord font;
        if (!DecodeFont(record, &font, error)) return false;
        // The same id again updates the font (its space width).
        if (!IsFont(font.id) && !NewId(font.id, record.offset, error)) return false;
        fonts_.insert(font.id);
        ++summary_->fonts;
        return true;
      }
      case IMFR_GLYPH: {
        GlyphRecord glyph;
        // A glyph may never reuse an id, neither a font's nor another glyph's, and its font must
        // already be defined.
        if (!DecodeGlyph(record, &glyph, error) || !NewId(glyph.id, record.offset, error)) {
          return false;
        }
        if (!IsFont(glyph.font)) {
          return Fail(error, Fault::kUnknownId, record.offset,
                      "glyph %" PRIu32 " belongs to font %" PRIu32 ", which is not defined",
                      glyph.id, glyph.font);
        }
        glyphs_.insert(glyph.id);
        ++summary_->glyphs;
        return true;
      }
      case IMFR_BRUSH: {
        BrushRecord brush;
        if (!DecodeBrush(record, &brush, error)) return false;
        // Brush ids have their own space, apart from fonts and glyphs, and each may be defined
        // only once.
        if (Contains(brushes_, brush.id)) {
          return Fail(error, Fault::kBadDrawData, record.offset,
                      "brush id %" PRIu32 " is defined twice", brush.id);
        }
        brushes_.insert(brush.id);
        ++summary_->brushes;
        return true;
      }
      case IMFR_DRAW:
      case IMFR_DRAWDATA:
        return CheckDraw(record, error);
      default:
        return true;
    }
  }

 private:
  static bool Contains(const std::unordered_set<uint32_t>& ids, uint32_t id) {
    return ids.count(id) != 0;
  }
  bool IsFont(uint32_t id) const { return Contains(fonts_, id); }

  // Fonts and glyphs draw their ids from one counter.
  bool NewId(uint32_t id, uint64_t offset, Error* error) {
    // Fonts and glyphs are checked against both sets because they share one id space.
    if (Contains(fonts_, id) || Contains(glyphs_, id)) {
      return Fail(error, Fault::kBadDrawData, offset, "font or glyph id %" PRIu32 " is taken", id);
    }
    return true;
  }

  // The checks run in order: the header decodes; IMFR_DRAWDATA matches bitmap bands; clip
  // operations only push a region; other drawings must name defined brushes and glyphs; bitmap
  // bands must decode.
  bool CheckDraw(const Record& record, Error* error) {
    DrawRecord draw;
    if (!DecodeDraw(record, &draw, error)) return false;
    const uint64_t at = record.offset;
    if ((record.type == IMFR_DRAWDATA) != (draw.op == IMFOP_BITMAP)) {
      return Fail(error, Fault::kBadDrawData, at,
                  "attached data go with bitmap bands and bitmap bands with attached data");
    }
    // A clip takes no brush or glyph checks, since it must carry no colour and no brush at all.
    if (draw.flags & kDrawFlagClip) {
      if ((draw.op != IMFOP_RECT && draw.op != IMFOP_POLYGON) || draw.fore_color != NO_COLOR ||
          draw.back_color != NO_COLOR || draw.brush != 0) {
        return Fail(error, Fault::kBadClip, at,
                    "a clip operation is a rectangle or polygon without colour or brush");
      }
      ++depth_;
      // max_clip_depth is the deepest nesting seen on any page.
      if (depth_ > summary_->max_clip_depth) summary_->max_clip_depth = depth_;
      return true;
    }
    // Brush 0 passes CheckBrushUse whatever the set holds. The lambda looks glyphs up at call
    // time, so only glyphs defined before this record count.
    if (!CheckBrushUse(draw, Contains(brushes_, draw.brush), at, error) ||
        !CheckGlyphUse(draw, [this](uint32_t id) { return Contains(glyphs_, id); }, at, error)) {
      return false;
    }
    switch (draw.op) {
      case IMFOP_BITMAP: {
        BitmapBand band;
        if (!DecodeBitmapBand(record, draw, &band, error)) return false;
        ++summary_->bands;
        return true;
      }
      default:
        return true;
    }
  }

  JournalView journal_;
  DrawingSummary* summary_;
  // The clips in force on the current page: pushed by clip operations, popped by IMFR_ENDCLIP, and
  // 0 at each page end.
  uint32_t depth_ = 0;
  std::unordered_set<uint32_t> fonts_, glyphs_, brushes_;
};

}  // namespace

// Checks records in the order the scan accepted them, stopping at the first fault, which stays in
// summary.error with the counts gathered up to it.
DrawingSummary CheckDrawing(const JournalView& journal, const ScanResult& scan) {
  DrawingSummary summary;
  DrawingChecker checker(journal, &summary);
  for (const RecordSummary& record : scan.records) {
    if (!checker.Check(record)) break;
  }
  return summary;
}
}  // namespace journal
