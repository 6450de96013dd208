// Recording the same drawings twice, in one process: through the graphics
// driver under the engine stand-in, and through Wine's enhanced-metafile
// recording (CreateEnhMetaFileW(NULL), the drawings, CloseEnhMetaFile and
// GetEnhMetaFileBits), which serves as the yardstick. Each call records one
// whole document and reports its time and size.
#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "ddi.h"
#include "devmode_builder.h"
#include "engine.h"
#include "objects.h"
#include "race.h"

namespace bench {

constexpr MIX kCopyPen = 0x0D0D;
constexpr ULONG kColors[] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000,
                             0x808080, 0x336699, 0xCC9933, 0x99CC33};

// One measured document: how long it took and how many bytes it made.
struct Sample {
  double seconds = 0;
  size_t bytes = 0;
};

// The corners of the i-th small polygon: a skewed quadrilateral of about
// 20 pixels, placed on a grid over a page.
inline void Quad(int i, POINT out[4]) {
  const LONG x = 100 + (i % 200) * 24;
  const LONG y = 100 + (i / 200 % 250) * 24;
  out[0] = {x, y};
  out[1] = {x + 20, y + 3};
  out[2] = {x + 18, y + 21};
  out[3] = {x - 2, y + 17};
}

// ---- The driver through the engine stand-in ----

// Where the driver's documents are spooled: one buffer reused from round
// to round, as a spool file reuses the pages it has in the cache, so that
// every round does not measure fresh memory being mapped in.
struct Spool {
  std::vector<uint8_t> bytes;
  bool reuse = true;  // false: every document grows fresh memory, as a first one does
};

// Runs `draw` between the start and the end of a one-page document.
inline bool DriverDocument(
    const std::function<bool(gdiengine::Engine&, gdiengine::Engine::Device*)>& draw,
    Spool* spool, Sample* sample) {
  using gdiengine::Engine;
  const Clock::time_point start = Clock::now();
  Engine engine;
  if (spool->reuse) engine.UseOutputStorage(std::move(spool->bytes));
  if (!engine.Bind(&DrvEnableDriver)) return false;
  Engine::Device* device = engine.EnableDevice(gdiengine::BuildDevmode({}), L"LPT1:");
  if (device == nullptr) return false;
  const bool ok = engine.StartDoc(device, L"Compare", 1) && engine.StartPage(device) &&
                  draw(engine, device) && engine.SendPage(device) && engine.EndDoc(device, 0);
  Touch(engine.output().data());
  engine.DisableDevice(device);
  sample->seconds = Seconds(start);
  sample->bytes = engine.output().size();
  const bool clean = engine.live_blocks() == 0;
  if (spool->reuse) spool->bytes = engine.TakeOutput();
  return ok && clean;
}

// The i-th small polygon as the engine hands it to the driver: `path` is
// emptied and refilled, as the engine refills its path object per call.
inline void QuadPath(int i, gdiengine::PathObject* path) {
  POINT q[4];
  Quad(i, q);
  POINTFIX points[4];
  for (int k = 0; k < 4; ++k) points[k] = POINTFIX{q[k].x * 16, q[k].y * 16};
  path->Clear();
  path->AddPolygon(points, 4);
}

// The solid brushes of kColors, made once as the metafile side makes its
// brushes once and selects them.
struct SolidBrushes {
  std::unique_ptr<gdiengine::BrushObject> brush[8];
  SolidBrushes() {
    for (int i = 0; i < 8; ++i) brush[i] = gdiengine::BrushObject::Solid(kColors[i]);
  }
};

// `count` small filled 4-point paths, in the eight colours by turn.
inline bool DriverPolygons(int count, Spool* spool, Sample* sample) {
  SolidBrushes brushes;
  gdiengine::PathObject path;
  return DriverDocument(
      [&](gdiengine::Engine& engine, gdiengine::Engine::Device* device) {
        for (int i = 0; i < count; ++i) {
          QuadPath(i, &path);
          if (!engine.FillPath(device, path, nullptr, brushes.brush[i % 8].get(), kCopyPen,
                               FP_ALTERNATEMODE)) {
            return false;
          }
        }
        return true;
      },
      spool, sample);
}

// ---- Wine's metafile recording ----

// Runs `draw` on a fresh metafile DC, closes it and takes its bits.
inline bool MetafileDocument(const std::function<bool(HDC)>& draw, Sample* sample) {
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
  sample->seconds = Seconds(start);
  sample->bytes = size;
  return ok && size > 0;
}

inline bool MetafilePolygons(int count, Sample* sample) {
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

// The image at its size through StretchDIBits. 8-bit images carry their
// palette (device RGB, red in the low byte); 16-bit ones are 5-6-5.
inline bool MetafileImage(gdiengine::Bitmap* image, Sample* sample) {
  return MetafileDocument(
      [&](HDC dc) {
        struct {
          BITMAPINFOHEADER header;
          RGBQUAD colors[256];
        } info = {};
        info.header.biSize = sizeof(info.header);
        info.header.biWidth = image->width();
        // The stand-in's bottom-up bitmap lies in memory as a bottom-up DIB.
        info.header.biHeight = image->top_down() ? -image->height() : image->height();
        info.header.biPlanes = 1;
        info.header.biBitCount = WORD(image->bits_per_pixel());
        info.header.biCompression = BI_RGB;
        if (image->bits_per_pixel() == 8) {
          const size_t n = std::min<size_t>(image->palette.size(), 256);
          for (size_t i = 0; i < n; ++i) {
            const ULONG c = image->palette[i];
            info.colors[i] = {BYTE((c >> 16) & 0xFF), BYTE((c >> 8) & 0xFF), BYTE(c & 0xFF), 0};
          }
          info.header.biClrUsed = DWORD(n);
        } else if (image->bits_per_pixel() == 16) {
          info.header.biCompression = BI_BITFIELDS;
          DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
          std::memcpy(info.colors, masks, sizeof masks);
        }
        return StretchDIBits(dc, 100, 100, image->width(), image->height(), 0, 0, image->width(),
                             image->height(), image->surface()->pvBits,
                             reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY) != 0;
      },
      sample);
}

}  // namespace bench
