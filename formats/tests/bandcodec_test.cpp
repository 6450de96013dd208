#include "bandcodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using bandcodec::Status;

constexpr size_t kGuardSize = 32;
constexpr uint8_t kGuardFill = 0xA5;

// A buffer of `size` usable bytes followed by guard bytes that must survive.
class Guarded {
 public:
  explicit Guarded(size_t size) : size_(size), bytes_(size + kGuardSize, kGuardFill) {}
  uint8_t* data() { return bytes_.data(); }
  Bytes Prefix(size_t n) const { return Bytes(bytes_.begin(), bytes_.begin() + n); }
  bool GuardIntact() const {
    return std::all_of(bytes_.begin() + size_, bytes_.end(),
                       [](uint8_t b) { return b == kGuardFill; });
  }

 private:
  size_t size_;
  Bytes bytes_;
};

// Packs `row` into exactly `capacity` bytes; an empty result means PackRow
// refused. Fails the test if anything was written past the capacity.
Bytes Pack(const Bytes& row, uint32_t capacity) {
  Guarded out(capacity);
  const uint32_t n = bandcodec::PackRow(row.data(), uint32_t(row.size()), out.data(), capacity);
  EXPECT_TRUE(out.GuardIntact()) << "PackRow wrote past a capacity of " << capacity;
  EXPECT_LE(n, capacity);
  return out.Prefix(n);
}

// Worst case of the encoder: the final run on its own (2 bytes) after a
// literal of the other n - 1 bytes with one header per 128.
uint32_t PackBound(uint32_t n) { return n == 0 ? 0 : n + 1 + (n - 1 + 127) / 128; }

Bytes Repeat(size_t n, uint8_t value) { return Bytes(n, value); }

Bytes Distinct(size_t n) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = uint8_t(i);
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The rule as stated, for comparison with the optimised encoder: split into
// maximal runs; runs of 3 or more and the last run are written as runs in
// pieces of at most 127, everything else is gathered into literals of at most
// 128.
Bytes ReferencePack(const Bytes& in) {
  Bytes out;
  Bytes literal;
  auto flush = [&] {
    for (size_t i = 0; i < literal.size(); i += 128) {
      const size_t piece = std::min<size_t>(128, literal.size() - i);
      out.push_back(uint8_t(piece - 1));
      out.insert(out.end(), literal.begin() + i, literal.begin() + i + piece);
    }
    literal.clear();
  };
  for (size_t i = 0; i < in.size();) {
    size_t j = i + 1;
    while (j < in.size() && in[j] == in[i]) ++j;
    if (j - i >= 3 || j == in.size()) {
      flush();
      for (size_t left = j - i; left != 0;) {
        const size_t piece = std::min<size_t>(127, left);
        out.push_back(uint8_t(1 - piece));
        out.push_back(in[i]);
        left -= piece;
      }
    } else {
      literal.insert(literal.end(), in.begin() + i, in.begin() + j);
    }
    i = j;
  }
  return out;
}

// ---------------------------------------------------------------------------
// PackRow

TEST(PackRow, KnownRows) {
  const uint8_t a = 'a', b = 'b', c = 'c', d = 'd';
  struct Case {
    std::string name;
    Bytes row;
    Bytes packed;
  };
  const Case cases[] = {
      {"literal, run of 3, final run of 1", {a, b, c, c, c, d}, {0x01, a, b, 0xFE, c, 0x00, d}},
      {"one byte", {a}, {0x00, a}},
      {"final run of two", {a, a}, {0xFF, a}},
      {"two distinct: the last one is a run", {a, b}, {0x00, a, 0x00, b}},
      {"pair stays in the literal", {a, a, b}, {0x01, a, a, 0x00, b}},
      {"pair at the end is a run", {a, b, b}, {0x00, a, 0xFF, b}},
      {"run of 3 ends the literal", {a, b, b, b, a, a}, {0x00, a, 0xFE, b, 0xFF, a}},
      {"run of 128 leaves a piece of one", Repeat(128, a), {0x82, a, 0x00, a}},
      {"run of 300", Repeat(300, a), {0x82, a, 0x82, a, 0xD3, a}},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(Pack(t.row, 1000), t.packed) << t.name;
  }
}

