// Recording speed of the graphics driver, driven by the engine stand-in in
// the same process, beside a baseline measured in the same run on the same
// data:
//
//  - many small filled 4-point paths on a page, and one large image at its
//    own size on a page for several source formats: the driver against
//    Wine's enhanced-metafile recording of the same drawings (see
//    emf_compare.h); images also against memcpy of their source pixels;
//  - the sample document (engine work such as glyph rasterizing included),
//    which has no metafile counterpart: against memcpy of as many bytes as
//    the journal it produced.
//
// Each run is a whole document: enable, start, draw, send, end, disable; the
// captured spool output is part of the cost. After a warm-up run of each
// side, the sides take turns round after round (the order rotating), and the
// figures are the medians over the rounds.
//
//   drawing_bench [--quick] [SCRIPTS [FONTS]]
// --quick draws few paths and small images, one round: a smoke run.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ddi.h"
#include "devmode_builder.h"
#include "emf_compare.h"
#include "engine.h"
#include "objects.h"
#include "race.h"
#include "script.h"

namespace {

using bench::Sample;
using gdiengine::Bitmap;
using gdiengine::Engine;
using gdiengine::XlateObject;

struct Sizes {
  int paths;
  LONG width;
  LONG height;
  int rounds;
};

std::string ReadScript(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The source images: a photograph-like 24- or 32-bit picture (gradients and
// noise, which packs poorly), a flat one (which packs well), and indexed and
// 16-bit pictures the driver must translate.
std::unique_ptr<Bitmap> Image(const std::string& kind, LONG width, LONG height,
                              std::mt19937& rng) {
  const ULONG format = kind == "8-bit" ? BMF_8BPP : kind == "16-bit" ? BMF_16BPP
                       : kind == "32-bit" ? BMF_32BPP : BMF_24BPP;
  auto image = std::make_unique<Bitmap>(format, width, height, false);
  for (int i = 0; i < 256; ++i) image->palette.push_back(ULONG(i * 0x010101));
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      uint32_t v;
      if (kind == "flat") {
        v = (y / 500) * 0x203040;
      } else {
        const uint32_t r = (x * 255 / width + rng() % 9) & 0xFF;
        const uint32_t g = (y * 255 / height + rng() % 9) & 0xFF;
        const uint32_t b = ((x + y) % 512 < 256 ? (x + y) % 256 : 255 - (x + y) % 256);
        v = format == BMF_16BPP ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
            : format == BMF_8BPP ? (r + g) / 2
                                 : (r << 16) | (g << 8) | b;
      }
      image->SetPixel(x, y, v);
    }
  }
  return image;
}

bool DriverImage(Bitmap* image, bench::Spool* spool, Sample* sample) {
  return bench::DriverDocument(
      [&](Engine& engine, Engine::Device* device) {
        const uint32_t bpp = image->bits_per_pixel();
        XlateObject translation =
            bpp == 8    ? XlateObject::Table(image->palette)
            : bpp == 16 ? XlateObject::Function(XlateObject::Kind::kBitfields565)
                        : XlateObject::Function(XlateObject::Kind::kSwap);
        return engine.BitBlt(device, image, nullptr, &translation,
                             {100, 100, 100 + image->width(), 100 + image->height()}, {0, 0},
                             nullptr, 0xCCCC) != FALSE;
      },
      spool, sample);
}

// A timed copy of `bytes` bytes between two buffers of that size.
std::function<bool(Sample*)> Copy(const uint8_t* source, std::vector<uint8_t>* target,
                                  const size_t* bytes) {
  return [=](Sample* sample) {
    if (target->size() < *bytes) target->resize(*bytes);
    const bench::Clock::time_point start = bench::Clock::now();
    std::memcpy(target->data(), source, *bytes);
    bench::Touch(target->data());
    sample->seconds = bench::Seconds(start);
    sample->bytes = *bytes;
    return true;
  };
}

struct Side {
  const char* name;
  std::function<bool(Sample*)> record;
  std::vector<double> seconds = {};
  size_t bytes = 0;
};

// Warms each side up once, then runs interleaved rounds with the order
// rotating. Returns false if any recording fails.
bool Race(std::vector<Side>& sides, int rounds) {
  Sample sample;
  for (Side& side : sides) {
    if (!side.record(&sample)) return false;
  }
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < sides.size(); ++k) {
      Side& side = sides[(k + size_t(round)) % sides.size()];
      if (!side.record(&sample)) return false;
      side.seconds.push_back(sample.seconds);
      side.bytes = sample.bytes;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Sizes sizes = {20000, 2400, 3000, 7};
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      sizes = {200, 240, 300, 1};
    } else if (arg.rfind("--", 0) != 0 && dirs.size() < 2) {
      dirs.push_back(arg);
    } else {
      std::fprintf(stderr, "usage: drawing_bench [--quick] [SCRIPTS [FONTS]]\n");
      return 2;
    }
  }
  const std::string scripts = dirs.size() > 0 ? dirs[0] : DDIPLAY_SCRIPTS;
  const std::string fonts = dirs.size() > 1 ? dirs[1] : DDIPLAY_FONTS;
  std::printf("medians of %d interleaved rounds after a warm-up; a document per run\n",
              sizes.rounds);

  bench::Spool spool;  // the driver's spool output, reused from round to round
  // The sample document beside memcpy of its journal's byte count.
  const std::string script = ReadScript(scripts + "/sample-document.ddi");
  std::vector<uint8_t> journal, journal_copy;
  size_t journal_bytes = 0;
  std::vector<Side> document = {
      {"driver",
       [&](Sample* sample) {
         const bench::Clock::time_point start = bench::Clock::now();
         Engine engine;
         if (!engine.Bind(&DrvEnableDriver)) return false;
         ddiplay::ScriptRunner runner(&engine);
         runner.set_font_directory(fonts.c_str());
         const bool ok = runner.Run(script).ok;
         sample->seconds = bench::Seconds(start);
         sample->bytes = engine.output().size();
         if (journal.empty()) journal.assign(engine.output().begin(), engine.output().end());
         journal_bytes = journal.size();
         return ok;
       }},
  };
  // The copy needs the journal's size: take it from a first recording.
  Sample first;
  if (!document[0].record(&first)) {
    std::fprintf(stderr, "the sample document did not record\n");
    return 1;
  }
  document.push_back({"memcpy", Copy(journal.data(), &journal_copy, &journal_bytes)});
  if (!Race(document, sizes.rounds)) {
    std::fprintf(stderr, "the sample document did not record\n");
    return 1;
  }
  const double doc = bench::Median(document[0].seconds);
  const double doc_copy = bench::Median(document[1].seconds);
  std::printf("\nsample document: 4 pages, %.2f MB of journal; baseline: memcpy of that many "
              "bytes\n", journal_bytes / 1e6);
  std::printf("  %.1f documents/s, %.1f pages/s; memcpy %.0f MB/s; vs memcpy %.4f\n",
              1 / doc, 4 / doc, journal_bytes / doc_copy / 1e6, doc_copy / doc);

  // Small filled 4-point paths beside the metafile recording of the same polygons.
  std::vector<Side> paths = {
      {"driver", [&](Sample* s) { return bench::DriverPolygons(sizes.paths, &spool, s); }},
      {"EMF", [&](Sample* s) { return bench::MetafilePolygons(sizes.paths, s); }},
  };
  if (!Race(paths, sizes.rounds)) {
    std::fprintf(stderr, "the filled paths did not record\n");
    return 1;
  }
  const double path_driver = bench::Median(paths[0].seconds);
  const double path_emf = bench::Median(paths[1].seconds);
  std::printf("\n%d small filled 4-point paths on a page; baseline: EMF recording of the same "
              "polygons\n", sizes.paths);
  std::printf("%-8s %14s %14s %10s %12s %12s\n", "", "driver rec/s", "EMF rec/s", "drv/EMF",
              "journal B", "EMF B");
  std::printf("%-8s %14.0f %14.0f %10.3f %12zu %12zu\n", "paths", sizes.paths / path_driver,
              sizes.paths / path_emf, path_emf / path_driver, paths[0].bytes, paths[1].bytes);

  // One large image per source format beside its metafile recording and memcpy.
  std::mt19937 rng(1);
  std::printf("\none %ld x %ld image at its size on a page; baselines: EMF recording "
              "(StretchDIBits) of the same image, memcpy of its source pixels\n",
              long(sizes.width), long(sizes.height));
  std::printf("%-7s %10s %12s %10s %12s %10s %12s %12s\n", "source", "source MB",
              "record MB/s", "EMF MB/s", "memcpy MB/s", "drv/EMF", "journal B", "EMF B");
  for (const char* kind : {"24-bit", "flat", "32-bit", "16-bit", "8-bit"}) {
    std::unique_ptr<Bitmap> image = Image(kind, sizes.width, sizes.height, rng);
    size_t bytes = size_t(image->stride()) * sizes.height;
    std::vector<uint8_t> copy(bytes);
    std::vector<Side> sides = {
        {"driver", [&](Sample* s) { return DriverImage(image.get(), &spool, s); }},
        {"EMF", [&](Sample* s) { return bench::MetafileImage(image.get(), s); }},
        {"memcpy",
         Copy(static_cast<const uint8_t*>(image->surface()->pvBits), &copy, &bytes)},
    };
    if (!Race(sides, sizes.rounds)) {
      std::fprintf(stderr, "the %s image did not record\n", kind);
      return 1;
    }
    const double mb = bytes / 1e6;
    const double record = bench::Median(sides[0].seconds);
    const double emf = bench::Median(sides[1].seconds);
    const double copying = bench::Median(sides[2].seconds);
    std::printf("%-7s %10.1f %12.0f %10.0f %12.0f %10.3f %12zu %12zu\n", kind, mb, mb / record,
                mb / emf, mb / copying, emf / record, sides[0].bytes, sides[1].bytes);
  }
  return 0;
}
