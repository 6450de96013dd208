// The physical device: everything the driver keeps for one enabled device.
#pragma once

#include <cstdint>

#include "ddi.h"
#include "journal_writer.h"

namespace driver {

inline constexpr uint32_t kPdevSignature = 0x43444344;  // "DCDC"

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

// The growable scratch buffer: at least `length` bytes, or 0.
uint32_t GetScratch(Pdev* pdev, uint32_t length);

}  // namespace driver