TEST(PackRow, LiteralsSplitAt128) {
  // 130 distinct bytes: a literal of 128, a literal of 1, and the last byte
  // as a final run of one.
  const Bytes row = Distinct(130);
  const Bytes packed = Pack(row, 1000);
  ASSERT_EQ(packed.size(), 133u);
  EXPECT_EQ(packed[0], 0x7F);
  EXPECT_EQ(Bytes(packed.begin() + 1, packed.begin() + 129), Bytes(row.begin(), row.begin() + 128));
  EXPECT_EQ(Bytes(packed.begin() + 129, packed.end()), (Bytes{0x00, 128, 0x00, 129}));

  // A literal interrupted by a run of 3 restarts its count of 128.
  const Bytes split = Cat({Distinct(200), Repeat(3, 0xEE), Distinct(5)});
  EXPECT_EQ(Pack(split, 1000), ReferencePack(split));
}

TEST(PackRow, EmptyRowWritesNothing) {
  Guarded out(0);
  EXPECT_EQ(bandcodec::PackRow(nullptr, 0, out.data(), 0), 0u);
  EXPECT_TRUE(out.GuardIntact());
}

// Every row over a three-letter alphabet up to 9 bytes: the encoder matches
// the rule, stays within the worst-case bound, unpacks to the row, and with
// any less room than it needs refuses without writing past the end.
TEST(PackRow, AllShortRowsOverSmallAlphabet) {
  for (uint32_t n = 1; n <= 9; ++n) {
    uint32_t combinations = 1;
    for (uint32_t i = 0; i < n; ++i) combinations *= 3;
    for (uint32_t code = 0; code < combinations; ++code) {
      Bytes row(n);
      for (uint32_t i = 0, c = code; i < n; ++i, c /= 3) row[i] = uint8_t(c % 3);
      const Bytes packed = Pack(row, PackBound(n));
      ASSERT_EQ(packed, ReferencePack(row)) << "n=" << n << " code=" << code;

      Bytes back(n);
      uint32_t consumed = 0;
      ASSERT_EQ(bandcodec::UnpackRow(packed.data(), uint32_t(packed.size()), back.data(), n,
                                     &consumed),
                Status::kOk);
      ASSERT_EQ(consumed, packed.size());
      ASSERT_EQ(back, row);

      for (uint32_t capacity = 0; capacity < packed.size(); ++capacity) {
        ASSERT_TRUE(Pack(row, capacity).empty()) << "n=" << n << " code=" << code;
      }
    }
  }
}

// Long rows of runs of every length, including runs long enough for the
// word-at-a-time comparison and runs ending at odd offsets.
TEST(PackRow, LongRowsMatchTheRule) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 300; ++trial) {
    Bytes row;
    const size_t length = 1 + rng() % 3000;
    while (row.size() < length) {
      const size_t run = 1 + rng() % (rng() % 2 ? 4 : 400);
      row.insert(row.end(), std::min(run, length - row.size()), uint8_t(rng() % 3));
    }
    const Bytes packed = Pack(row, PackBound(uint32_t(length)));
    ASSERT_EQ(packed, ReferencePack(row)) << "trial " << trial;
    ASSERT_TRUE(Pack(row, uint32_t(packed.size() - 1)).empty());
  }
}

// ---------------------------------------------------------------------------
// CompressBand

bandcodec::ControlBlock EmptyControl() {
  bandcodec::ControlBlock control{};
  control.size = bandcodec::kControlBlockSize;
  return control;
}

TEST(CompressBand, SizeQuery) {
  bandcodec::BandDescription band{3, 10, nullptr};
  bandcodec::ControlBlock control = EmptyControl();
  control.output_capacity = 99;
  control.further_data_size = 99;
  control.band_size = 30;
  EXPECT_EQ(bandcodec::CompressBand(&band, &control), 1u);
  EXPECT_EQ(control.output_capacity, 30u + 7u);
  EXPECT_EQ(control.further_data_size, 0u);
  EXPECT_EQ(control.work_row_size, 10u);
  EXPECT_EQ(control.band_size, 30u);
}

