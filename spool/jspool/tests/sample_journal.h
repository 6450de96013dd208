// Journals built in memory with the journal writer, for the player's tests,
// the fuzz target's seeds and the benchmark.
#pragma once

#include <cstdint>
#include <vector>

namespace imfplay::samples {

struct SampleDocument {
  uint32_t pages = 3;
  // Each page brings a font and a glyph of its own, drawn with.
  bool fonts = true;
  uint32_t draws_per_page = 2;
  // Two IMFR_DRAWDATA records on each page carry this many attached bytes.
  uint32_t attached_bytes = 0;
  // A devmode change (IMFR_DEVMODE) after each page but the last.
  bool devmode_changes = false;
  // The job-start IMFR_JOB says the job was recorded for random access.
  bool random_access = false;
  // Stop before the document ends, as an aborted document does: no
  // IMFR_ENDDOC, trailer or end marker.
  bool aborted = false;
};

std::vector<uint8_t> BuildJournal(const SampleDocument& document);

}  // namespace imfplay::samples
