// The graphics driver's recording beside Wine's enhanced-metafile recording
// of the same drawings, in one process: small filled polygons, short glyph
// runs, and one large image of three kinds (photograph-like, flat, and
// text-like: white with black strokes).
//
// The driver side is a whole document through the engine stand-in (enable,
// start, the calls, send, end, disable), its spool output captured in
// memory; the metafile side is a metafile DC from CreateEnhMetaFileW(NULL)
// given Polygon, ExtTextOutW or StretchDIBits, closed, and its bits taken
// with GetEnhMetaFileBits. Both sides run interleaved, round by round after
// a warm-up, and the table shows the median round. The "stand-in objects"
// rows time only what the engine stand-in builds for the driver's calls
// (paths, brushes, strings), with no driver behind it: that part of the
// driver's figure is the test rig's, not the driver's.
//
//   emf_compare_bench [--quick] [--fonts DIR]
// --quick draws a few calls and small images once: a smoke run for CTest.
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
#include "engine.h"
#include "objects.h"
#include "truetype.h"

namespace {

using Clock = std::chrono::steady_clock;
using gdiengine::Bitmap;
using gdiengine::BrushObject;
using gdiengine::Engine;
using gdiengine::FontObject;
using gdiengine::PathObject;
using gdiengine::StringObject;
using gdiengine::XlateObject;

constexpr LONG kDpi = 600;
constexpr double kPoints = 10;
constexpr MIX kCopyPen = 0x0D0D;
const wchar_t* const kWords[] = {L"Invoice", L"total 1,234.56", L"the quick brown", L"fox",
                                 L"Page 12 of 40", L"jumps over", L"lazy dogs", L"Summary:"};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);
constexpr ULONG kColors[] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000,
                             0x808080, 0x336699, 0xCC9933, 0x99CC33};

struct Sizes {
  int polygons;
  int runs;
  LONG width;
  LONG height;
  int rounds;
};

// One measured round: how long it took and how many bytes it made.
struct Sample {
  double seconds = 0;
  size_t bytes = 0;
};

void Touch(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

// The corners of the i-th small polygon: a skewed quadrilateral of about
// 20 pixels, placed on a grid over a page.
void Quad(int i, POINT out[4]) {
  const LONG x = 100 + (i % 200) * 24;
  const LONG y = 100 + (i / 200 % 250) * 24;
  out[0] = {x, y};
  out[1] = {x + 20, y + 3};
  out[2] = {x + 18, y + 21};
  out[3] = {x - 2, y + 17};
}

POINTL RunOrigin(int i) { return {100 + (i % 4) * 1100, 200 + (i / 4 % 60) * 100}; }

// ---- The driver through the engine stand-in ----

// Runs `draw` between the start and the end of a one-page document.
bool DriverDocument(const std::function<bool(Engine&, Engine::Device*)>& draw, Sample* sample) {
  const Clock::time_point start = Clock::now();
  Engine engine;
  if (!engine.Bind(&DrvEnableDriver)) return false;
  Engine::Device* device = engine.EnableDevice(gdiengine::BuildDevmode({}), L"LPT1:");
  if (device == nullptr) return false;
  const bool ok = engine.StartDoc(device, L"Compare", 1) && engine.StartPage(device) &&
                  draw(engine, device) && engine.SendPage(device) && engine.EndDoc(device, 0);
  Touch(engine.output().data());
  engine.DisableDevice(device);
  sample->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sample->bytes = engine.output().size();
  return ok && engine.live_blocks() == 0;
}

PathObject QuadPath(int i) {
  POINT q[4];
  Quad(i, q);
  std::vector<POINTFIX> points;
  for (const POINT& p : q) points.push_back(POINTFIX{p.x * 16, p.y * 16});
  PathObject path;
  path.AddPolygon(points);
  return path;
}

bool DriverPolygons(int count, Sample* sample) {
  return DriverDocument(
      [&](Engine& engine, Engine::Device* device) {
        for (int i = 0; i < count; ++i) {
          const PathObject path = QuadPath(i);
          auto brush = BrushObject::Solid(kColors[i % 8]);
          if (!engine.FillPath(device, path, nullptr, brush.get(), kCopyPen, FP_ALTERNATEMODE)) {
            return false;
          }
        }
        return true;
      },
      sample);
}

bool DriverText(FontObject* font, int count, Sample* sample) {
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
      sample);
}

bool DriverImage(Bitmap* image, Sample* sample) {
  return DriverDocument(
      [&](Engine& engine, Engine::Device* device) {
        XlateObject translation = XlateObject::Function(XlateObject::Kind::kSwap);
        return engine.BitBlt(device, image, nullptr, &translation,
                             {100, 100, 100 + image->width(), 100 + image->height()}, {0, 0},
                             nullptr, 0xCCCC) != FALSE;
      },
      sample);
}

