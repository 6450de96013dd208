// libFuzzer target for the journal reader: job files and spool data are
// untrusted. Runs the whole-journal check and the trailer search on the
// input, and checks that the reader's views agree with each other.
//
// Every input is read twice: as it is, and with a signature in front and
// the magic, reserved field, cParams and cjPrevRecord of each record
// boundary made valid, so that mutations reach the framing, the blocks and
// the trailer instead of stopping at the first magic.
#include <cstdint>
#include <cstring>
#include <vector>

#include "byteorder.h"
#include "journal_reader.h"

namespace {

using namespace journal;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<uint8_t> Repair(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(kSignatureSize + size);
  std::memcpy(out.data(), kSignature, kSignatureSize);
  if (size != 0) std::memcpy(out.data() + kSignatureSize, data, size);
  uint32_t prev_size = 0;
  for (size_t at = kSignatureSize; out.size() - at >= kRecordHeaderSize;) {
    uint8_t* header = out.data() + at;
    bytes::Store32(header + kRecMagic, kRecordMagic);
    bytes::Store32(header + kRecReserved, 0);
    bytes::Store32(header + kRecParamCount, bytes::Load32(header + kRecParamCount) & 3);
    bytes::Store32(header + kRecPrevSize, prev_size);
    prev_size = bytes::Load32(header + kRecSize);
    if (prev_size < kRecordHeaderSize || prev_size > out.size() - at) break;
    at += prev_size;
  }
  return out;
}

void Exercise(const uint8_t* data, size_t size) {
  const JournalView journal{data, size};
  const ScanResult scan = CheckJournal(journal);

  // The accepted records lie back to back from offset 4, each readable on
  // its own.
  uint64_t next = kSignatureSize;
  for (const RecordSummary& summary : scan.records) {
    Check(summary.offset == next);
    Record record;
    Error error;
    Check(ReadRecordAt(journal, summary.offset, &record, &error));
    Check(record.type == summary.type && record.size == summary.size);
    next += summary.size;
  }
  Check(scan.records.empty() || next <= size);

  // Walking back from the last record of a sound journal meets every record.
  if (scan.ok() && !scan.records.empty()) {
    Record record;
    Error error;
    Check(ReadRecordAt(journal, scan.records.back().offset, &record, &error));
    size_t index = scan.records.size() - 1;
    Record previous;
    while (PreviousRecord(journal, record, &previous, &error)) {
      Check(index > 0 && previous.offset == scan.records[--index].offset);
      record = previous;
    }
    Check(error.fault == Fault::kNone && index == 0);
  }

  // In a complete, sound journal the player's search finds the trailer
  // exactly when the scan did.
  Record trailer;
  Error error;
  const bool found = FindDocTrailer(journal, &trailer, &error);
  DocTrailer tables;
  const bool read = ReadDocTrailer(journal, &tables, nullptr, &error);
  if (scan.ok() && scan.complete) {
    Check(found == scan.has_trailer && read == scan.has_trailer);
    if (found) Check(trailer.offset == scan.trailer_offset);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Exercise(data, size);
  const std::vector<uint8_t> repaired = Repair(data, size);
  Exercise(repaired.data(), repaired.size());
  return 0;
}