TEST(CompressBand, RejectsBandsItCannotSize) {
  struct Case {
    std::string name;
    uint32_t rows, stride, size_field;
  };
  const Case cases[] = {
      {"control block size", 4, 16, 32},
      {"no rows", 0, 16, 36},
      {"no stride", 4, 0, 36},
      {"band size wraps", 0x10000, 0x10000, 36},
      {"band size fits, capacity wraps", 0xF000, 0x10000, 36},
  };
  for (const Case& t : cases) {
    bandcodec::BandDescription band{t.rows, t.stride, nullptr};
    bandcodec::ControlBlock control = EmptyControl();
    control.size = t.size_field;
    EXPECT_EQ(bandcodec::CompressBand(&band, &control), 0u) << t.name;
    EXPECT_EQ(control.output_capacity, 0u) << t.name;
  }
  // The largest band whose capacity still fits.
  bandcodec::BandDescription band{0x10000, 0xCCCC, nullptr};
  bandcodec::ControlBlock control = EmptyControl();
  EXPECT_EQ(bandcodec::CompressBand(&band, &control), 1u);
  EXPECT_EQ(control.output_capacity, 0xCCCC0000u + 0x33330000u);
}

// The result of one compression, with checks that neither the output nor the
// work row was written past its size.
struct Compressed {
  uint32_t result;
  Bytes bytes;
};

Compressed Compress(const Bytes& band_bytes, uint32_t rows, uint32_t stride,
                    uint32_t capacity_cut = 0) {
  bandcodec::BandDescription band{rows, stride, band_bytes.data()};
  bandcodec::ControlBlock control = EmptyControl();
  control.band_size = rows * stride;
  EXPECT_EQ(bandcodec::CompressBand(&band, &control), 1u);
  const uint32_t capacity = control.output_capacity - capacity_cut;
  Guarded output(capacity);
  Guarded work(control.work_row_size);
  control.output = output.data();
  control.work_row = work.data();
  control.output_capacity = capacity;
  const uint32_t n = bandcodec::CompressBand(&band, &control);
  EXPECT_TRUE(output.GuardIntact()) << "output overrun, stride " << stride << " rows " << rows;
  EXPECT_TRUE(work.GuardIntact()) << "work row overrun, stride " << stride;
  EXPECT_LE(n, capacity);
  return {n, output.Prefix(n)};
}

Bytes Decompress(const Bytes& packed, uint32_t rows, uint32_t stride) {
  Guarded output(size_t(rows) * stride);
  const Status status = bandcodec::DecompressBand(packed.data(), uint32_t(packed.size()), rows,
                                                  stride, output.data(), rows * stride);
  EXPECT_EQ(status, Status::kOk);
  EXPECT_TRUE(output.GuardIntact());
  return output.Prefix(size_t(rows) * stride);
}

TEST(CompressBand, FlatBandPacksToZeroRuns) {
  const Bytes band(4 * 16, 0x5A);
  const Compressed c = Compress(band, 4, 16);
  EXPECT_EQ(c.bytes, (Bytes{0xF1, 0x5A, 0xF1, 0x00, 0xF1, 0x00, 0xF1, 0x00}));
  EXPECT_EQ(Decompress(c.bytes, 4, 16), band);
}

TEST(CompressBand, RowsAreXoredWithTheRowAbove) {
  // Row 1 differs from row 0 in one byte; its XOR is zeros around 0x0E.
  const Bytes band = {1, 2, 3, 4, 5, 5, 5, 5,  //
                      1, 2, 3, 10, 5, 5, 5, 5};
  const Compressed c = Compress(band, 2, 8);
  EXPECT_EQ(c.bytes, (Bytes{0x03, 1, 2, 3, 4, 0xFD, 5,  //
                            0xFE, 0x00, 0x00, 0x0E, 0xFD, 0x00}));
  EXPECT_EQ(Decompress(c.bytes, 2, 8), band);
}

