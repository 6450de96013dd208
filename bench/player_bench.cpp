// Journal player speed, natively through the player's core.
//
// Every figure is the median of repeated rounds taken after a warm-up
// round; within a round the variants being compared run one after the
// other, so that a slow patch of the machine hits them all alike. The
// renderer copies every byte it is handed, as a real one must at least
// read them.
//
//  1. Reaching a page: the time until the first page's first record is
//     handed over, and until the last page's when the renderer asks for it
//     first, next to playing the whole document to the same renderer; for
//     a 10,000-page document with fonts and one without. An out-of-order
//     page needs every font and glyph first, and nothing else.
//  2. Playing a 1,000-page journal to a renderer that copies every record,
//     from memory (a mapped job file), from a file read record by record,
//     and as a stream, against memcpy of the same records to the same
//     buffer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "byteorder.h"
#include "journal_format.h"
#include "player.h"
#include "sample_journal.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Copies every record it is handed into one buffer and folds a byte of each
// into a checksum, so that no copy can be left out. Optionally asks for one
// page first, and stops at the first page's first record. The buffer is
// the run's own, set aside before any timing like the memcpy baseline's,
// so that no play pays for growing it or for the heap's placement of it.
class CopyingRenderer : public imfplay::Renderer {
 public:
  explicit CopyingRenderer(Bytes* copy) : copy_(*copy) {}
  bool WriteRecord(const uint8_t* bytes, uint32_t size) override {
    if (copy_.size() < size) copy_.resize(size);
    std::memcpy(copy_.data(), bytes, size);
    checksum += copy_[size - 1] + copy_[size / 2];
    handed += size;
    if (stop_at_page && bytes::Load32(bytes + journal::kRecType) == journal::IMFR_STARTPAGE) {
      return false;
    }
    return true;
  }
  bool can_exchange() const override { return true; }
  void Exchange(uint32_t code, HYTAG, HYTAG reply) override {
    if (code != imfplay::kExchangeDocument || first_page == 0) return;
    uint8_t order[8] = {};
    bytes::Store32(order, first_page);
    ytag::AddElement(reply, imfplay::kTagPageOrder, YTAG_UINT, 4, order, sizeof order);
  }
  bool ShouldStop() override { return false; }

  uint32_t first_page = 0;  // 0: document order
  bool stop_at_page = false;
  uint64_t handed = 0;
  uint64_t checksum = 0;

 private:
  Bytes& copy_;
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

using Task = std::function<void()>;

// Medians in seconds of each task over `rounds` interleaved rounds, after
// one warm-up round.
std::vector<double> Medians(const std::vector<Task>& tasks, int rounds) {
  for (const Task& task : tasks) task();
  std::vector<std::vector<double>> times(tasks.size());
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < tasks.size(); ++i) {
      const auto start = Clock::now();
      tasks[i]();
      times[i].push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
  }
  std::vector<double> medians;
  for (std::vector<double>& t : times) {
    std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
    medians.push_back(t[t.size() / 2]);
  }
  return medians;
}

uint64_t g_checksum = 0;
// The renderers' copy buffer, made once for the whole run.
Bytes g_copy(1 << 20);

void PlayFromMemory(const Bytes& journal, CopyingRenderer* renderer,
                    imfplay::JobIndex* index = nullptr) {
  imfplay::MemorySource source(journal.data(), journal.size());
  imfplay::PlayOnce(&source, renderer, imfplay::NativeBlockApi(), index);
  g_checksum += renderer->checksum;
}

void ReachingPages(uint32_t pages) {
  std::printf("Reaching a page of a %u-page document (medians, ms)\n", pages);
  std::printf("%-10s %8s %12s %18s %14s %12s %14s %12s\n", "document", "MB", "first page",
              "last page first", "whole play", "last/whole", "later copy", "copy/whole");
  for (int fonts = 1; fonts >= 0; --fonts) {
    const Bytes journal = imfplay::samples::BuildJournal(Document(pages, fonts != 0));
    // A later copy of the same job reuses what the first copy's play learnt.
    imfplay::JobIndex index;
    {
      CopyingRenderer renderer(&g_copy);
      renderer.stop_at_page = true;
      renderer.first_page = pages;
      PlayFromMemory(journal, &renderer, &index);
    }
    const std::vector<double> t = Medians(
        {[&] {
           CopyingRenderer renderer(&g_copy);
           renderer.stop_at_page = true;
           PlayFromMemory(journal, &renderer);
         },
         [&] {
           CopyingRenderer renderer(&g_copy);
           renderer.stop_at_page = true;
           renderer.first_page = pages;
           PlayFromMemory(journal, &renderer);
         },
         [&] {
           CopyingRenderer renderer(&g_copy);
           PlayFromMemory(journal, &renderer);
         },
         [&] {
           CopyingRenderer renderer(&g_copy);
           renderer.stop_at_page = true;
           renderer.first_page = pages;
           PlayFromMemory(journal, &renderer, &index);
         }},
        9);
    const double ratio = t[1] / t[2];
    std::printf("%-10s %8.1f %12.3f %18.3f %14.3f %11.1f%% %14.3f %11.1f%%%s\n",
                fonts ? "fonts" : "no fonts", journal.size() / 1e6, t[0] * 1e3, t[1] * 1e3,
                t[2] * 1e3, 100 * ratio, t[3] * 1e3, 100 * t[3] / t[2],
                fonts ? (ratio <= 0.10 ? "  (goal <= 10%: met)" : "  (goal <= 10%: NOT met)") : "");
  }
}

