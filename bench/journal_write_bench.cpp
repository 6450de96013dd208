// Journal writing speed: a page of N small drawing records written into a
// memory sink, beside memcpy of the same bytes in the same run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "c_heap_allocator.h"
#include "journal_writer.h"
#include "vector_sink.h"

namespace {

using formats::kCHeapAllocator;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
  std::printf("%-10s %14s %10s %12s %10s\n", "records", "records/s", "MB/s", "memcpy MB/s",
              "vs memcpy");
  for (uint32_t records : {1000u, 10000u, 100000u}) {
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(records) * 120 + 4096);
    const journal::OutputSink ops = journal::VectorSink(&bytes);
    journal::JournalWriter writer;
    journal::InitWriter(&writer, kCHeapAllocator, kCHeapAllocator);
    ytag::Block* docinfo = ytag::CreateBlock(kCHeapAllocator, journal::BLOCK_DOCINFO, 0);

    const auto start = std::chrono::steady_clock::now();
    journal::BeginJournal(&writer, ops, nullptr, 1, docinfo);
    journal::StartPage(&writer);
    journal::Point points[4] = {{10, 10}, {200, 10}, {200, 300}, {10, 300}};
    for (uint32_t i = 0; i < records; ++i) {
      journal::DrawOperation draw;
      draw.op = journal::IMFOP_POLYGON;
      draw.fore = 0x00336699 + i;
      draw.points = points;
      draw.point_count = 4;
      points[0].x = static_cast<int32_t>(i);
      journal::WriteDrawOp(&writer, draw);
    }
    journal::EndPage(&writer, nullptr, 0);
    journal::EndDocument(&writer);
    const double write_seconds = Seconds(start);
    journal::ReleaseWriter(&writer);

    std::vector<uint8_t> copy(bytes.size());
    const auto copy_start = std::chrono::steady_clock::now();
    for (int round = 0; round < 10; ++round) {
      std::memcpy(copy.data(), bytes.data(), bytes.size());
      copy[round] ^= 1;
    }
    const double copy_seconds = Seconds(copy_start) / 10;

    const double mb = bytes.size() / 1e6;
    std::printf("%-10u %14.0f %10.1f %12.1f %10.3f\n", records, records / write_seconds,
                mb / write_seconds, mb / copy_seconds, copy_seconds / write_seconds);
  }
  return 0;
}
