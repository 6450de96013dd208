// Journal writing speed: a page of N small filled-polygon records written
// into a memory sink, from the start of the journal to its end, beside a
// memcpy of as many bytes as the writer produced, from a source buffer of
// that size into another, in the same run. Both write into storage that is
// already allocated, so the figure compares building and framing records
// with merely moving their bytes.
//
// Medians of interleaved rounds after a warm-up (see race.h).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "c_heap_allocator.h"
#include "journal_writer.h"
#include "race.h"
#include "vector_sink.h"

namespace {

using formats::kCHeapAllocator;

// Writes one journal of `records` polygons into `bytes` (cleared first, its
// capacity kept). Returns false if the writer refused anything.
bool WriteJournal(uint32_t records, std::vector<uint8_t>* bytes) {
  bytes->clear();
  journal::JournalWriter writer;
  journal::InitWriter(&writer, kCHeapAllocator, kCHeapAllocator);
  ytag::Block* docinfo = ytag::CreateBlock(kCHeapAllocator, journal::BLOCK_DOCINFO, 0);
  bool ok = journal::BeginJournal(&writer, journal::VectorSink(bytes), nullptr, 1, docinfo) &&
            journal::StartPage(&writer);
  journal::Point points[4] = {{10, 10}, {200, 10}, {200, 300}, {10, 300}};
  for (uint32_t i = 0; ok && i < records; ++i) {
    journal::DrawOperation draw;
    draw.op = journal::IMFOP_POLYGON;
    draw.fore = 0x00336699 + i;
    draw.points = points;
    draw.point_count = 4;
    points[0].x = static_cast<int32_t>(i);
    ok = journal::WriteDrawOp(&writer, draw);
  }
  ok = ok && journal::EndPage(&writer, nullptr, 0) && journal::EndDocument(&writer);
  journal::ReleaseWriter(&writer);
  bench::Touch(bytes->data());
  return ok;
}

}  // namespace

int main() {
  const bench::RaceOptions options;
  std::printf("medians of %d interleaved rounds after %d warm-up runs\n", options.rounds,
              options.warm_up_runs);
  std::printf("baseline: memcpy of the journal's byte count between two buffers of that size\n");
  std::printf("%-10s %12s %12s %12s %12s %12s %10s\n", "records", "bytes", "write us",
              "records/s", "write MB/s", "memcpy MB/s", "vs memcpy");
  for (uint32_t records : {1000u, 10000u, 100000u}) {
    std::vector<uint8_t> journal_bytes;
    if (!WriteJournal(records, &journal_bytes)) {
      std::fprintf(stderr, "the writer refused a journal of %u records\n", records);
      return 1;
    }
    const size_t size = journal_bytes.size();
    // The baseline's source holds the same bytes in a buffer of its own.
    const std::vector<uint8_t> source = journal_bytes;
    std::vector<uint8_t> copy(size);
    bool ok = true;
    std::vector<bench::Contender> contenders;
    contenders.push_back({"write", [&] { ok = WriteJournal(records, &journal_bytes) && ok; }});
    contenders.push_back({"memcpy", [&] {
                            std::memcpy(copy.data(), source.data(), size);
                            bench::Touch(copy.data());
                          }});
    bench::Race(contenders, options);
    if (!ok || journal_bytes != source) {
      std::fprintf(stderr, "the journal of %u records changed between runs\n", records);
      return 1;
    }
    const double write = contenders[0].median();
    const double copying = contenders[1].median();
    const double mb = size / 1e6;
    std::printf("%-10u %12zu %12.1f %12.0f %12.1f %12.1f %10.3f\n", records, size, write * 1e6,
                records / write, mb / write, mb / copying, copying / write);
  }
  return 0;
}
