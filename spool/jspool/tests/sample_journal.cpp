/*
 * Builds a complete journal byte stream in memory by driving the journal writer with the settings
 * of a SampleDocument. BuildJournal points the writer at a vector through a VectorSink and picks
 * the job-start value. It then begins the journal with a docinfo tag block that holds a name and a
 * devmode. For each page it writes optional font and glyph records, rectangle draws that may carry
 * attached data, a glyph draw, the page end and an optional devmode change. It closes with
 * EndDocument or AbortJournal and releases the writer before returning the bytes.
 */
#include "sample_journal.h"

#include <cstdlib>
#include <cstring>

#include "c_heap_allocator.h"
#include "journal_decoders.h"
#include "journal_format.h"
#include "journal_writer.h"
#include "tagblock.h"
#include "vector_sink.h"

namespace imfplay::samples {

namespace {

using formats::kCHeapAllocator;

// Gives kDevmodeMinSize + 8 bytes, all set to fill, so devmodes built with different fills never
// compare equal.
std::vector<uint8_t> Devmode(uint8_t fill) {
  return std::vector<uint8_t>(journal::kDevmodeMinSize + 8, fill);
}

}  // namespace

std::vector<uint8_t> BuildJournal(const SampleDocument& document) {
  using namespace journal;
  std::vector<uint8_t> out;
  const OutputSink sink = VectorSink(&out);
  JournalWriter writer;
  InitWriter(&writer, kCHeapAllocator, kCHeapAllocator);
  // Only random_access chooses the selected job-start value; every other document gets the plain
  // one.
  writer.job_start_value = document.random_access ? kJobStartValueSelected : kJobStartValue;

  const std::vector<uint8_t> devmode = Devmode(0x11);
  ytag::Block* docinfo = ytag::CreateBlock(kCHeapAllocator, BLOCK_DOCINFO, 0);
  // A UTF-16 name with its terminating zero, so sizeof name is 14 bytes, 7 units of 2.
  const uint16_t name[] = {'S', 'a', 'm', 'p', 'l', 'e', 0};
  ytag::AddElement(docinfo, kDocInfoName, YTAG_TEXT, 2, name, sizeof name);
  ytag::AddElement(docinfo, kDocInfoDevmode, YTAG_UINT, 2, devmode.data(),
                   static_cast<uint32_t>(devmode.size()));
  BeginJournal(&writer, sink, nullptr, 1, docinfo);

  const std::vector<uint8_t> attached(document.attached_bytes, 0x5A);
  // Pages are numbered from 1; with pages = 0 the loop writes no page, but the journal is still
  // begun and ended.
  for (uint32_t page = 1; page <= document.pages; ++page) {
    StartPage(&writer);
    uint32_t glyph_id = 0;
    if (document.fonts) {
      uint8_t descriptor[232] = {};
      // The page number goes into the first byte, so each page's font record differs from the
      // others.
      descriptor[0] = static_cast<uint8_t>(page);
      const void* font_params[] = {descriptor};
      const uint32_t font_lengths[] = {sizeof descriptor};
      // The font and the glyph take consecutive ids from the writer's shared counter, font first,
      // so no two records share an id.
      WriteRecord(&writer, IMFR_FONT, ++writer.font_glyph_ids, 1, font_params, font_lengths);
      uint8_t header[48] = {}, bits[16] = {};
      bits[0] = static_cast<uint8_t>(page);
      const void* glyph_params[] = {header, bits};
      const uint32_t glyph_lengths[] = {sizeof header, sizeof bits};
      glyph_id = ++writer.font_glyph_ids;
      WriteRecord(&writer, IMFR_GLYPH, glyph_id, 2, glyph_params, glyph_lengths);
    }
    for (uint32_t i = 0; i < document.draws_per_page; ++i) {
      const Point corners[2] = {{static_cast<int32_t>(page), static_cast<int32_t>(i)},
                                {100, 200}};
      DrawOperation draw;
      draw.op = IMFOP_RECT;
      // For i % 4 equal to 0, 1, 2 and 3 the colour is 0, 0x202020, 0x404040 and 0x606060.
      draw.fore = 0x00202020u * (i % 4);
      draw.points = corners;
      draw.point_count = 2;
      // Attached data is set only before the first two draws of each page, and only when
      // attached_bytes is not zero.
      if (document.attached_bytes != 0 && i < 2) {
        SetAttachedData(&writer, attached.data(), static_cast<uint32_t>(attached.size()));
      }
      WriteDrawOp(&writer, draw);
    }
    // glyph_id stays 0 when fonts is off, so the glyph draw is written only on pages that defined
    // a glyph.
    if (glyph_id != 0) {
      const Point reference = {10, 20};
      const Point box[2] = {{0, 0}, {8, 12}};
      DrawOperation draw;
      draw.op = IMFOP_GLYPH;
      draw.fore = 0;
      draw.glyph = glyph_id;
      draw.reference = &reference;
      draw.points = box;
      draw.point_count = 2;
      WriteDrawOp(&writer, draw);
    }
    EndPage(&writer, devmode.data(), static_cast<uint32_t>(devmode.size()));
    // The last page gets no devmode change after it.
    if (document.devmode_changes && page < document.pages) {
      const std::vector<uint8_t> changed = Devmode(static_cast<uint8_t>(0x20 + page));
      ChangeDevmode(&writer, changed.data(), static_cast<uint32_t>(changed.size()));
    }
  }
  // An aborted document skips EndDocument entirely.
  if (document.aborted) {
    AbortJournal(&writer);
  } else {
    EndDocument(&writer);
  }
  // Releasing the writer comes after the journal is finished; out already holds every byte written
  // through the sink.
  ReleaseWriter(&writer);
  return out;
}

}  // namespace imfplay::samples
