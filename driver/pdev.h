// The physical device: everything the driver keeps for one enabled device.
#pragma once

#include <cstdint>

#include "ddi.h"
#include "font_cache.h"
#include "journal_writer.h"

namespace driver {

inline constexpr uint32_t kPdevSignature = 0x43444344;  // "DCDC"

// What the journal's clip is, so that it is written again only when the
// engine's clip changes. A zero-filled cache is empty: nothing is valid and
// no clip operation is in force.
struct ClipCache {
  bool active;  // a clip operation of ours awaits its IMFR_ENDCLIP
  // The clip object last seen.
  bool object_valid;
  ULONG uniq;
  BYTE d_complexity;
  BYTE f_complexity;
  // The rectangle of the last rectangular clip recorded.
  bool rect_valid;
  RECTL rect;
  // The path of the last complex clip recorded: bounds in 28.4 and points.
  bool path_valid;
  RECTFX path_bounds;
  uint32_t path_points;
};

// Point batches for wide lines, hatches and styled lines. They live in the
// PDEV rather than on the small kernel stack.
inline constexpr uint32_t kLineBatchPoints = 128;
inline constexpr uint32_t kSegmentBatchPoints = 256;
// The bitmap band header and the largest palette (256 colours).
inline constexpr uint32_t kBandExtraMax = 108 + 256 * 4;

struct DrawingWork {
  journal::Point line_batches[2][kLineBatchPoints];
  journal::Point segments[kSegmentBatchPoints];
  uint8_t band_extra[kBandExtraMax];
};

struct Pdev {
  uint32_t signature;
  uint32_t trace_flags;
  wchar_t* logical_address;
  HANDLE printer;
  uint32_t job_id;
  HDEV engine_device;
  HSURF surface;
  HPALETTE palette;

  journal::JournalWriter writer;
  bool document_started;
  bool page_open;
  Pdev* current_page;  // the PDEV drawing calls record on while a page is open

  journal::Scratch scratch;
  FontCache fonts;
  ClipCache clip;
  DrawingWork work;

  uint8_t* devmode;  // public part and private part, dmDriverExtra = private length
  uint32_t devmode_size;

  uint32_t copies;
  uint32_t dpi_x;
  uint32_t dpi_y;
  uint32_t width;
  uint32_t height;
  uint32_t glyph_threshold;
  uint32_t process_id;
  uint32_t driver_flags;  // fsCdBitFlags
  uint32_t text_color_mode;
  bool legacy_os;
};

// The PDEV behind a handle the engine passes back, or null when it does not
// carry the signature.
Pdev* FromHandle(DHPDEV handle);
Pdev* FromSurface(SURFOBJ* surface);

// The PDEV a drawing call on `surface` records on: the one whose page is
// open. Null without a valid PDEV or an open page: nothing may reach the
// journal between pages.
Pdev* DrawingPdev(SURFOBJ* surface);

// The growable scratch buffer: at least `length` bytes, or 0.
uint32_t GetScratch(Pdev* pdev, uint32_t length);

}  // namespace driver
