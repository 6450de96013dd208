// libFuzzer target for the journal reader: job files and spool data are
// untrusted. Runs the whole-journal check and the trailer search on the
// input, and checks that the reader's views agree with each other.
//
// Every input is read three times: as it is; with a signature in front and
// the magic, reserved field, cParams and cjPrevRecord of each record
// boundary made valid; and as a script that lays out records with valid
// headers and blocks in an order of its choosing. The last two let short
// runs without a corpus reach the framing, the blocks and the trailer
// instead of stopping at the first magic.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "byteorder.h"
#include "fuzz_input.h"
#include "journal_layout.h"
#include "journal_check.h"

namespace {

using namespace journal;
using fuzzing::Block;
using fuzzing::Bytes;
using fuzzing::Check;
using fuzzing::Layout;
using fuzzing::Script;
using fuzzing::Words;

Bytes Repair(const uint8_t* data, size_t size) {
  Bytes out(kSignatureSize + size);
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

Bytes Synthesize(const uint8_t* data, size_t size) {
  // Enough for a few pages; longer scripts would only slow the run down.
  constexpr int kMaxRecords = 48;
  static constexpr uint32_t kOps[] = {IMFOP_POLYLINE, IMFOP_SEGMENTS, IMFOP_POLYGON,  IMFOP_RECT,
                                      IMFOP_BITMAP,   IMFOP_GLYPH,    IMFOP_GLYPHRUN, 3};
  Script script{data, size};
  Layout j;
  j.out.reserve(1 << 14);
  const Bytes devmode(kDevmodeMinSize + 2 * (script.Byte() % 8), 0);
  for (int records = 0; script.more() && records < kMaxRecords; ++records) {
    switch (script.Byte() % 12) {
      case 0:
        j.Add(IMFR_JOB, script.Byte() % 3);
        break;
      case 1:
        j.Add(IMFR_DOCINFO, 0,
              {Block(BLOCK_DOCINFO, {{kDocInfoName, YTAG_TEXT, 2, script.Take(script.Byte() % 6)},
                                     {kDocInfoDevmode, YTAG_UINT, 2, devmode}})});
        break;
      case 2:
        j.Add(IMFR_STARTPAGE, 0);
        break;
      case 3: {
        const uint32_t op = kOps[script.Byte() % 8];
        const uint32_t points = script.Byte() % 5;
        if (op == IMFOP_BITMAP && script.Byte() % 2 == 0) {
          // A band header of small plausible sizes, so that band decoding
          // and expansion are reached.
          static constexpr uint16_t kBits[] = {1, 4, 8, 24, 32, 16};
          const uint32_t rows = 1 + script.Byte() % 4, stride = 4 * (1 + script.Byte() % 3);
          const uint16_t bpp = kBits[script.Byte() % 6];
          const uint32_t entries = bpp <= 8 ? script.Byte() % 3 : 0;
          Bytes band(kBandHeaderSize + 4 * entries, 0);
          uint8_t* b = band.data();
          bytes::Store16(b + kBandSize, kBandHeaderSize);
          bytes::Store16(b + kBandKind, kBandHeaderKind);
          bytes::Store32(b + kBandFlags, kBandAttached | (script.Byte() & 0x38));
          bytes::Store32(b + kBandDestWidth, 1);
          bytes::Store32(b + kBandDestHeight, 1);
          bytes::Store32(b + kBandFirstPixel, script.Byte() % 4);
          bytes::Store32(b + kBandSourceWidth, 1 + script.Byte() % 8);
          bytes::Store32(b + kBandSourceRows, rows);
          bytes::Store32(b + kBandRegionBytes, 1 + script.Byte() % 8);
          bytes::Store32(b + kBandDataBytes, rows * stride);
          bytes::Store32(b + kBandRegionOffset, script.Byte() % 4);
          bytes::Store32(b + kBandBitmap + kBitmapHeight, rows);
          bytes::Store32(b + kBandBitmap + kBitmapRowBytes, stride);
          bytes::Store16(b + kBandBitmap + kBitmapPlanes, 1);
          bytes::Store16(b + kBandBitmap + kBitmapBitsPerPixel, bpp);
          bytes::Store32(b + kBandPaletteEntries, entries);
          const bool packed = script.Byte() % 2 == 0;
          const Bytes rows_data = script.Take(packed ? script.Byte() % 16 : rows * stride);
          bytes::Store32(b + kBandCompressed, packed ? 1 : 0);
          bytes::Store32(b + kBandCompressedSize, packed ? uint32_t(rows_data.size()) : 0);
          bytes::Store16(b + kBandPaletteBytes, uint16_t(4 * entries));
          bytes::Store16(b + kBandPaletteOffset, kBandHeaderSize);
          bytes::Store16(b + kBandFurtherOffset, uint16_t(kBandHeaderSize + 4 * entries));
          const Bytes header = Words({op, 0, 0, 0, 0, 0, 0, 0, 2, uint32_t(band.size())});
          j.Add(IMFR_DRAWDATA, 0, {header, Words({0, 0, 0, 0}), band}, rows_data);
          break;
        }
        const uint32_t extra = script.Byte() % 4;
        const Bytes header =
            Words({op, script.Word(), script.Word(), 0, 0, 0, 0, 0, points, extra});
        const Bytes attached = script.Take(script.Byte() % 3);
        j.Add(attached.empty() ? IMFR_DRAW : IMFR_DRAWDATA, 0,
              {header, script.Take(8 * points), script.Take(extra)}, attached);
        break;
      }
      case 4:
        j.Add(IMFR_FONT, 1 + script.Byte() % 2, {Bytes(232, 0)});
        break;
      case 5:
        j.Add(IMFR_ENDCLIP, 0);
        break;
      case 6:
        j.Add(IMFR_ENDPAGE, 0);
        break;
      case 7:
        j.Add(IMFR_PAGETRAILER, 0,
              {Block(BLOCK_PAGETRAILER,
                     {{kPageTrailerNoColor, YTAG_INT, 4, Words({script.Byte() % 2u})}})});
        break;
      case 8:
        j.Add(IMFR_DEVMODE, 0,
              {Block(BLOCK_DEVMODE, {{kDevmodeBlockDevmode, YTAG_UINT, 2, devmode}})});
        break;
      case 9:
        j.Add(IMFR_ENDDOC, 0);
        break;
      case 10: {
        const auto count = static_cast<uint32_t>(j.pages.size() / 2);
        Bytes types(4 * kTypeOffsetEntries), pages;
        for (uint32_t t = 0; t < kTypeOffsetEntries; ++t) bytes::Store32(&types[4 * t], j.types[t]);
        // Now and then the page table is left out, as the writer does when it lost it.
        if (script.Byte() % 4 != 0) {
          pages.resize(8 * count);
          for (uint32_t i = 0; i < 2 * count; ++i) bytes::Store32(&pages[4 * i], j.pages[i]);
        }
        j.Add(IMFR_DOCTRAILER, count,
              {Block(BLOCK_DOCTRAILER,
                     {{kDocTrailerPages, YTAG_UINT, 4, Words({count})},
                      {kDocTrailerTypeTable, YTAG_UINT, 4, types},
                      {kDocTrailerPageTable, YTAG_UINT, 4, pages},
                      {kDocTrailerNoColor, YTAG_INT, 4, Words({script.Byte() % 2u})}})});
        break;
      }
      default:
        j.Add(IMFR_JOB, kJobEndValue);
        break;
    }
  }
  return j.out;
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

  // The drawing layer of a sound journal: every band it accepts expands.
  if (scan.ok()) {
    const DrawingSummary drawing = CheckDrawing(journal, scan);
    for (const RecordSummary& summary : scan.records) {
      if (summary.type != IMFR_DRAWDATA) continue;
      Record record;
      DrawRecord draw;
      BitmapBand band;
      std::vector<uint32_t> pixels;
      if (ReadRecordAt(journal, summary.offset, &record, nullptr) &&
          DecodeDraw(record, &draw, nullptr) && DecodeBitmapBand(record, draw, &band, nullptr)) {
        ExpandBitmapBand(band, &pixels, nullptr);
      } else if (drawing.ok()) {
        Check(false);  // a band the drawing check let through must decode
      }
    }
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
  const Bytes repaired = Repair(data, size);
  Exercise(repaired.data(), repaired.size());
  const Bytes synthesized = Synthesize(data, size);
  Exercise(synthesized.data(), synthesized.size());
  return 0;
}