// A band that packs to its own size or more is reported as not compressing,
// and the compressor writes no more than the band's size less one byte, even
// into the larger output the size query asks for. The band fails on its last
// row, so nearly all of it has been packed by then.
TEST(CompressBand, BandsThatDoNotShrinkStopWithinTheBandSize) {
  std::mt19937 rng(3);
  struct Case {
    std::string name;
    uint32_t rows, stride;
  };
  const Case cases[] = {{"noise", 16, 300}, {"one row", 1, 5000}, {"narrow rows", 50, 3}};
  for (const Case& t : cases) {
    const uint32_t size = t.rows * t.stride;
    Bytes band(size);
    for (uint8_t& b : band) b = uint8_t(rng());
    EXPECT_EQ(Compress(band, t.rows, t.stride).result, 0u) << t.name;

    // Output of the query's capacity: the bytes from band size - 1 on stay
    // untouched.
    bandcodec::BandDescription desc{t.rows, t.stride, band.data()};
    bandcodec::ControlBlock control = EmptyControl();
    ASSERT_EQ(bandcodec::CompressBand(&desc, &control), 1u);
    Bytes output(control.output_capacity, kGuardFill);
    Bytes work(t.stride);
    control.output = output.data();
    control.work_row = work.data();
    EXPECT_EQ(bandcodec::CompressBand(&desc, &control), 0u) << t.name;
    EXPECT_TRUE(std::all_of(output.begin() + (size - 1), output.end(),
                            [](uint8_t b) { return b == kGuardFill; }))
        << t.name;
  }
}

// A band with flat areas, vertical repeats, runs and noise.
Bytes MixedBand(std::mt19937& rng, uint32_t rows, uint32_t stride) {
  Bytes band(size_t(rows) * stride);
  for (uint32_t r = 0; r < rows; ++r) {
    uint8_t* row = band.data() + size_t(r) * stride;
    switch (rng() % 4) {
      case 0:  // noise
        for (uint32_t i = 0; i < stride; ++i) row[i] = uint8_t(rng());
        break;
      case 1:  // runs
        for (uint32_t i = 0; i < stride;) {
          const uint32_t run = std::min<uint32_t>(1 + rng() % 200, stride - i);
          std::memset(row + i, int(rng() % 4), run);
          i += run;
        }
        break;
      default:  // the row above with a few changes
        if (r != 0) std::memcpy(row, row - stride, stride);
        for (uint32_t k = rng() % 3; k != 0; --k) row[rng() % stride] = uint8_t(rng());
        break;
    }
  }
  return band;
}

// The band as the rule packs it, whatever its size: row 0, then each row
// XORed with the one above, each through ReferencePack.
Bytes ReferenceCompress(const Bytes& band, uint32_t rows, uint32_t stride) {
  Bytes out;
  for (uint32_t r = 0; r < rows; ++r) {
    Bytes row(band.begin() + size_t(r) * stride, band.begin() + size_t(r + 1) * stride);
    if (r != 0) {
      for (uint32_t i = 0; i < stride; ++i) row[i] ^= band[size_t(r - 1) * stride + i];
    }
    const Bytes packed = ReferencePack(row);
    out.insert(out.end(), packed.begin(), packed.end());
  }
  return out;
}

// Every stride, with bands that shrink and bands that do not: the first come
// out as the rule packs them, the others are reported as not compressing.
TEST(CompressBand, RoundTripsEveryStride) {
  std::mt19937 rng(11);
  for (uint32_t stride = 4; stride <= 64; ++stride) {
    for (uint32_t rows : {1u, 2u, 7u, 128u}) {
      const Bytes band = MixedBand(rng, rows, stride);
      const Compressed c = Compress(band, rows, stride);
      const Bytes expected = ReferenceCompress(band, rows, stride);
      if (expected.size() >= band.size()) {
        EXPECT_EQ(c.result, 0u) << "stride " << stride << " rows " << rows;
        continue;
      }
      EXPECT_EQ(c.bytes, expected) << "stride " << stride << " rows " << rows;
      EXPECT_EQ(Decompress(c.bytes, rows, stride), band) << "stride " << stride << " rows " << rows;
    }
  }
}

TEST(CompressBand, LargeBands) {
  std::mt19937 rng(5);
  for (uint32_t rows : {128u, 300u}) {
    const Bytes band = MixedBand(rng, rows, 4000);
    const Compressed c = Compress(band, rows, 4000);
    ASSERT_NE(c.result, 0u);
    EXPECT_EQ(Decompress(c.bytes, rows, 4000), band);
  }
}

