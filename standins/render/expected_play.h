// What a play of a journal should hand the renderer, worked out from
// journal::CheckJournal's view of the journal rather than from the player's
// code: the tests of JSPOOL03, JPPROC03 and the print path check the
// renderer's records against it, and so does spoolhost.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "journal_check.h"

namespace imfplay::samples {

using Records = std::vector<std::vector<uint8_t>>;

// A play through the trailer, for the page order the renderer answered
// (empty: it gave none, so pages come in document order).
inline Records ExpectedPlay(const std::vector<uint8_t>& journal,
                            const std::vector<uint32_t>& answered = {}) {
  const journal::ScanResult scan = journal::CheckJournal({journal.data(), journal.size()});
  auto bytes_of = [&](const journal::RecordSummary& r) {
    return std::vector<uint8_t>(journal.begin() + r.offset, journal.begin() + r.offset + r.size);
  };
  auto is_font = [](uint32_t type) {
    return type == journal::IMFR_FONT || type == journal::IMFR_GLYPH;
  };
  std::vector<uint32_t> order = answered;
  if (order.empty()) {
    for (uint32_t page = 1; page <= scan.pages.size(); ++page) order.push_back(page);
  }
  // A page after one it does not directly follow needs every font first.
  bool fonts_first = false;
  uint64_t previous = 0;
  for (uint32_t page : answered) {
    fonts_first = fonts_first || page > previous + 1;
    previous = page;
  }
  Records out;
  for (const auto& r : scan.records) {
    if (r.type == journal::IMFR_DOCINFO) out.push_back(bytes_of(r));
  }
  if (fonts_first) {
    for (const auto& r : scan.records) {
      if (is_font(r.type)) out.push_back(bytes_of(r));
    }
  }
  for (uint32_t page : order) {
    if (page > scan.pages.size()) {
      for (uint32_t type : {journal::IMFR_STARTPAGE, journal::IMFR_ENDPAGE}) {
        std::vector<uint8_t> blank(journal::kRecordHeaderSize, 0);
        const uint32_t fields[] = {journal::kRecordMagic, journal::kRecordHeaderSize};
        std::memcpy(&blank[journal::kRecMagic], &fields[0], 4);
        std::memcpy(&blank[journal::kRecSize], &fields[1], 4);
        std::memcpy(&blank[journal::kRecType], &type, 4);
        out.push_back(blank);
      }
      continue;
    }
    const journal::PageSpan& span = scan.pages[page - 1];
    for (const auto& r : scan.records) {
      if (r.offset >= span.start && r.offset <= span.end && !(fonts_first && is_font(r.type))) {
        out.push_back(bytes_of(r));
      }
    }
  }
  for (const auto& r : scan.records) {
    if (r.type == journal::IMFR_ENDDOC) out.push_back(bytes_of(r));
  }
  return out;
}

// A play of a stream: every record in stream order, each stamped with the
// reader's process id in its reserved field.
inline Records ExpectedStreamPlay(const std::vector<uint8_t>& journal, uint32_t process_id) {
  const journal::ScanResult scan = journal::CheckJournal({journal.data(), journal.size()});
  Records out;
  for (const auto& r : scan.records) {
    out.emplace_back(journal.begin() + r.offset, journal.begin() + r.offset + r.size);
    std::memcpy(&out.back()[journal::kRecReserved], &process_id, 4);
  }
  return out;
}

}  // namespace imfplay::samples
