// Printing a journal for people: what imfdump shows, kept apart from the
// program's arguments and file handling so that it can be tested on bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace imfdump {

struct DumpOptions {
  // When set, every bitmap band is also written to this folder as a 24-bit
  // BMP file named band-OFFSET.bmp, its pixels as the destination shows
  // them before scaling.
  std::string band_directory;
};

// Prints the journal at `data` record by record to `out`. The journal is
// checked first (journal::CheckJournal, then journal::CheckDrawing); the
// records before the first fault are printed, then the fault, naming its
// offset, goes to `err`. Returns true when the journal is sound (and every
// band image asked for was written).
bool DumpJournal(const uint8_t* data, uint64_t size, std::FILE* out, std::FILE* err,
                 const DumpOptions& options = {});

// A width x height image of colours (red in the low byte), top row first,
// as a 24-bit BMP file.
bool WriteBmp(const std::string& path, uint32_t width, uint32_t height,
              const std::vector<uint32_t>& pixels);

// UTF-16LE code units (at any byte address) as UTF-8; unpaired surrogates
// become U+FFFD.
std::string Utf16ToUtf8(const uint8_t* bytes, uint32_t units);

}  // namespace imfdump
