// Cost of the band codec on three kinds of 24-bit band: flat, text-like
// (white with sparse dark strokes) and photographic (smooth gradients plus
// noise), against two baselines measured in the same run on the same bytes:
// memcpy of the band (what recording it raw costs) and zlib at level 1.
//
// Every contender runs a few times to warm caches and page tables; then the
// contenders take turns, round after round, each timing a batch of calls, and
// the figures are the medians over the rounds, so drift in clock speed or
// load falls on all of them alike.
//
// A band that the codec does not shrink is recorded raw: the table says so and
// shows the size its packed rows would have had, and the codec's time on it is
// the price of finding that out.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bandcodec.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWidth = 5100;  // 8.5 inches at 600 dpi
constexpr uint32_t kRows = 64;
constexpr uint32_t kStride = kWidth * 3;
constexpr int kWarmUpRuns = 3;
constexpr int kRounds = 41;
constexpr double kBatchSeconds = 0.002;  // each timed batch lasts about this long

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

// Keeps the compiler from dropping work whose result is never read.
void Touch(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Contender {
  const char* name;
  std::function<void()> run;
  int batch = 1;                 // calls per timed batch
  std::vector<double> per_call = {};  // seconds, one figure per round
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Warms every contender up, sizes its batch, then times interleaved rounds.
void Race(std::vector<Contender>& contenders) {
  for (Contender& c : contenders) {
    for (int i = 0; i < kWarmUpRuns; ++i) c.run();
    const Clock::time_point start = Clock::now();
    c.run();
    c.batch = std::max(1, int(kBatchSeconds / std::max(Seconds(start), 1e-9)));
  }
  for (int round = 0; round < kRounds; ++round) {
    for (size_t k = 0; k < contenders.size(); ++k) {
      // Rotate the order so no contender always follows the same one.
      Contender& c = contenders[(k + size_t(round)) % contenders.size()];
      const Clock::time_point start = Clock::now();
      for (int i = 0; i < c.batch; ++i) c.run();
      c.per_call.push_back(Seconds(start) / c.batch);
    }
  }
}

// The size of the band packed by the codec's rule whatever it comes to: the
// codec itself stops once the band stops paying.
uint64_t FullPackedSize(const Bytes& band) {
  Bytes row(kStride), packed(2 * size_t(kStride) + 16);
  uint64_t total = 0;
  for (uint32_t r = 0; r < kRows; ++r) {
    const uint8_t* now = band.data() + size_t(r) * kStride;
    const uint8_t* above = r == 0 ? nullptr : now - kStride;
    for (uint32_t i = 0; i < kStride; ++i) row[i] = above ? now[i] ^ above[i] : now[i];
    total += bandcodec::PackRow(row.data(), kStride, packed.data(), uint32_t(packed.size()));
  }
  return total;
}

bool Measure(const char* name, const Bytes& band) {
  const uint32_t size = uint32_t(band.size());
  bandcodec::BandDescription desc{kRows, kStride, band.data()};
  bandcodec::ControlBlock control{};
  control.size = bandcodec::kControlBlockSize;
  control.band_size = size;
  if (bandcodec::CompressBand(&desc, &control) != 1) return false;
  Bytes output(control.output_capacity), work(control.work_row_size), copy(size), decoded(size);
  control.output = output.data();
  control.work_row = work.data();
  Bytes deflated(compressBound(size));

  uint32_t packed = 0;
  uLongf deflated_size = 0;
  int zlib_status = Z_OK;
  std::vector<Contender> contenders;
  contenders.push_back({"codec", [&] {
                          packed = bandcodec::CompressBand(&desc, &control);
                          Touch(output.data());
                        }});
  contenders.push_back({"memcpy", [&] {
                          std::memcpy(copy.data(), band.data(), size);
                          Touch(copy.data());
                        }});
  contenders.push_back({"zlib-1", [&] {
                          deflated_size = uLongf(deflated.size());
                          zlib_status = compress2(deflated.data(), &deflated_size, band.data(),
                                                  size, 1);
                          Touch(deflated.data());
                        }});
  contenders.front().run();
  // The recorder's rule: packed bytes are kept only when they are fewer.
  const bool recorded_packed = packed != 0 && packed < size;
  bandcodec::Status status = bandcodec::Status::kOk;
  if (recorded_packed) {
    contenders.push_back({"unpack", [&] {
                            status = bandcodec::DecompressBand(output.data(), packed, kRows,
                                                               kStride, decoded.data(), size);
                            Touch(decoded.data());
                          }});
  }
  Race(contenders);
  if (zlib_status != Z_OK) return false;
  if (recorded_packed && (status != bandcodec::Status::kOk || decoded != band)) return false;
  if (!recorded_packed && FullPackedSize(band) < size) return false;  // should have packed

  const double codec = Median(contenders[0].per_call);
  const double copying = Median(contenders[1].per_call);
  const double zlib = Median(contenders[2].per_call);
  const uint64_t packed_size = recorded_packed ? packed : FullPackedSize(band);
  const std::string recorded =
      recorded_packed ? "packed" : "raw (" + std::to_string(packed_size) + " B packed)";
  std::printf("%-6s %8.4f %-24s %8.4f %9.1f %9.1f %9.1f %8.1f", name,
              double(packed_size) / size, recorded.c_str(), double(deflated_size) / size,
              codec * 1e6, copying * 1e6, zlib * 1e6, codec / copying);
  if (recorded_packed) {
    std::printf(" %9.1f\n", Median(contenders[3].per_call) * 1e6);
  } else {
    std::printf(" %9s\n", "-");
  }
  return true;
}

}  // namespace

int main() {
  std::mt19937 rng(1);
  std::printf("bands of %u rows x %u bytes (%u-pixel 24-bit rows, %u bytes raw)\n", kRows,
              kStride, kWidth, kRows * kStride);
  std::printf("medians of %d interleaved rounds after %d warm-up runs; times in us per band\n",
              kRounds, kWarmUpRuns);
  std::printf("%-6s %8s %-24s %8s %9s %9s %9s %8s %9s\n", "band", "codec/raw", "recorded",
              "zlib/raw", "codec", "memcpy", "zlib-1", "x memcpy", "unpack");
  const bool ok = Measure("flat", FlatBand()) && Measure("text", TextBand(rng)) &&
                  Measure("photo", PhotoBand(rng));
  if (!ok) {
    std::fprintf(stderr, "a band failed to round-trip, or was left raw though it packs smaller\n");
    return 1;
  }
  return 0;
}