void CopyingThroughput(uint32_t pages) {
  const Bytes journal = imfplay::samples::BuildJournal(Document(pages, true));
  // The records a play hands over, to copy them with memcpy alone.
  struct Piece {
    const uint8_t* bytes;
    uint32_t size;
  };
  std::vector<Piece> pieces;
  {
    class Lister : public imfplay::Renderer {
     public:
      explicit Lister(std::vector<Piece>* out) : out_(out) {}
      bool WriteRecord(const uint8_t* bytes, uint32_t size) override {
        out_->push_back({bytes, size});
        return true;
      }
      bool can_exchange() const override { return true; }
      void Exchange(uint32_t, HYTAG, HYTAG) override {}
      bool ShouldStop() override { return false; }

     private:
      std::vector<Piece>* out_;
    } lister(&pieces);
    imfplay::MemorySource source(journal.data(), journal.size());
    imfplay::PlayOnce(&source, &lister, imfplay::NativeBlockApi());
  }
  uint64_t total = 0;
  uint32_t largest = 0;
  for (const Piece& p : pieces) {
    total += p.size;
    largest = std::max(largest, p.size);
  }
  Bytes copy(largest);
  const std::vector<double> t = Medians(
      {[&] {
         uint64_t sum = 0;
         for (const Piece& p : pieces) {
           std::memcpy(copy.data(), p.bytes, p.size);
           sum += copy[p.size - 1] + copy[p.size / 2];
         }
         g_checksum += sum;
       },
       [&] {
         CopyingRenderer renderer(&g_copy);
         PlayFromMemory(journal, &renderer);
       },
       [&] {
         CopyingRenderer renderer(&g_copy);
         imfplay::MemoryReader reader(journal);
         imfplay::FileSource source(&reader, journal.size(), 1);
         imfplay::PlayOnce(&source, &renderer, imfplay::NativeBlockApi());
         g_checksum += renderer.checksum;
       },
       [&] {
         CopyingRenderer renderer(&g_copy);
         BufferStream stream(journal);
         imfplay::ReadSignature(&stream);
         imfplay::StreamSource source(&stream, 1);
         imfplay::PlayOnce(&source, &renderer, imfplay::NativeBlockApi());
         g_checksum += renderer.checksum;
       }},
      21);
  std::printf("\nPlaying a %u-page journal (%.1f MB, %zu records) to a renderer that copies "
              "every byte (medians)\n",
              pages, journal.size() / 1e6, pieces.size());
  std::printf("%-24s %12s %10s %12s\n", "", "ms per play", "MB/s", "of memcpy");
  const char* names[] = {"memcpy of the records", "player, mapped file", "player, file read",
                         "player, stream"};
  for (size_t i = 0; i < t.size(); ++i) {
    const double share = t[0] / t[i];
    std::printf("%-24s %12.3f %10.0f %11.0f%%%s\n", names[i], t[i] * 1e3, total / t[i] / 1e6,
                100 * share,
                i == 1 ? (share >= 0.5 ? "  (goal >= 50%: met)" : "  (goal >= 50%: NOT met)")
                       : "");
  }
}

}  // namespace

// "player_bench copying" runs only the second part, and "player_bench
// mapped" only plays the 1,000-page journal from memory, over and over:
// both for profiling.
int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "mapped") == 0) {
    const Bytes journal = imfplay::samples::BuildJournal(Document(1000, true));
    for (int i = 0; i < 3000; ++i) {
      CopyingRenderer renderer(&g_copy);
      PlayFromMemory(journal, &renderer);
    }
    std::printf("(checksum %llu)\n", static_cast<unsigned long long>(g_checksum));
    return 0;
  }
  const bool copying_only = argc > 1 && std::strcmp(argv[1], "copying") == 0;
  if (!copying_only) ReachingPages(10000);
  CopyingThroughput(1000);
  std::printf("\n(checksum %llu)\n", static_cast<unsigned long long>(g_checksum));
  return 0;
}
