// Recording speed of the graphics driver, driven by the engine stand-in in
// the same process: the sample document (pages per second, engine work such
// as glyph rasterizing included), and a page holding one large image at its
// own size for several source formats (MB/s of source pixels, MB = 10^6
// bytes), beside memcpy of the same pixels in the same run and as a
// fraction of it. Each run is a whole document: enable, start, blit, send,
// end, disable; the captured spool output is part of the cost.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "ddi.h"
#include "devmode_builder.h"
#include "engine.h"
#include "objects.h"
#include "script.h"

namespace {

using Clock = std::chrono::steady_clock;
using gdiengine::Bitmap;
using gdiengine::Engine;
using gdiengine::XlateObject;

constexpr double kSecondsPerMeasure = 1.0;
constexpr LONG kWidth = 2400;  // 4 x 5 inches at 600 dpi
constexpr LONG kHeight = 3000;

template <typename Work>
double SecondsPerRun(Work&& work) {
  if (!work()) return -1;  // warm the caches, and fail early
  int runs = 0;
  const Clock::time_point start = Clock::now();
  double elapsed = 0;
  do {
    if (!work()) return -1;
    ++runs;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < kSecondsPerMeasure || runs < 3);
  return elapsed / runs;
}

void Touch(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

std::string ReadScript(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The source images: a photograph-like 24- or 32-bit picture (gradients and
// noise, which packs poorly), a flat one (which packs well), and indexed and
// 16-bit pictures the driver must translate.
std::unique_ptr<Bitmap> Image(const char* kind, std::mt19937& rng) {
  const std::string k = kind;
  const ULONG format = k == "8-bit" ? BMF_8BPP : k == "16-bit" ? BMF_16BPP
                       : k == "32-bit" ? BMF_32BPP : BMF_24BPP;
  auto image = std::make_unique<Bitmap>(format, kWidth, kHeight, false);
  for (int i = 0; i < 256; ++i) image->palette.push_back(ULONG(i * 0x010101));
  for (LONG y = 0; y < kHeight; ++y) {
    for (LONG x = 0; x < kWidth; ++x) {
      uint32_t v;
      if (k == "flat") {
        v = (y / 500) * 0x203040;
      } else {
        const uint32_t r = (x * 255 / kWidth + rng() % 9) & 0xFF;
        const uint32_t g = (y * 255 / kHeight + rng() % 9) & 0xFF;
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

bool RecordImage(Bitmap* image) {
  Engine engine;
  if (!engine.Bind(&DrvEnableDriver)) return false;
  Engine::Device* device = engine.EnableDevice(gdiengine::BuildDevmode({}), L"LPT1:");
  if (device == nullptr) return false;
  const uint32_t bpp = image->bits_per_pixel();
  XlateObject translation =
      bpp == 8    ? XlateObject::Table(image->palette)
      : bpp == 16 ? XlateObject::Function(XlateObject::Kind::kBitfields565)
                  : XlateObject::Function(XlateObject::Kind::kSwap);
  const bool ok = engine.StartDoc(device, L"Image", 1) && engine.StartPage(device) &&
                  engine.BitBlt(device, image, nullptr, &translation, {100, 100, 100 + kWidth,
                                100 + kHeight}, {0, 0}, nullptr, 0xCCCC) &&
                  engine.SendPage(device) && engine.EndDoc(device, 0);
  Touch(engine.output().data());
  engine.DisableDevice(device);
  return ok && engine.live_blocks() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* scripts = argc > 1 ? argv[1] : DDIPLAY_SCRIPTS;
  const char* fonts = argc > 2 ? argv[2] : DDIPLAY_FONTS;
  const std::string script = ReadScript((std::string(scripts) + "/sample-document.ddi").c_str());
  size_t journal_bytes = 0;
  const double document = SecondsPerRun([&] {
    Engine engine;
    if (!engine.Bind(&DrvEnableDriver)) return false;
    ddiplay::ScriptRunner runner(&engine);
    runner.set_font_directory(fonts);
    const bool ok = runner.Run(script).ok;
    journal_bytes = engine.output().size();
    return ok;
  });
  if (document < 0) {
    std::fprintf(stderr, "the sample document did not record\n");
    return 1;
  }
  std::printf("sample document: 4 pages, %.2f MB of journal: %.1f documents/s, %.1f pages/s\n",
              journal_bytes / 1e6, 1 / document, 4 / document);

  std::mt19937 rng(1);
  std::printf("\none %ld x %ld image at its size on a page\n", long(kWidth), long(kHeight));
  std::printf("%-7s %12s %13s %11s %10s\n", "source", "source MB", "record MB/s", "memcpy MB/s",
              "vs memcpy");
  for (const char* kind : {"24-bit", "flat", "32-bit", "16-bit", "8-bit"}) {
    std::unique_ptr<Bitmap> image = Image(kind, rng);
    const size_t bytes = size_t(image->stride()) * kHeight;
    std::vector<uint8_t> copy(bytes);
    const double recording = SecondsPerRun([&] { return RecordImage(image.get()); });
    const double copying = SecondsPerRun([&] {
      std::memcpy(copy.data(), image->surface()->pvBits, bytes);
      Touch(copy.data());
      return true;
    });
    if (recording < 0) {
      std::fprintf(stderr, "the %s image did not record\n", kind);
      return 1;
    }
    const double mb = bytes / 1e6;
    std::printf("%-7s %12.1f %13.0f %11.0f %10.3f\n", kind, mb, mb / recording, mb / copying,
                copying / recording);
  }
  return 0;
}
