// The Lab cache against the conversions it saves, in portable code: the
// cache (cmm/lab_cache) and the CMMENG03 stand-in's conversion with its
// cost switch on (an interpolation through a 33x33x33 grid, as a real CMM
// does). Prints colours per second on four colour sets for
//   cache path    every colour looked up, misses converted one at a time
//                 through a function pointer and stored (what
//                 TranslateLab2Cmyk does), the cache kept between runs;
//   one-colour    every colour converted by its own call (the baseline: what
//                 the cache saves);
//   batched       all colours converted in one call (a batched
//                 TranslateColors);
// and the steady-state hit ratio; then the cost of one hit, one miss
// (lookup, one-colour call, store), one direct call, the memory per
// transform and the cost of first use (allocating the cache). Medians of
// interleaved rounds after a warm-up, all on the same data (see race.h).
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "lab_cache.h"
#include "lab_colour_sets.h"
#include "lab_conversion.h"
#include "race.h"

namespace {

using lab_colour_sets::Packed;

// The CMM's one-colour entry point, called through a pointer as the shim
// calls the module's export.
using ConvertOne = int (*)(const uint16_t* in, uint16_t* out);
int CmmConvert(const uint16_t* in, uint16_t* out) {
  const cmmeng::Cmyk c = cmmeng::Convert(in[0], in[1], in[2], true);
  out[0] = c.c, out[1] = c.m, out[2] = c.y, out[3] = c.k;
  return 1;
}
volatile ConvertOne cmm_convert = &CmmConvert;

int ThroughCache(lab::LabCache* cache, const std::vector<Packed>& in, std::vector<Packed>& out,
                 size_t* conversions) {
  const ConvertOne convert = cmm_convert;
  return lab::ConvertThroughCache(
      cache, reinterpret_cast<const uint8_t*>(in.data()), in.size(), reinterpret_cast<uint8_t*>(out.data()),
      [&](const uint8_t* colour, uint8_t* result) {
        ++*conversions;
        uint16_t c[4], r[4];
        std::memcpy(c, colour, 8);
        const int ok = convert(c, r);
        std::memcpy(result, r, 8);
        return ok;
      });
}

}  // namespace

int main() {
  const bench::RaceOptions options;
  std::printf("medians of %d interleaved rounds after %d warm-up runs; baseline: one-colour\n"
              "conversions of the same colours (33x33x33 grid interpolation)\n",
              options.rounds, options.warm_up_runs);
  std::printf("%-36s %12s %12s %12s %9s %10s\n", "colour set", "cache Mc/s", "1-colour Mc/s",
              "batched Mc/s", "hit ratio", "cache/1-col");
  for (const auto& set : lab_colour_sets::Sets()) {
    const std::vector<Packed>& in = set.colours;
    std::vector<Packed> out(in.size());
    auto cache = std::make_unique<lab::LabCache>();
    size_t conversions = 0;
    std::vector<bench::Contender> contenders;
    contenders.push_back({"cache", [&] {
                            ThroughCache(cache.get(), in, out, &conversions);
                            bench::Touch(out.data());
                          }});
    contenders.push_back({"one-colour", [&] {
                            const ConvertOne convert = cmm_convert;
                            for (size_t i = 0; i < in.size(); ++i) convert(in[i].data(), out[i].data());
                            bench::Touch(out.data());
                          }});
    contenders.push_back({"batched", [&] {
                            for (size_t i = 0; i < in.size(); ++i) {
                              const cmmeng::Cmyk c = cmmeng::Convert(in[i][0], in[i][1], in[i][2], true);
                              out[i] = {c.c, c.m, c.y, c.k};
                            }
                            bench::Touch(out.data());
                          }});
    bench::Race(contenders, options);
    // The steady state's hit ratio: one more pass over a warm cache.
    conversions = 0;
    ThroughCache(cache.get(), in, out, &conversions);
    const double hit_ratio = 1.0 - double(conversions) / double(in.size());
    const double n = double(in.size());
    std::printf("%-36s %12.2f %12.2f %12.2f %9.3f %10.2f\n", set.name.c_str(),
                n / contenders[0].median() / 1e6, n / contenders[1].median() / 1e6,
                n / contenders[2].median() / 1e6, hit_ratio,
                contenders[1].median() / contenders[0].median());
  }

  // Single colours: a hit, a miss and a direct call, per call.
  auto cache = std::make_unique<lab::LabCache>();
  const auto pair = lab_colour_sets::CollidingPair();
  const Packed cached = {12345, 23456, 34567, 0};
  Packed out{};
  size_t conversions = 0;
  const std::vector<Packed> one = {cached};
  std::vector<Packed> one_out(1);
  ThroughCache(cache.get(), one, one_out, &conversions);
  std::vector<Packed> alternate[2] = {{pair[0]}, {pair[1]}};
  int turn = 0;
  std::vector<bench::Contender> singles;
  singles.push_back({"hit", [&] {
                       ThroughCache(cache.get(), one, one_out, &conversions);
                       bench::Touch(one_out.data());
                     }});
  singles.push_back({"miss", [&] {
                       ThroughCache(cache.get(), alternate[turn ^= 1], one_out, &conversions);
                       bench::Touch(one_out.data());
                     }});
  singles.push_back({"direct", [&] {
                       cmm_convert(cached.data(), out.data());
                       bench::Touch(out.data());
                     }});
  singles.push_back({"first use", [&] {
                       lab::LazyLabCache lazy;
                       bench::Touch(lazy.Get());
                     }});
  bench::Race(singles, options);
  std::printf("\n%-44s %10s %10s\n", "one colour", "ns/call", "vs direct");
  const double direct = singles[2].median();
  const char* names[] = {"hit (lookup, copy)", "miss (lookup, one-colour call, store)",
                         "direct one-colour call (baseline)", "first use (allocate and zero the cache)"};
  for (size_t i = 0; i < singles.size(); ++i) {
    std::printf("%-44s %10.1f %10.2f\n", names[i], singles[i].median() * 1e9, singles[i].median() / direct);
  }
  std::printf("memory per transform: %zu bytes (24007 slots and the (0,0,0) slot, 16 bytes each)\n",
              lab::kCacheBytes);
  return 0;
}
