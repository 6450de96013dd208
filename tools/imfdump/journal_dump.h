// Printing a journal for people: what imfdump shows, kept apart from the
// program's arguments and file handling so that it can be tested on bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace imfdump {

// Prints the journal at `data` record by record to `out`. The journal is
// checked first (journal::CheckJournal); the records before a structural
// fault are printed, then the fault, naming its offset, goes to `err`.
// Returns true when the journal is sound.
bool DumpJournal(const uint8_t* data, uint64_t size, std::FILE* out, std::FILE* err);

// UTF-16LE code units (at any byte address) as UTF-8; unpaired surrogates
// become U+FFFD.
std::string Utf16ToUtf8(const uint8_t* bytes, uint32_t units);

}  // namespace imfdump
