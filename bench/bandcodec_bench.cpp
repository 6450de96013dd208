// Throughput of the band codec on three kinds of 24-bit band: flat, text-like
// (white with sparse dark strokes) and photographic (smooth gradients plus
// noise). For each it prints the compressed ratio, compression MB/s, memcpy
// MB/s over the same bytes in the same run, compression speed as a fraction
// of memcpy's, and decompression MB/s. MB are 10^6 bytes of band.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bandcodec.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWidth = 5100;  // 8.5 inches at 600 dpi
constexpr uint32_t kRows = 64;
constexpr uint32_t kStride = kWidth * 3;
constexpr double kSecondsPerMeasure = 0.2;

Bytes FlatBand() { return Bytes(size_t(kRows) * kStride, 0xFF); }

// Lines of "glyphs": short vertical and horizontal dark strokes in a few text
// lines, anti-aliased edges in grey, the rest white.
Bytes TextBand(std::mt19937& rng) {
  Bytes band(size_t(kRows) * kStride, 0xFF);
  auto dot = [&](uint32_t x, uint32_t y, uint8_t v) {
    if (x >= kWidth || y >= kRows) return;
    uint8_t* p = &band[size_t(y) * kStride + x * 3];
    p[0] = p[1] = p[2] = std::min(p[0], v);
  };
  for (uint32_t top : {4u, 36u}) {  // two text lines, 24 rows high
    for (uint32_t x = 300; x + 40 < kWidth - 300;) {
      const uint32_t glyph = 14 + rng() % 10;
      for (int s = 0; s < 3; ++s) {  // a few strokes per glyph
        const uint32_t sx = x + rng() % glyph;
        const uint32_t sy = top + rng() % 8;
        const bool vertical = rng() % 2;
        const uint32_t len = 6 + rng() % 14;
        for (uint32_t i = 0; i < len; ++i) {
          for (uint32_t w = 0; w < 3; ++w) {
            const uint8_t ink = w == 1 ? 0x10 : 0x90;  // dark core, grey edge
            if (vertical) dot(sx + w, sy + i, ink);
            else dot(sx + i, sy + w, ink);
          }
        }
      }
      x += glyph + 4 + (rng() % 8 == 0 ? 30 : 0);  // letter and word spacing
    }
  }
  return band;
}

// Diagonal gradients per channel with a little sensor noise.
Bytes PhotoBand(std::mt19937& rng) {
  Bytes band(size_t(kRows) * kStride);
  for (uint32_t y = 0; y < kRows; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t* p = &band[size_t(y) * kStride + x * 3];
      const int wave = int((x + 4 * y) % 512);  // a triangle wave for blue
      const int base[3] = {int(x * 200 / kWidth + y), int(255 - x * 180 / kWidth),
                           wave < 256 ? wave : 511 - wave};
      for (int c = 0; c < 3; ++c) {
        const int v = base[c] + int(rng() % 7) - 3;
        p[c] = uint8_t(std::clamp(v, 0, 255));
      }
    }
  }
  return band;
}

// Runs `work` repeatedly for about kSecondsPerMeasure; returns seconds per run.
template <typename Work>
double SecondsPerRun(Work&& work) {
  work();  // warm the caches and the page tables
  int runs = 0;
  const Clock::time_point start = Clock::now();
  double elapsed = 0;
  do {
    work();
    ++runs;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < kSecondsPerMeasure || runs < 3);
  return elapsed / runs;
}

// Keeps the compiler from dropping a copy whose result is never read.
void Touch(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

bool Measure(const char* name, const Bytes& band) {
  bandcodec::BandDescription desc{kRows, kStride, band.data()};
  bandcodec::ControlBlock control{};
  control.size = bandcodec::kControlBlockSize;
  control.band_size = uint32_t(band.size());
  if (bandcodec::CompressBand(&desc, &control) != 1) return false;
  Bytes output(control.output_capacity), work(control.work_row_size), copy(band.size());
  Bytes decoded(band.size());
  control.output = output.data();
  control.work_row = work.data();

  uint32_t packed = 0;
  const double compress = SecondsPerRun([&] {
    packed = bandcodec::CompressBand(&desc, &control);
    Touch(output.data());
  });
  if (packed == 0) return false;
  const double copying = SecondsPerRun([&] {
    std::memcpy(copy.data(), band.data(), band.size());
    Touch(copy.data());
  });
  bandcodec::Status status = bandcodec::Status::kOk;
  const double decompress = SecondsPerRun([&] {
    status = bandcodec::DecompressBand(output.data(), packed, kRows, kStride, decoded.data(),
                                       uint32_t(decoded.size()));
    Touch(decoded.data());
  });
  if (status != bandcodec::Status::kOk || decoded != band) return false;

  const double mb = band.size() / 1e6;
  std::printf("%-6s %9.4f %12.0f %11.0f %10.3f %14.0f\n", name, double(packed) / band.size(),
              mb / compress, mb / copying, copying / compress, mb / decompress);
  return true;
}

}  // namespace

int main() {
  std::mt19937 rng(1);
  std::printf("bands of %u rows x %u bytes (%u-pixel 24-bit rows)\n", kRows, kStride, kWidth);
  std::printf("%-6s %9s %12s %11s %10s %14s\n", "band", "ratio", "pack MB/s", "memcpy MB/s",
              "vs memcpy", "unpack MB/s");
  const bool ok = Measure("flat", FlatBand()) && Measure("text", TextBand(rng)) &&
                  Measure("photo", PhotoBand(rng));
  if (!ok) {
    std::fprintf(stderr, "a band failed to compress or to round-trip\n");
    return 1;
  }
  return 0;
}
