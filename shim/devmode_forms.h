// The two forms of a devmode and the conversion between them.
//
// The spooler and applications hand the printer interface DLL wide
// devmodes (DEVMODEW); the device-module cores work on ANSI ones
// (DEVMODEA). Both begin with a public part of dmSize bytes followed by
// dmDriverExtra bytes of private part (and, on the way to the graphics
// driver, the information block behind it). The forms differ only in the
// two names, which are 32 UTF-16 units wide and 32 bytes narrow:
//
//   wide offset  ANSI offset  field
//     0            0          dmDeviceName  (64 bytes wide, 32 ANSI)
//    64           32          dmSpecVersion ... dmCollate, identical bytes
//   102           70          dmFormName    (64 bytes wide, 32 ANSI)
//   166          102          dmLogPixels ... end of the public part, identical
//   dmSize       dmSize       private part, identical
//
// A devmode older than the form name (wide dmSize <= 102, ANSI <= 70) has
// only the device name to convert. dmSize and dmDriverExtra are the 16-bit
// words at wide 68/70, ANSI 36/38; the smallest public part holds them and
// dmFields (wide 72 bytes plus dmFields, ANSI 40 plus dmFields is what the
// cores read; 72 and 40 are the least this code accepts). A dmSize that ends
// inside the form name belongs to no devmode version and is refused.
//
// Devmodes come from applications, so dmSize and dmDriverExtra are checked
// against each other and against the caller's buffer where its size is
// known before a single byte is converted or copied.
//
// Portable C++ with no windows.h: the Windows code supplies the code-page
// conversion of names through TextCodec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace shim {

enum class DevmodeForm { kAnsi, kWide };

// Bytes of the two names in each form and where they lie.
inline constexpr uint32_t kNameUnits = 32;
inline constexpr uint32_t kWideFormName = 102;
inline constexpr uint32_t kWideAfterFormName = 166;
inline constexpr uint32_t kAnsiFormName = 70;
inline constexpr uint32_t kAnsiAfterFormName = 102;
inline constexpr uint32_t kWideMinSize = 72;
inline constexpr uint32_t kAnsiMinSize = 40;
// What the wide form of a current devmode adds to the ANSI form.
inline constexpr uint32_t kWideGrowth = 64;

// A buffer whose size the caller does not know.
inline constexpr size_t kUnknownSize = SIZE_MAX;

// The sizes a devmode states about itself, once checked.
struct DevmodeSizes {
  uint32_t public_size = 0;   // dmSize
  uint32_t driver_extra = 0;  // dmDriverExtra
  uint32_t total() const { return public_size + driver_extra; }
};

// Reads dmSize and dmDriverExtra of a devmode of `form` that lies in
// `available` bytes (kUnknownSize when the caller cannot say). Nothing when
// the pointer is null, the buffer cannot hold the two words, dmSize is
// below the least public part or ends inside the form name, or the devmode
// is longer than the buffer.
std::optional<DevmodeSizes> CheckDevmode(const uint8_t* devmode, size_t available,
                                         DevmodeForm form);

// The public size of the same devmode in the other form.
uint32_t ConvertedPublicSize(uint32_t public_size, DevmodeForm from);

// Converts names between the ANSI code page and UTF-16.
class TextCodec {
 public:
  virtual ~TextCodec() = default;
  // Converts `length` ANSI bytes into at most `capacity` UTF-16 units and
  // returns the number written.
  virtual size_t Widen(const char* text, size_t length, char16_t* out, size_t capacity) const = 0;
  // Converts `length` UTF-16 units into at most `capacity` bytes, never
  // splitting a character, and returns the number written.
  virtual size_t Narrow(const char16_t* text, size_t length, char* out,
                        size_t capacity) const = 0;
};

// Converts a checked devmode of `from` into the other form at `out`, which
// holds `out_size` bytes. Each name is taken up to its first zero (at most
// 32 units) and the field behind it is zero-padded. Returns the bytes
// written (the converted public part and the whole private part), or 0 when
// they do not fit.
size_t ConvertDevmode(const uint8_t* in, const DevmodeSizes& sizes, DevmodeForm from,
                      uint8_t* out, size_t out_size, const TextCodec& codec);

// Copies what a devmode holds over a devmode of the driver's own sizes in
// the same form: the common part of the public parts and the common part of
// the private parts. The target keeps its dmSize and dmDriverExtra, so a
// shorter input never leaves the target claiming bytes it does not have
// and a longer one is cut to the driver's sizes.
void CopyOverDefaults(const uint8_t* in, const DevmodeSizes& in_sizes, uint8_t* target,
                      const DevmodeSizes& target_sizes, DevmodeForm form);

}  // namespace shim