// Rows whose XOR with the row above has no two equal neighbours pack larger
// than they are, so such a band never compresses, however narrow its rows.
TEST(CompressBand, NarrowRowsThatOutgrowTheBand) {
  const uint32_t rows = 40;
  for (uint32_t stride = 1; stride <= 8; ++stride) {
    Bytes band(rows * stride);
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t i = 0; i < stride; ++i) {
        const uint8_t x = uint8_t(1 + i + r);
        band[r * stride + i] = r == 0 ? x : uint8_t(band[(r - 1) * stride + i] ^ x);
      }
    }
    EXPECT_GT(ReferenceCompress(band, rows, stride).size(), band.size());
    EXPECT_EQ(Compress(band, rows, stride).result, 0u) << "stride " << stride;
  }
}

// With room for exactly the packed size the result is the same; with any less
// the compressor returns 0 and stays inside the output.
TEST(CompressBand, TightCapacities) {
  std::mt19937 rng(9);
  for (uint32_t stride : {9u, 33u, 4000u}) {
    const uint32_t rows = 24;
    const Bytes band = MixedBand(rng, rows, stride);
    const Compressed full = Compress(band, rows, stride);
    ASSERT_NE(full.result, 0u);
    const uint32_t capacity = rows * stride + rows * stride / 4;
    const uint32_t slack = capacity - full.result;

    const Compressed exact = Compress(band, rows, stride, slack);
    EXPECT_EQ(exact.bytes, full.bytes);
    for (uint32_t shortfall : {1u, 2u, full.result / 2, full.result}) {
      EXPECT_EQ(Compress(band, rows, stride, slack + shortfall).result, 0u)
          << "stride " << stride << " shortfall " << shortfall;
    }
  }
}

// ---------------------------------------------------------------------------
// Recorded bytes of known bands. Journals already written hold these bytes,
// so the encoder may get faster but must keep producing exactly them, and
// must keep leaving raw the bands it leaves raw today.

// What the bitmap recorder keeps of a band: the packed bytes when they are
// smaller than the band; nothing when the band goes raw.
Bytes Recorded(const Bytes& band, uint32_t rows, uint32_t stride) {
  const Compressed c = Compress(band, rows, stride);
  if (c.result == 0 || c.result >= band.size()) return {};
  return c.bytes;
}

// Band content from a fixed generator, independent of the standard library.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }

 private:
  uint32_t state_;
};

// White 24-bit rows with short dark and grey strokes; most rows repeat the
// one above.
Bytes TextLikeBand(uint32_t rows, uint32_t stride) {
  Lcg rng(21);
  Bytes band(size_t(rows) * stride, 0xFF);
  for (uint32_t r = 0; r < rows; ++r) {
    uint8_t* row = band.data() + size_t(r) * stride;
    if (r != 0 && rng.Next() % 4 != 0) {
      std::memcpy(row, row - stride, stride);
      continue;
    }
    for (uint32_t x = 0; x + 6 <= stride; x += 3) {
      if (rng.Next() % 16 == 0) std::memset(row + x, rng.Next() % 2 ? 0x10 : 0x90, 6);
    }
  }
  return band;
}

// Smooth 24-bit gradients with a little noise: packs larger than it is.
Bytes NoisyGradientBand(uint32_t rows, uint32_t stride) {
  Lcg rng(5);
  Bytes band(size_t(rows) * stride);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t i = 0; i < stride; ++i) {
      band[size_t(r) * stride + i] = uint8_t(i / 3 + r + rng.Next() % 5);
    }
  }
  return band;
}

// Flat stretches, long and short runs, noise and rows repeated with a few
// changes.
Bytes RunsAndNoiseBand(uint32_t rows, uint32_t stride) {
  Lcg rng(77);
  Bytes band(size_t(rows) * stride);
  for (uint32_t r = 0; r < rows; ++r) {
    uint8_t* row = band.data() + size_t(r) * stride;
    for (uint32_t i = 0; i < stride;) {
      const uint32_t longest = rng.Next() % 2 ? 4 : 300;
      const uint32_t run = std::min<uint32_t>(1 + rng.Next() % longest, stride - i);
      if (rng.Next() % 3 == 0) {
        for (uint32_t k = 0; k < run; ++k) row[i + k] = uint8_t(rng.Next());
      } else {
        std::memset(row + i, int(rng.Next() % 3), run);
      }
      i += run;
    }
    if (r != 0 && rng.Next() % 2 == 0) {
      std::memcpy(row, row - stride, stride);
      row[rng.Next() % stride] ^= 0x41;
    }
  }
  return band;
}

