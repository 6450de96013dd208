// libFuzzer target for imfrender's document reader: the journals and
// played records it renders are untrusted. Reads the input as a document
// and checks what a renderer relies on: every page runs from IMFR_STARTPAGE
// to IMFR_ENDPAGE, records lie inside the input, a drawing's pattern brush
// is defined, no record was passed over undecoded, refusals name an offset,
// and each page's devmode gives a usable page size.
//
// Every input is read three times: as it is; as a script that lays out a
// journal with sound framing and drawing records of its choosing; and as
// the records of that journal handed over the way the player does (no
// signature, pages in an order of the script's choosing). The last two let
// short runs without a corpus get past the journal check.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "document.h"
#include "fuzz_input.h"
#include "journal_layout.h"
#include "page_geometry.h"

namespace {

using namespace journal;
using fuzzing::Block;
using fuzzing::Bytes;
using fuzzing::Check;
using fuzzing::Layout;
using fuzzing::Script;
using fuzzing::Words;

// Where each page's records lie in a laid-out journal.
struct Span {
  size_t begin, end;
};

struct Synthesized {
  Bytes journal;
  Bytes docinfo;            // the IMFR_DOCINFO record
  std::vector<Span> pages;  // IMFR_STARTPAGE to IMFR_PAGETRAILER
};

Bytes Devmode(Script& script) {
  // The public fields the page size comes from lie between offsets 72 and 98.
  Bytes devmode = script.Take(kDevmodeMinSize + script.Byte() % 40);
  return devmode;
}

void AddDrawing(Script& script, Layout& j) {
  static constexpr uint32_t kOps[] = {IMFOP_POLYLINE, IMFOP_POLYGON, IMFOP_RECT, IMFOP_GLYPH,
                                      IMFOP_GLYPHRUN};
  switch (script.Byte() % 6) {
    case 0:
      j.Add(IMFR_FONT, 1 + script.Byte() % 4, {Bytes(kFontDescriptorSize, 0)});
      return;
    case 1: {
      // An 8 x 2 glyph of font 1, or a header of the script's own.
      Bytes header = Words({1, 0x80, 'x', 9, 8, 2, 1, 1, 0, 2, 8, 0});
      if (script.Byte() % 4 == 0) header = script.Take(kGlyphHeaderSize);
      j.Add(IMFR_GLYPH, 1 + script.Byte() % 4, {header, script.Take(2 * (script.Byte() % 3))});
      return;
    }
    case 2: {
      // A brush of 1 to 3 rows of 8 one-bit pixels, or of the script's own header.
      const uint32_t rows = 1 + script.Byte() % 3;
      Bytes header = Words({0, 8, rows, 4, 0x00010001, 0});
      if (script.Byte() % 4 == 0) header = script.Take(kBitmapStructSize);
      j.Add(IMFR_BRUSH, 1 + script.Byte() % 4, {header, script.Take(4 * rows)});
      return;
    }
    case 3:
      j.Add(IMFR_ENDCLIP, 0);
      return;
    default: {
      const uint32_t op = kOps[script.Byte() % 5];
      const uint32_t points = op == IMFOP_POLYLINE || op == IMFOP_POLYGON ? script.Byte() % 4 : 2;
      const uint32_t flags = script.Word() & 0x1FFF;
      const uint32_t brush = script.Byte() % 5;
      const Bytes extra =
          op == IMFOP_GLYPHRUN ? Words({1, 0, 0, 1 + script.Byte() % 4u, 9}) : Bytes{};
      const Bytes header = Words({op, script.Word(), script.Word(), brush, flags,
                                  1 + script.Byte() % 4u, 0, 0, points, uint32_t(extra.size())});
      j.Add(IMFR_DRAW, 0, {header, script.Take(8 * points), extra});
      return;
    }
  }
}

Synthesized Synthesize(const uint8_t* data, size_t size) {
  constexpr int kMaxPages = 4, kMaxDrawings = 12;
  Script script{data, size};
  Synthesized s;
  Layout j;
  j.out.reserve(1 << 13);
  j.Add(IMFR_JOB, 0);
  const size_t docinfo_at = j.out.size();
  j.Add(IMFR_DOCINFO, 0,
        {Block(BLOCK_DOCINFO, {{kDocInfoDevmode, YTAG_UINT, 2, Devmode(script)}})});
  s.docinfo.assign(j.out.begin() + docinfo_at, j.out.end());
  bool colour = false;
  const int pages = 1 + script.Byte() % kMaxPages;
  for (int page = 0; page < pages; ++page) {
    if (page > 0 && script.Byte() % 4 == 0) {
      j.Add(IMFR_DEVMODE, 0,
            {Block(BLOCK_DEVMODE, {{kDevmodeBlockDevmode, YTAG_UINT, 2, Devmode(script)}})});
    }
    const size_t begin = j.out.size();
    j.Add(IMFR_STARTPAGE, 0);
    const int drawings = script.Byte() % kMaxDrawings;
    for (int d = 0; d < drawings && script.more(); ++d) AddDrawing(script, j);
    j.Add(IMFR_ENDPAGE, 0);
    const bool no_colour = script.Byte() % 2 == 0;
    colour = colour || !no_colour;
    j.Add(IMFR_PAGETRAILER, 0,
          {Block(BLOCK_PAGETRAILER, {{kPageTrailerNoColor, YTAG_INT, 4, Words({no_colour})}})});
    s.pages.push_back({begin, j.out.size()});
  }
  j.Add(IMFR_ENDDOC, 0);
  const auto count = static_cast<uint32_t>(j.pages.size() / 2);
  Bytes types(4 * kTypeOffsetEntries), table(8 * count);
  for (uint32_t t = 0; t < kTypeOffsetEntries; ++t) bytes::Store32(&types[4 * t], j.types[t]);
  for (uint32_t i = 0; i < 2 * count; ++i) bytes::Store32(&table[4 * i], j.pages[i]);
  j.Add(IMFR_DOCTRAILER, count,
        {Block(BLOCK_DOCTRAILER, {{kDocTrailerPages, YTAG_UINT, 4, Words({count})},
                                  {kDocTrailerTypeTable, YTAG_UINT, 4, types},
                                  {kDocTrailerPageTable, YTAG_UINT, 4, table},
                                  {kDocTrailerNoColor, YTAG_INT, 4, Words({!colour})}})});
  j.Add(IMFR_JOB, kJobEndValue);
  s.journal = std::move(j.out);
  return s;
}

// The journal's pages as the player hands them to the renderer: the
// document information, then pages in the order the script picks, some
// repeated, some left out.
Bytes Played(const Synthesized& s, const uint8_t* data, size_t size) {
  Script script{data, size};
  Bytes out = s.docinfo;
  const int handed = 1 + script.Byte() % 6;
  for (int i = 0; i < handed; ++i) {
    const Span& page = s.pages[script.Byte() % s.pages.size()];
    out.insert(out.end(), s.journal.begin() + page.begin, s.journal.begin() + page.end);
  }
  return out;
}

void Exercise(const uint8_t* data, size_t size) {
  imfrender::Document document;
  std::string error;
  if (!imfrender::ReadDocument({data, size}, &document, &error)) {
    Check(error.rfind("offset ", 0) == 0);
    return;
  }
  const bool journal = size >= kSignatureSize && std::memcmp(data, kSignature, kSignatureSize) == 0;
  Check(document.kind == (journal ? imfrender::Document::Kind::kJournal
                                  : imfrender::Document::Kind::kPlayedRecords));
  auto inside = [&](const uint8_t* p, uint64_t n) {
    return n == 0 || (p >= data && p <= data + size && n <= uint64_t(data + size - p));
  };
  for (const imfrender::Page& page : document.pages) {
    Check(!page.records.empty() && page.records.front().type == IMFR_STARTPAGE &&
          page.records.back().type == IMFR_ENDPAGE);
    Check(inside(page.devmode.data, page.devmode.size));
    for (const Record& record : page.records) {
      Check(inside(record.bytes, record.size));
      if (record.type != IMFR_DRAW && record.type != IMFR_DRAWDATA) continue;
      DrawRecord draw;
      Check(DecodeDraw(record, &draw, nullptr));
      if (draw.brush != 0) {
        Check((draw.flags & kDrawFlagPatternBrush) != 0 && document.brushes.count(draw.brush) != 0);
      }
    }
    const imfrender::PageGeometry g =
        imfrender::GeometryFromDevmode(page.devmode.data, page.devmode.size);
    Check(g.dpi >= 1 && g.dpi <= 4800 && std::isfinite(g.width) && std::isfinite(g.height) &&
          g.width > 0 && g.height > 0);
  }
  // Nothing was passed over: every devmode record of played records decodes
  // (a journal's are checked by the journal check).
  for (uint64_t at = 0; !journal && at < size;) {
    Record record;
    Check(ParseRecord(data + at, size - at, at, &record, nullptr));
    DocInfo info;
    DevmodeChange change;
    Check(record.type != IMFR_DOCINFO || DecodeDocInfo(record, &info, nullptr));
    Check(record.type != IMFR_DEVMODE || DecodeDevmodeChange(record, &change, nullptr));
    at += record.size;
  }
  for (const auto& [id, brush] : document.brushes) {
    Check(id == brush.id && inside(brush.bits.data, brush.bits.size));
  }
  for (const auto& [id, glyph] : document.glyphs) {
    Check(id == glyph.id && inside(glyph.bits.data, glyph.bits.size));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Exercise(data, size);
  const Synthesized synthesized = Synthesize(data, size);
  Exercise(synthesized.journal.data(), synthesized.journal.size());
  const Bytes played = Played(synthesized, data, size);
  Exercise(played.data(), played.size());
  return 0;
}
