// The graphics driver's recording beside Wine's enhanced-metafile recording
// of the same drawings, in one process: small filled polygons, short glyph
// runs, and one large image of three kinds (photograph-like, flat, and
// text-like: white with black strokes).
//
// The driver side is a whole document through the engine stand-in (enable,
// start, the calls, send, end, disable), its spool output captured in one
// buffer reused from round to round, as a spool file reuses the pages the
// cache holds (the "spool memory fresh" row grows new memory every round
// instead, as a process's first document does); the metafile side is a metafile DC from CreateEnhMetaFileW(NULL)
// given Polygon, ExtTextOutW or StretchDIBits, closed, and its bits taken
// with GetEnhMetaFileBits. Both sides run interleaved, round by round after
// a warm-up, and the table shows the median round. The "stand-in objects"
// rows time only what the engine stand-in builds for the driver's calls
// (paths, brushes, strings), with no driver behind it: that part of the
// driver's figure is the test rig's, not the driver's.
//
//   emf_compare_bench [--quick] [--fonts DIR] [--only TEXT] [--driver-only] [--rounds N]
// --quick draws a few calls and small images once: a smoke run for CTest.
// --only runs the cases whose name contains TEXT; --driver-only leaves the
// metafile side out and --rounds sets the rounds, for profiling one side.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ddi.h"
#include "devmode_builder.h"
#include "emf_compare.h"
#include "engine.h"
#include "objects.h"
#include "truetype.h"

namespace {

using bench::Clock;
using bench::DriverDocument;
using bench::DriverPolygons;
using bench::kColors;
using bench::kCopyPen;
using bench::Median;
using bench::MetafileDocument;
using bench::MetafileImage;
using bench::MetafilePolygons;
using bench::QuadPath;
using bench::Sample;
using bench::Touch;
using gdiengine::Bitmap;
using gdiengine::BrushObject;
using gdiengine::Engine;
using gdiengine::FontObject;
using gdiengine::PathObject;
using gdiengine::StringObject;
using gdiengine::XlateObject;

constexpr LONG kDpi = 600;
constexpr double kPoints = 10;
const wchar_t* const kWords[] = {L"Invoice", L"total 1,234.56", L"the quick brown", L"fox",
                                 L"Page 12 of 40", L"jumps over", L"lazy dogs", L"Summary:"};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

struct Sizes {
  int polygons;
  int runs;
  LONG width;
  LONG height;
  int rounds;
};

POINTL RunOrigin(int i) { return {100 + (i % 4) * 1100, 200 + (i / 4 % 60) * 100}; }

// ---- The driver through the engine stand-in ----

bool DriverText(FontObject* font, int count, bench::Spool* spool, Sample* sample) {
  return DriverDocument(
      [&](Engine& engine, Engine::Device* device) {
        auto brush = BrushObject::Solid(0);
        for (int i = 0; i < count; ++i) {
          const wchar_t* word = kWords[i % kWordCount];
          StringObject string(font, std::u16string(word, word + wcslen(word)), RunOrigin(i));
          if (!engine.TextOut(device, &string, nullptr, brush.get(), kCopyPen)) return false;
        }
        return true;
      },
      spool, sample);
}

bool DriverImage(Bitmap* image, bench::Spool* spool, Sample* sample) {
  return DriverDocument(
      [&](Engine& engine, Engine::Device* device) {
        XlateObject translation = XlateObject::Function(XlateObject::Kind::kSwap);
        return engine.BitBlt(device, image, nullptr, &translation,
                             {100, 100, 100 + image->width(), 100 + image->height()}, {0, 0},
                             nullptr, 0xCCCC) != FALSE;
      },
      spool, sample);
}

// What the stand-in builds for the driver's calls, without the driver.
bool StandInPolygons(int count, Sample* sample) {
  const Clock::time_point start = Clock::now();
  PathObject path;
  for (int i = 0; i < count; ++i) {
    QuadPath(i, &path);
    Touch(&path);
  }
  sample->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return true;
}

bool StandInText(FontObject* font, int count, Sample* sample) {
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < count; ++i) {
    const wchar_t* word = kWords[i % kWordCount];
    StringObject string(font, std::u16string(word, word + wcslen(word)), RunOrigin(i));
    Touch(&string);
  }
  sample->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return true;
}

// ---- Wine's metafile recording ----