// What the stand-in builds for the driver's calls, without the driver.
bool StandInPolygons(int count, Sample* sample) {
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < count; ++i) {
    const PathObject path = QuadPath(i);
    auto brush = BrushObject::Solid(kColors[i % 8]);
    Touch(&path);
    Touch(brush.get());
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

// Runs `draw` on a fresh metafile DC, closes it and takes its bits.
bool MetafileDocument(const std::function<bool(HDC)>& draw, Sample* sample) {
  const Clock::time_point start = Clock::now();
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  if (dc == nullptr) return false;
  const bool ok = draw(dc);
  HENHMETAFILE metafile = CloseEnhMetaFile(dc);
  if (metafile == nullptr) return false;
  const UINT size = GetEnhMetaFileBits(metafile, 0, nullptr);
  std::vector<BYTE> bits(size);
  GetEnhMetaFileBits(metafile, size, bits.data());
  Touch(bits.data());
  DeleteEnhMetaFile(metafile);
  sample->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sample->bytes = size;
  return ok && size > 0;
}

bool MetafilePolygons(int count, Sample* sample) {
  return MetafileDocument(
      [&](HDC dc) {
        HBRUSH brushes[8];
        for (int i = 0; i < 8; ++i) {
          const ULONG c = kColors[i];  // 0x00RRGGBB, as the engine's brush colour
          brushes[i] = CreateSolidBrush(RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
        }
        SelectObject(dc, GetStockObject(NULL_PEN));
        HGDIOBJ old = SelectObject(dc, brushes[0]);
        bool ok = true;
        for (int i = 0; i < count && ok; ++i) {
          POINT q[4];
          Quad(i, q);
          SelectObject(dc, brushes[i % 8]);
          ok = Polygon(dc, q, 4) != FALSE;
        }
        SelectObject(dc, old);
        for (HBRUSH b : brushes) DeleteObject(b);
        return ok;
      },
      sample);
}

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

bool MetafileImage(Bitmap* image, Sample* sample) {
  return MetafileDocument(
      [&](HDC dc) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = image->width();
        // The stand-in's bottom-up bitmap lies in memory as a bottom-up DIB.
        info.bmiHeader.biHeight = image->top_down() ? -image->height() : image->height();
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        return StretchDIBits(dc, 100, 100, image->width(), image->height(), 0, 0, image->width(),
                             image->height(), image->surface()->pvBits, &info, DIB_RGB_COLORS,
                             SRCCOPY) != 0;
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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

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
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      sizes = {200, 50, 240, 300, 1};
    } else if (arg == "--fonts" && i + 1 < argc) {
      fonts = argv[++i];
    } else {
      std::fprintf(stderr, "usage: emf_compare_bench [--quick] [--fonts DIR]\n");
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

  std::mt19937 rng(1);
  const double pixels = double(sizes.width) * sizes.height;
  std::unique_ptr<Bitmap> photo = MakeImage(ImageKind::kPhoto, sizes.width, sizes.height, rng);
  std::unique_ptr<Bitmap> flat = MakeImage(ImageKind::kFlat, sizes.width, sizes.height, rng);
  std::unique_ptr<Bitmap> textlike = MakeImage(ImageKind::kTextLike, sizes.width, sizes.height, rng);

  const std::string image = std::to_string(sizes.width) + "x" + std::to_string(sizes.height);
  const Row rows[] = {
      {"polygons (4 points)", "rec", double(sizes.polygons),
       [&](Sample* s) { return DriverPolygons(sizes.polygons, s); },
       [&](Sample* s) { return MetafilePolygons(sizes.polygons, s); }},
      {"glyph runs (3-15 chars)", "rec", double(sizes.runs),
       [&](Sample* s) { return DriverText(font.get(), sizes.runs, s); },
       [&](Sample* s) { return MetafileText(sizes.runs, s); }},
      {"image " + image + " photo", "px", pixels,
       [&](Sample* s) { return DriverImage(photo.get(), s); },
       [&](Sample* s) { return MetafileImage(photo.get(), s); }},
      {"image " + image + " flat", "px", pixels,
       [&](Sample* s) { return DriverImage(flat.get(), s); },
       [&](Sample* s) { return MetafileImage(flat.get(), s); }},
      {"image " + image + " text-like", "px", pixels,
       [&](Sample* s) { return DriverImage(textlike.get(), s); },
       [&](Sample* s) { return MetafileImage(textlike.get(), s); }},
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
    if (!Measure(row, sizes.rounds)) return 1;
  }
  return 0;
}