uint64_t Fnv1a(const Bytes& bytes) {
  uint64_t h = 0xCBF29CE484222325u;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3u;
  return h;
}

TEST(CompressBand, SmallBandsKeepTheirBytes) {
  const uint8_t A = 0xA0, B = 0xB1, C = 0xC2, D = 0xD3, E = 0xE4;
  struct Case {
    std::string name;
    uint32_t rows, stride;
    Bytes band;
    Bytes recorded;  // empty: the band goes raw
  };
  const Case cases[] = {
      {"run of 5 then 3 distinct: one byte smaller", 1, 8, {A, A, A, A, A, B, C, D},
       {0xFC, A, 0x01, B, C, 0x00, D}},
      {"run of 4 then 4 distinct: packs to the band's size", 1, 8, {A, A, A, A, B, C, D, E}, {}},
      {"one byte", 1, 1, {A}, {}},
      {"two equal bytes", 1, 2, {A, A}, {}},
      {"three equal bytes", 1, 3, {A, A, A}, {0xFE, A}},
      {"rows repeat", 3, 6, {A, B, C, D, E, 0, A, B, C, D, E, 0, A, B, C, D, E, 0},
       {0x04, A, B, C, D, E, 0x00, 0x00, 0xFB, 0x00, 0xFB, 0x00}},
      {"one byte changes per row", 3, 6, {1, 1, 1, 1, 1, 1, 1, 1, 9, 1, 1, 1, 1, 1, 9, 1, 1, 7},
       {0xFB, 1, 0x02, 0x00, 0x00, 0x08, 0xFE, 0x00, 0xFC, 0x00, 0x00, 0x06}},
  };
  for (const Case& t : cases) {
    ASSERT_EQ(t.band.size(), size_t(t.rows) * t.stride) << t.name;
    EXPECT_EQ(Recorded(t.band, t.rows, t.stride), t.recorded) << t.name;
  }
}

TEST(CompressBand, GeneratedBandsKeepTheirBytes) {
  struct Case {
    std::string name;
    Bytes (*make)(uint32_t rows, uint32_t stride);
    uint32_t rows, stride;
    size_t recorded_size;  // 0: the band goes raw
    uint64_t recorded_hash;
  };
  const Case cases[] = {
      {"text, 24 rows of 300 pixels", TextLikeBand, 24, 900, 832, 0x7B5E8837DB59AE16u},
      {"text, 128 rows, odd stride", TextLikeBand, 128, 1203, 7866, 0x7668B329046D91E2u},
      {"noisy gradient", NoisyGradientBand, 16, 900, 0, 0},
      {"runs and noise", RunsAndNoiseBand, 40, 1000, 15737, 0x70D005CACECEB322u},
      {"runs and noise, narrow", RunsAndNoiseBand, 64, 13, 525, 0x9E9D953E04AE7B23u},
  };
  for (const Case& t : cases) {
    const Bytes band = t.make(t.rows, t.stride);
    const Bytes recorded = Recorded(band, t.rows, t.stride);
    EXPECT_EQ(recorded.size(), t.recorded_size) << t.name;
    if (!recorded.empty()) {
      EXPECT_EQ(Fnv1a(recorded), t.recorded_hash) << t.name;
      EXPECT_EQ(Decompress(recorded, t.rows, t.stride), band) << t.name;
    }
  }
}

TEST(CompressBand, RejectsMissingBuffers) {
  const Bytes band(3 * 8, 1);
  Bytes output(64), work(8);
  struct Case {
    std::string name;
    const uint8_t* rows;
    uint8_t* work_row;
    uint32_t work_row_size;
  };
  const Case cases[] = {
      {"no rows", nullptr, work.data(), 8},
      {"no work row", band.data(), nullptr, 8},
      {"work row shorter than the stride", band.data(), work.data(), 7},
  };
  for (const Case& t : cases) {
    bandcodec::BandDescription desc{3, 8, t.rows};
    bandcodec::ControlBlock control = EmptyControl();
    control.output = output.data();
    control.output_capacity = uint32_t(output.size());
    control.work_row = t.work_row;
    control.work_row_size = t.work_row_size;
    EXPECT_EQ(bandcodec::CompressBand(&desc, &control), 0u) << t.name;
  }
  // One row needs no work row.
  bandcodec::BandDescription one{1, 8, band.data()};
  bandcodec::ControlBlock control = EmptyControl();
  control.output = output.data();
  control.output_capacity = uint32_t(output.size());
  EXPECT_EQ(bandcodec::CompressBand(&one, &control), 2u);
}

