// Journal player speed, natively through the player's core.
//
//  1. Playing a 1,000-page journal to a renderer that discards every record:
//     pages per second and MB/s handed over, from memory (a mapped job
//     file), from a file read record by record, and as a stream.
//  2. Reaching the last page when the renderer asks for it first: the time
//     until its first record is handed over, and how many records were read
//     to get there, for documents of growing length. Random access through
//     the page table keeps the records read constant; what grows is copying
//     the trailer's page table (8 bytes a page) into the block the renderer
//     is shown. Documents with fonts add a pass over the fonts and glyphs
//     first (they must reach the renderer before an out-of-order page).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "byteorder.h"
#include "journal_format.h"
#include "player.h"
#include "sample_journal.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Takes every record and forgets it.
class DiscardingRenderer : public imfplay::Renderer {
 public:
  bool WriteRecord(const uint8_t* bytes, uint32_t size) override {
    sink_ += bytes[size - 1];
    ++records;
    handed += size;
    return true;
  }
  bool can_exchange() const override { return true; }
  void Exchange(uint32_t, HYTAG, HYTAG) override {}
  bool ShouldStop() override { return false; }
  uint64_t records = 0;
  uint64_t handed = 0;

 private:
  uint8_t sink_ = 0;
};

// Asks for the last page first and stops at its first record.
class LastPageFirst : public imfplay::Renderer {
 public:
  explicit LastPageFirst(uint32_t pages) : pages_(pages) {}
  bool WriteRecord(const uint8_t* bytes, uint32_t) override {
    if (bytes::Load32(bytes + journal::kRecType) != journal::IMFR_STARTPAGE) return true;
    reached = Clock::now();
    return false;
  }
  bool can_exchange() const override { return true; }
  void Exchange(uint32_t code, HYTAG, HYTAG reply) override {
    if (code != imfplay::kExchangeDocument) return;
    uint8_t order[8] = {};
    bytes::Store32(order, pages_);
    ytag::AddElement(reply, imfplay::kTagPageOrder, YTAG_UINT, 4, order, sizeof order);
  }
  bool ShouldStop() override { return false; }
  Clock::time_point reached;

 private:
  uint32_t pages_;
};

// Counts the records a play reads.
class CountingSource : public imfplay::JobSource {
 public:
  explicit CountingSource(imfplay::JobSource* inner) : inner_(inner) {}
  bool random_access() const override { return inner_->random_access(); }
  uint64_t size() const override { return inner_->size(); }
  bool RecordAt(uint64_t offset, journal::Record* record) override {
    ++reads;
    return inner_->RecordAt(offset, record);
  }
  imfplay::ReadStatus Next(journal::Record* record) override { return inner_->Next(record); }
  uint64_t reads = 0;

 private:
  imfplay::JobSource* inner_;
};

class BufferStream : public imfplay::ByteStream {
 public:
  explicit BufferStream(const Bytes& bytes) : bytes_(bytes) {}
  bool Read(void* buffer, uint32_t size, uint32_t* got) override {
    const size_t n = std::min<size_t>(size, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    *got = static_cast<uint32_t>(n);
    return true;
  }

 private:
  const Bytes& bytes_;
  size_t at_ = 0;
};

// A page of text and pictures: a font and a glyph, eight drawing records,
// two of them carrying 4 KiB of image data.
imfplay::samples::SampleDocument Document(uint32_t pages, bool fonts) {
  imfplay::samples::SampleDocument document;
  document.pages = pages;
  document.fonts = fonts;
  document.draws_per_page = 8;
  document.attached_bytes = 4096;
  return document;
}

template <typename Play>
void Throughput(const char* how, uint32_t pages, Play play) {
  const int rounds = 20;
  double best = 1e9;
  uint64_t handed = 0;
  for (int round = 0; round < rounds; ++round) {
    DiscardingRenderer renderer;
    const auto start = Clock::now();
    if (!play(&renderer)) std::printf("  (%s: the play failed)\n", how);
    best = std::min(best, Seconds(start));
    handed = renderer.handed;
  }
  std::printf("%-22s %12.0f %10.1f %12.1f\n", how, pages / best, handed / best / 1e6,
              best * 1e3);
}

}  // namespace

int main() {
  const imfplay::BlockApi& blocks = imfplay::NativeBlockApi();

  const uint32_t pages = 1000;
  const Bytes journal = imfplay::samples::BuildJournal(Document(pages, true));
  std::printf("Playing a %u-page journal (%.1f MB) to a renderer that discards it\n", pages,
              journal.size() / 1e6);
  std::printf("%-22s %12s %10s %12s\n", "read from", "pages/s", "MB/s", "ms per play");
  Throughput("memory (mapped file)", pages, [&](imfplay::Renderer* renderer) {
    imfplay::MemorySource source(journal.data(), journal.size());
    return imfplay::PlayOnce(&source, renderer, blocks);
  });
  Throughput("file, record by record", pages, [&](imfplay::Renderer* renderer) {
    imfplay::MemoryReader reader(journal);
    imfplay::FileSource source(&reader, journal.size(), 1);
    return imfplay::PlayOnce(&source, renderer, blocks);
  });
  Throughput("stream", pages, [&](imfplay::Renderer* renderer) {
    BufferStream stream(journal);
    imfplay::ReadSignature(&stream);
    imfplay::StreamSource source(&stream, 1);
    return imfplay::PlayOnce(&source, renderer, blocks);
  });

  std::printf("\nReaching the last page when the renderer asks for it first\n");
  std::printf("%-8s %10s %16s %14s %16s %14s\n", "pages", "MB", "drawings: us", "records read",
              "with fonts: us", "records read");
  for (uint32_t count : {10u, 100u, 1000u, 10000u}) {
    double best[2] = {1e9, 1e9};
    uint64_t reads[2] = {0, 0};
    double megabytes = 0;
    for (int fonts = 0; fonts < 2; ++fonts) {
      const Bytes document = imfplay::samples::BuildJournal(Document(count, fonts != 0));
      megabytes = document.size() / 1e6;
      for (int round = 0; round < 50; ++round) {
        imfplay::MemorySource memory(document.data(), document.size());
        CountingSource source(&memory);
        LastPageFirst renderer(count);
        const auto start = Clock::now();
        imfplay::PlayOnce(&source, &renderer, blocks);
        best[fonts] = std::min(best[fonts],
                               std::chrono::duration<double>(renderer.reached - start).count());
        reads[fonts] = source.reads;
      }
    }
    std::printf("%-8u %10.1f %16.1f %14llu %16.1f %14llu\n", count, megabytes, best[0] * 1e6,
                static_cast<unsigned long long>(reads[0]), best[1] * 1e6,
                static_cast<unsigned long long>(reads[1]));
  }
  return 0;
}