bool MetafileText(int count, Sample* sample) {
  return MetafileDocument(
      [&](HDC dc) {
        HFONT font = CreateFontW(-LONG(kPoints * kDpi / 72 + 0.5), 0, 0, 0, FW_NORMAL, FALSE,
                                 FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS,
                                 CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                                 L"DejaVu Sans");
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextAlign(dc, TA_BASELINE | TA_LEFT);
        bool ok = true;
        for (int i = 0; i < count && ok; ++i) {
          const wchar_t* word = kWords[i % kWordCount];
          const POINTL at = RunOrigin(i);
          ok = ExtTextOutW(dc, at.x, at.y, 0, nullptr, word, UINT(wcslen(word)), nullptr) != FALSE;
        }
        SelectObject(dc, old);
        DeleteObject(font);
        return ok;
      },
      sample);
}

// ---- The images ----

enum class ImageKind { kPhoto, kFlat, kTextLike };

std::unique_ptr<Bitmap> MakeImage(ImageKind kind, LONG width, LONG height, std::mt19937& rng) {
  auto image = std::make_unique<Bitmap>(BMF_24BPP, width, height, false);
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      uint32_t v;
      switch (kind) {
        case ImageKind::kPhoto: {
          const uint32_t r = (x * 255 / width + rng() % 9) & 0xFF;
          const uint32_t g = (y * 255 / height + rng() % 9) & 0xFF;
          const uint32_t b = (x + y) % 512 < 256 ? (x + y) % 256 : 255 - (x + y) % 256;
          v = (r << 16) | (g << 8) | b;
          break;
        }
        case ImageKind::kFlat:
          v = (y / 500) * 0x203040;
          break;
        case ImageKind::kTextLike: {
          // Lines of "characters": 2-pixel strokes in cells of 30 x 50
          // pixels, with gaps between words and lines.
          const LONG cx = x % 30, cy = y % 50, cell = x / 30 + (y / 50) * 97;
          const bool in_line = cy >= 8 && cy < 40 && (cell % 7) != 0;
          const bool stroke = in_line && (cx < 2 || cy < 10 || (cell % 3 == 0 && cx - 2 == (cy - 8) * 24 / 32) ||
                                          (cell % 2 == 0 && cy >= 23 && cy < 25));
          v = stroke && cx < 24 ? 0x000000 : 0xFFFFFF;
          break;
        }
      }
      image->SetPixel(x, y, v);
    }
  }
  return image;
}

// ---- Measuring and printing ----

struct Row {
  std::string name;
  const char* unit;
  double amount;  // records or pixels per document
  std::function<bool(Sample*)> driver;
  std::function<bool(Sample*)> metafile;  // empty: a stand-in row
};

std::string Rate(double per_second, const char* unit) {
  char text[48];
  if (per_second >= 1e6) {
    std::snprintf(text, sizeof(text), "%.2f M%s/s", per_second / 1e6, unit);
  } else {
    std::snprintf(text, sizeof(text), "%.1f k%s/s", per_second / 1e3, unit);
  }
  return text;
}

