// TranslateLab2Cmyk through CMSHIM03.DLL and the CMMENG03 stand-in with its
// cost switch on (each conversion interpolates through a 33x33x33 grid),
// under Wine. Prints colours per second on four colour sets for
//   cache path    one TranslateLab2Cmyk call over the set (the cache kept
//                 between runs: the steady state of one transform);
//   one-colour    the CMM's CMLab2CMYK called once per colour, directly
//                 (the baseline: what every colour would cost uncached);
//   batched       one TranslateColors call over the set (COLOR elements);
// and the steady-state hit ratio (the same cache code run on the same
// colours, counting the conversions it asks for); then
// one hit, one miss (lookup, one-colour CMM call, store), one direct call,
// and the cost of first use (a transform's first conversion, which makes
// its cache, beside a transform that converts nothing). Medians of
// interleaved rounds after a warm-up, all on the same data (see race.h).
#include <windows.h>

#include <icm.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lab_cache.h"
#include "lab_colour_sets.h"
#include "race.h"
#include "shim_api.h"
#include "synthetic_profile.h"

namespace {

using lab_colour_sets::Packed;
using CreateTransform = HANDLE(WINAPI*)(LPLOGCOLORSPACEA, LPVOID, LPVOID);
using DeleteTransform = BOOL(WINAPI*)(HANDLE);
using LabToCmyk = BOOL(WINAPI*)(HANDLE, LPCOLOR, DWORD, COLORTYPE, LPCOLOR, COLORTYPE);

template <class T>
T Export(HMODULE module, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

int main() {
  SetEnvironmentVariableA("CMMENG03_CONFIG", "cost=1");
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string profile_path = std::string(temp) + "cmshim-bench.icc";
  {
    const std::vector<uint8_t> bytes = synthetic_profile::Profile();
    std::ofstream(profile_path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  shim_api::Api api;
  if (!api.Load(shim_api::ExeDirectory() + "\\CMSHIM03.DLL")) {
    std::fprintf(stderr, "CMSHIM03.DLL cannot be loaded (%lu)\n", GetLastError());
    return 1;
  }
  HPROFILE profile = api.Open(profile_path);
  HMODULE cmm = LoadLibraryA("CMMENG03.DLL");
  const auto cmm_create = Export<CreateTransform>(cmm, "CMCreateTransformA");
  const auto cmm_delete = Export<DeleteTransform>(cmm, "CMDeleteTransform");
  const auto cmm_lab = Export<LabToCmyk>(cmm, "CMLab2CMYK");
  if (profile == nullptr || cmm_create == nullptr || cmm_lab == nullptr) {
    std::fprintf(stderr, "profile or CMMENG03 missing (%lu)\n", GetLastError());
    return 1;
  }
  HANDLE cmm_transform = cmm_create(nullptr, profile, nullptr);

  const bench::RaceOptions options;
  std::printf("medians of %d interleaved rounds after %d warm-up runs; baseline: the CMM's own\n"
              "one-colour CMLab2CMYK on the same colours (33x33x33 grid interpolation)\n",
              options.rounds, options.warm_up_runs);
  std::printf("%-36s %12s %12s %12s %9s %10s\n", "colour set", "cache Mc/s", "1-colour Mc/s",
              "batched Mc/s", "hit ratio", "cache/1-col");
  for (const auto& set : lab_colour_sets::Sets()) {
    const std::vector<Packed>& in = set.colours;
    std::vector<Packed> out(in.size());
    std::vector<COLOR> colours(in.size()), converted(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      colours[i].Lab.L = in[i][0], colours[i].Lab.a = in[i][1], colours[i].Lab.b = in[i][2];
    }
    HTRANSFORM transform = api.CreateColorTransformA(nullptr, profile, nullptr, 0);
    std::vector<bench::Contender> contenders;
    contenders.push_back({"cache", [&] {
                            api.TranslateLab2Cmyk(transform, in.data(), DWORD(in.size()), COLOR_Lab,
                                                  out.data(), COLOR_CMYK);
                            bench::Touch(out.data());
                          }});
    contenders.push_back({"one-colour", [&] {
                            for (size_t i = 0; i < in.size(); ++i) {
                              cmm_lab(cmm_transform, &colours[i], 1, COLOR_Lab, &converted[i], COLOR_CMYK);
                            }
                            bench::Touch(converted.data());
                          }});
    contenders.push_back({"batched", [&] {
                            api.TranslateColors(transform, colours.data(), DWORD(in.size()), COLOR_Lab,
                                                converted.data(), COLOR_CMYK);
                            bench::Touch(converted.data());
                          }});
    bench::Race(contenders, options);
    // The steady state's hit ratio, from the same cache code on the same
    // colours: a warm pass, then a counted one.
    size_t conversions = 0;
    {
      auto cache = std::make_unique<lab::LabCache>();
      auto count = [&](const uint8_t*, uint8_t*) { return ++conversions, 1; };
      std::vector<Packed> scratch(in.size());
      lab::ConvertThroughCache(cache.get(), reinterpret_cast<const uint8_t*>(in.data()), in.size(),
                               reinterpret_cast<uint8_t*>(scratch.data()), count);
      conversions = 0;
      lab::ConvertThroughCache(cache.get(), reinterpret_cast<const uint8_t*>(in.data()), in.size(),
                               reinterpret_cast<uint8_t*>(scratch.data()), count);
    }
    api.DeleteColorTransform(transform);
    const double n = double(in.size());
    std::printf("%-36s %12.2f %12.2f %12.2f %9.3f %10.2f\n", set.name.c_str(),
                n / contenders[0].median() / 1e6, n / contenders[1].median() / 1e6,
                n / contenders[2].median() / 1e6, 1.0 - double(conversions) / n,
                contenders[1].median() / contenders[0].median());
  }

  HTRANSFORM transform = api.CreateColorTransformA(nullptr, profile, nullptr, 0);
  const Packed cached = {12345, 23456, 34567, 0};
  Packed out{};
  api.TranslateLab2Cmyk(transform, &cached, 1, COLOR_Lab, &out, COLOR_CMYK);
  const auto pair = lab_colour_sets::CollidingPair();
  int turn = 0;
  COLOR colour = {}, result = {};
  colour.Lab.L = cached[0], colour.Lab.a = cached[1], colour.Lab.b = cached[2];
  std::vector<bench::Contender> singles;
  singles.push_back({"hit", [&] {
                       api.TranslateLab2Cmyk(transform, &cached, 1, COLOR_Lab, &out, COLOR_CMYK);
                       bench::Touch(&out);
                     }});
  singles.push_back({"miss", [&] {
                       api.TranslateLab2Cmyk(transform, &pair[turn ^= 1], 1, COLOR_Lab, &out, COLOR_CMYK);
                       bench::Touch(&out);
                     }});
  singles.push_back({"direct", [&] {
                       cmm_lab(cmm_transform, &colour, 1, COLOR_Lab, &result, COLOR_CMYK);
                       bench::Touch(&result);
                     }});
  singles.push_back({"create, first conversion, delete", [&] {
                       HTRANSFORM fresh = api.CreateColorTransformA(nullptr, profile, nullptr, 0);
                       api.TranslateLab2Cmyk(fresh, &cached, 1, COLOR_Lab, &out, COLOR_CMYK);
                       api.DeleteColorTransform(fresh);
                     }});
  singles.push_back({"create, delete", [&] {
                       HTRANSFORM fresh = api.CreateColorTransformA(nullptr, profile, nullptr, 0);
                       api.DeleteColorTransform(fresh);
                     }});
  bench::Race(singles, options);
  const double direct = singles[2].median();
  std::printf("\n%-44s %10s %10s\n", "one colour", "ns/call", "vs direct");
  const char* names[] = {"hit (TranslateLab2Cmyk, cached)", "miss (lookup, one-colour call, store)",
                         "direct one-colour CMLab2CMYK (baseline)"};
  for (int i = 0; i < 3; ++i) {
    std::printf("%-44s %10.1f %10.2f\n", names[i], singles[i].median() * 1e9, singles[i].median() / direct);
  }
  std::printf("first use: create + first conversion + delete %.1f us, create + delete %.1f us "
              "(the cache's share %.1f us)\n",
              singles[3].median() * 1e6, singles[4].median() * 1e6,
              (singles[3].median() - singles[4].median() - direct) * 1e6);
  std::printf("memory per transform: %zu bytes of cache (made on first use)\n", lab::kCacheBytes);
  api.DeleteColorTransform(transform);
  cmm_delete(cmm_transform);
  api.CloseColorProfile(profile);
  DeleteFileA(profile_path.c_str());
  return 0;
}
