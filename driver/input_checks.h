// What reaches the graphics driver from outside, checked before it is used:
// the devmode an application's device context carries, with the
// device-module information block behind it, and the buffers of escapes.
//
// The devmode the driver is handed (offsets in devmode_layout.h):
//
//   +0            public part, dmSize bytes; dmSize (16-bit at 68) and
//                 dmDriverExtra (16-bit at 70) say how long the rest is
//   +dmSize       private part; its own length is the 32-bit word at
//                 kPrivLength (0x174 in the x64 layout, 0x178 in the i386
//                 layout), and must cover that word itself
//   +dmSize+priv  device-module information block: the rest of
//                 dmDriverExtra, at least kInfoReadSize bytes (everything
//                 the driver reads), version word in 0x400..0x798
//
// Every length here is the caller's claim, so each one is checked against
// the bytes that are there before anything behind it is read, in an order
// where no sum or difference can wrap.
//
// Escapes: QUERYESCSUPPORT (8) and GETTECHNOLOGY (20) are answered without
// a device; SETCOPYCOUNT (17) and PASSTHROUGH (19) need the PDEV's copy
// count; everything else is not handled (0xFFFFFFFF). An input value is a
// 32-bit word when four bytes are there, else the 16-bit form older
// applications pass; less than two bytes is no input at all.
//
// Plain portable C++: no windows.h, no exceptions, no allocation, no C
// runtime. The kernel-mode image compiles this very source; the host tree
// tests it with a table of hostile cases and fuzzes it.
#pragma once

#include <cstdint>

#include "devmode_layout.h"

namespace driver {

// Where the parts of a checked devmode lie, as offsets from its start.
struct DevmodeParts {
  uint32_t public_size;  // dmSize
  uint32_t priv_size;    // the private part's own length word
  uint32_t info_offset;  // dmSize + priv_size
  uint32_t info_size;    // dmDriverExtra - priv_size, at least kInfoReadSize
};

// The number of bytes the engine hands over behind a devmode header:
// dmSize + dmDriverExtra. `header` holds at least kDriverExtra + 2 bytes.
uint32_t ClaimedDevmodeSize(const uint8_t* header);

// Checks the devmode in the `size` bytes at `devmode` and locates its parts.
// False when a length points outside the bytes that are there, when there is
// no information block or it is too short to read, or when its version is
// out of range. `priv_length_offset` says where the private part keeps its
// length word (this build's layout unless a test asks for the other).
bool LocateDevmodeParts(const uint8_t* devmode, uint32_t size, DevmodeParts* parts,
                        uint32_t priv_length_offset = devmode_layout::kPrivLength);

// What the driver takes from the private part's driver flags word and the
// information block.
struct DeviceSettings {
  uint32_t driver_flags;     // fsCdBitFlags
  uint32_t bits_per_pixel;
  uint32_t colors;
  uint32_t text_color_mode;  // bit 0 caps C set, bit 1 caps A >= 8, bit 2 white text threshold
  uint32_t trace_flags;
  bool legacy_os;            // Windows 5.0 or older
  uint32_t glyph_threshold;  // pixels
  uint32_t page_width_mm, page_height_mm;
  uint32_t width, height;    // printable area in pixels: the surface
  uint32_t phys_width, phys_height;
  uint32_t phys_offset_x, phys_offset_y;
  uint32_t dpi_x, dpi_y;
  uint32_t aspect_x, aspect_y, aspect_xy;
  uint32_t process_id;
  uint32_t option_flags;
};

// `parts` came from LocateDevmodeParts over the same bytes.
DeviceSettings ReadDeviceSettings(const uint8_t* devmode, const DevmodeParts& parts);

// Escape numbers the driver answers.
inline constexpr uint32_t kEscapeQuerySupport = 8;    // QUERYESCSUPPORT
inline constexpr uint32_t kEscapeSetCopyCount = 17;   // SETCOPYCOUNT
inline constexpr uint32_t kEscapePassthrough = 19;    // PASSTHROUGH
inline constexpr uint32_t kEscapeGetTechnology = 20;  // GETTECHNOLOGY
inline constexpr uint32_t kEscapeNotHandled = 0xFFFFFFFF;
inline constexpr uint32_t kMaxCopies = 999;

// Whether an escape needs the PDEV behind the surface: the caller looks it
// up only then, so that the queries never touch the surface.
bool EscapeNeedsDevice(uint32_t escape);

// Answers an escape. `input` and `output` may be null; their sizes are the
// caller's claims of what is there. `copies` is the PDEV's copy count, null
// without a PDEV (escapes that need one are then not handled).
uint32_t AnswerEscape(uint32_t escape, const uint8_t* input, uint32_t input_size, uint8_t* output,
                      uint32_t output_size, uint32_t* copies);

}  // namespace driver