bool Measure(const Row& row, int rounds) {
  Sample sample;
  // Warm-up: caches, glyph rasterizing, and a check that both sides work.
  if (!row.driver(&sample) || (row.metafile && !row.metafile(&sample))) {
    std::fprintf(stderr, "%s: a recording failed\n", row.name.c_str());
    return false;
  }
  std::vector<double> driver_times, metafile_times;
  size_t driver_bytes = 0, metafile_bytes = 0;
  for (int r = 0; r < rounds; ++r) {
    if (!row.driver(&sample)) return false;
    driver_times.push_back(sample.seconds);
    driver_bytes = sample.bytes;
    if (row.metafile) {
      if (!row.metafile(&sample)) return false;
      metafile_times.push_back(sample.seconds);
      metafile_bytes = sample.bytes;
    }
  }
  const double driver_rate = row.amount / Median(driver_times);
  if (!row.metafile) {
    std::printf("%-28s %16s\n", row.name.c_str(), Rate(driver_rate, row.unit).c_str());
    return true;
  }
  const double metafile_rate = row.amount / Median(metafile_times);
  std::printf("%-28s %16s %16s %8.3f %12zu %12zu %8.3f\n", row.name.c_str(),
              Rate(driver_rate, row.unit).c_str(), Rate(metafile_rate, row.unit).c_str(),
              driver_rate / metafile_rate, driver_bytes, metafile_bytes,
              double(driver_bytes) / double(metafile_bytes));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Sizes sizes = {20000, 5000, 2400, 3000, 7};
  std::string fonts = DDIPLAY_FONTS;
  std::string only;  // when set, only the cases whose name contains it
  bool driver_only = false;  // for profiling the driver's side alone
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      sizes = {200, 50, 240, 300, 1};
    } else if (arg == "--fonts" && i + 1 < argc) {
      fonts = argv[++i];
    } else if (arg == "--rounds" && i + 1 < argc) {
      sizes.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--driver-only") {
      driver_only = true;
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: emf_compare_bench [--quick] [--fonts DIR] [--only TEXT] [--driver-only] [--rounds N]\n");
      return 2;
    }
  }
  std::string why;
  auto face = gdiengine::TrueTypeFace::Load(fonts + "/dejavu/DejaVuSans.ttf", 0, &why);
  if (face == nullptr) {
    std::fprintf(stderr, "font: %s\n", why.c_str());
    return 1;
  }
  // One realized font for the whole run, as the engine's font cache keeps
  // it: the driver still meets it fresh in every document (new PDEV).
  std::unique_ptr<FontObject> font = FontObject::FromTrueType(face, kPoints, kDpi);

  const std::string image = std::to_string(sizes.width) + "x" + std::to_string(sizes.height);
  const auto wanted = [&](const std::string& name) { return name.find(only) != std::string::npos; };
  // The images are made only for the cases that run: each takes 21 MB.
  std::mt19937 rng(1);
  const double pixels = double(sizes.width) * sizes.height;
  const auto make = [&](ImageKind kind, const char* name) {
    return wanted("image " + image + " " + name) ? MakeImage(kind, sizes.width, sizes.height, rng)
                                                 : nullptr;
  };
  std::unique_ptr<Bitmap> photo = make(ImageKind::kPhoto, "photo");
  std::unique_ptr<Bitmap> flat = make(ImageKind::kFlat, "flat");
  std::unique_ptr<Bitmap> textlike = make(ImageKind::kTextLike, "text-like");

  bench::Spool spool, fresh_spool;
  fresh_spool.reuse = false;
  const Row rows[] = {
      {"polygons (4 points)", "rec", double(sizes.polygons),
       [&](Sample* s) { return DriverPolygons(sizes.polygons, &spool, s); },
       [&](Sample* s) { return MetafilePolygons(sizes.polygons, s); }},
      {"glyph runs (3-15 chars)", "rec", double(sizes.runs),
       [&](Sample* s) { return DriverText(font.get(), sizes.runs, &spool, s); },
       [&](Sample* s) { return MetafileText(sizes.runs, s); }},
      {"image " + image + " photo", "px", pixels,
       [&](Sample* s) { return DriverImage(photo.get(), &spool, s); },
       [&](Sample* s) { return MetafileImage(photo.get(), s); }},
      {"image " + image + " flat", "px", pixels,
       [&](Sample* s) { return DriverImage(flat.get(), &spool, s); },
       [&](Sample* s) { return MetafileImage(flat.get(), s); }},
      {"image " + image + " text-like", "px", pixels,
       [&](Sample* s) { return DriverImage(textlike.get(), &spool, s); },
       [&](Sample* s) { return MetafileImage(textlike.get(), s); }},
      {"polygons, spool memory fresh", "rec", double(sizes.polygons),
       [&](Sample* s) { return DriverPolygons(sizes.polygons, &fresh_spool, s); },
       [&](Sample* s) { return MetafilePolygons(sizes.polygons, s); }},
      {"stand-in objects: polygons", "rec", double(sizes.polygons),
       [&](Sample* s) { return StandInPolygons(sizes.polygons, s); }, nullptr},
      {"stand-in objects: glyph runs", "rec", double(sizes.runs),
       [&](Sample* s) { return StandInText(font.get(), sizes.runs, s); }, nullptr},
  };

  std::printf("median of %d rounds after a warm-up; a document per round; bytes of one document\n",
              sizes.rounds);
  std::printf("%-28s %16s %16s %8s %12s %12s %8s\n", "case", "driver", "EMF", "drv/EMF",
              "journal B", "EMF B", "size");
  for (const Row& row : rows) {
    if (!wanted(row.name)) continue;
    Row measured = row;
    if (driver_only) measured.metafile = nullptr;
    if (!Measure(measured, sizes.rounds)) return 1;
  }
  return 0;
}
