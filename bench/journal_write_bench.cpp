// Journal writing speed: a page of N small drawing records written into a
// memory sink, beside memcpy of the same bytes in the same run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "journal_writer.h"

namespace {

void* Allocate(void*, uint32_t size) { return std::malloc(size ? size : 1); }
void Release(void*, void* memory) { std::free(memory); }
const formats::Allocator kHeap = {&Allocate, &Release, nullptr};

struct MemorySink {
  std::vector<uint8_t> bytes;
};

void* Open(void* context, void*, uint32_t) { return context; }
bool Write(void*, void* sink, const void* data, uint32_t length, uint32_t* taken) {
  auto* s = static_cast<MemorySink*>(sink);
  const auto* p = static_cast<const uint8_t*>(data);
  s->bytes.insert(s->bytes.end(), p, p + length);
  *taken = length;
  return true;
}
bool Close(void*, void*) { return true; }
void ReleaseSink(void*, void*) {}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
  std::printf("%-10s %14s %10s %12s %10s\n", "records", "records/s", "MB/s", "memcpy MB/s",
              "vs memcpy");
  for (uint32_t records : {1000u, 10000u, 100000u}) {
    MemorySink sink;
    sink.bytes.reserve(size_t(records) * 120 + 4096);
    const journal::OutputSink ops = {&Open, &Write, &Close, &ReleaseSink, &sink};
    journal::JournalWriter writer;
    journal::InitWriter(&writer, kHeap, kHeap);
    ytag::Block* docinfo = ytag::CreateBlock(kHeap, journal::BLOCK_DOCINFO, 0);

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

    std::vector<uint8_t> copy(sink.bytes.size());
    const auto copy_start = std::chrono::steady_clock::now();
    for (int round = 0; round < 10; ++round) {
      std::memcpy(copy.data(), sink.bytes.data(), sink.bytes.size());
      copy[round] ^= 1;
    }
    const double copy_seconds = Seconds(copy_start) / 10;

    const double mb = sink.bytes.size() / 1e6;
    std::printf("%-10u %14.0f %10.1f %12.1f %10.3f\n", records, records / write_seconds,
                mb / write_seconds, mb / copy_seconds, copy_seconds / write_seconds);
  }
  return 0;
}