// ---------------------------------------------------------------------------
// DecompressBand

TEST(DecompressBand, AcceptsStandardPackBits) {
  // 0x80 is skipped wherever a header may stand; 0x81 repeats 128 times.
  const Bytes packed = {0x80, 0x81, 0x07, 0x80, 0x01, 0xAA, 0xBB,  // row 0
                        0x80, 0x81, 0x00, 0xFF, 0x01};             // row 1, XORed
  const Bytes expected = Cat({Repeat(128, 7), {0xAA, 0xBB}, Repeat(128, 7), {0xAB, 0xBA}});
  EXPECT_EQ(Decompress(packed, 2, 130), expected);
}

TEST(DecompressBand, RejectsMalformedInput) {
  struct Case {
    std::string name;
    Bytes packed;
    uint32_t rows, stride, capacity;
    Status expected;
  };
  const Case cases[] = {
      {"no rows", {0x00, 1}, 0, 1, 16, Status::kInvalidBand},
      {"no stride", {}, 1, 0, 16, Status::kInvalidBand},
      {"band size wraps", {}, 0x10000, 0x10000, 16, Status::kInvalidBand},
      {"output smaller than the band", {0xFD, 1}, 1, 4, 3, Status::kOutputTooSmall},
      {"no bytes", {}, 1, 4, 16, Status::kTruncated},
      {"literal cut short", {0x03, 1, 2}, 1, 4, 16, Status::kTruncated},
      {"run without its byte", {0xFD}, 1, 4, 16, Status::kTruncated},
      {"row cut short", {0x01, 1, 2}, 1, 4, 16, Status::kTruncated},
      {"only no-ops", {0x80, 0x80}, 1, 4, 16, Status::kTruncated},
      {"second row missing", {0xFD, 1}, 2, 4, 16, Status::kTruncated},
      {"literal past the row", {0x04, 1, 2, 3, 4, 5}, 1, 4, 16, Status::kRowOverrun},
      {"run past the row", {0xFC, 1}, 1, 4, 16, Status::kRowOverrun},
      {"0x81 in a short row", {0x81, 1}, 1, 127, 256, Status::kRowOverrun},
      {"run across two rows", {0xF9, 1}, 2, 4, 16, Status::kRowOverrun},
      {"literal across two rows", {0x07, 1, 2, 3, 4, 5, 6, 7, 8}, 2, 4, 16, Status::kRowOverrun},
      {"extra piece", {0xFD, 1, 0x00, 2}, 1, 4, 16, Status::kTrailingBytes},
      {"trailing no-op", {0xFD, 1, 0x80}, 1, 4, 16, Status::kTrailingBytes},
  };
  for (const Case& t : cases) {
    Guarded output(t.capacity);
    EXPECT_EQ(bandcodec::DecompressBand(t.packed.data(), uint32_t(t.packed.size()), t.rows,
                                        t.stride, output.data(), t.capacity),
              t.expected)
        << t.name;
    EXPECT_TRUE(output.GuardIntact()) << t.name;
  }
}

// Random bytes never make the decoder step outside its buffers (run under
// AddressSanitizer for the reads).
TEST(DecompressBand, RandomInputStaysInBounds) {
  std::mt19937 rng(13);
  for (int trial = 0; trial < 20000; ++trial) {
    Bytes packed(rng() % 64);
    for (uint8_t& b : packed) b = uint8_t(rng());
    const uint32_t rows = 1 + rng() % 4;
    const uint32_t stride = 1 + rng() % 40;
    Guarded output(rows * stride);
    bandcodec::DecompressBand(packed.data(), uint32_t(packed.size()), rows, stride,
                              output.data(), rows * stride);
    ASSERT_TRUE(output.GuardIntact()) << "trial " << trial;
  }
}

}  // namespace
