/*
 * Reads the halftone choice and the resolution from a raw ANSI devmode buffer and writes the
 * halftone members and black settings into its private part. Both entry points first run
 * HalftoneView::Check, which tests the size fields against the buffer length, and then build a
 * view whose private pointer sits dmSize bytes past the start. SelectHalftone picks new members
 * from the dither pattern before writing the tables, while WriteThresholdTables keeps the members
 * already stored. Every read and write goes byte by byte in little-endian order, so the buffer
 * needs no alignment.
 */
#include "halftone_devmode.h"

#include "devmode_layout.h"

namespace halftone {

namespace {

namespace layout = devmode_layout;

uint32_t Load16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }

int32_t Load32(const uint8_t* p) {
  return static_cast<int32_t>(Load16(p) | Load16(p + 2) << 16);
}

void Store32(uint8_t* p, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// The public and private members the halftone code uses, in a devmode that
// has been checked to hold all of them.
class HalftoneView {
 public:
  // Nothing when the devmode is too short for any of the members.
  static bool Check(const uint8_t* devmode, size_t size) {
    // Reads dmSize and dmDriverExtra only once the buffer is known to reach past dmDriverExtra.
    // The public part must then reach through dmYResolution, the private part must hold the four
    // bytes of mdmDitherPattern, and both parts together must fit inside size.
    if (devmode == nullptr || size < layout::kAnsiDriverExtra + 2) return false;
    const size_t public_size = Load16(devmode + layout::kAnsiSize);
    const size_t private_size = Load16(devmode + layout::kAnsiDriverExtra);
    return public_size >= layout::kAnsiYResolution + 2 && public_size + private_size <= size &&
           private_size >= layout::kMdmDitherPattern + 4;
  }

  // The private part starts right after the public part, so its base is the start of the buffer
  // plus dmSize.
  explicit HalftoneView(uint8_t* devmode)
      : devmode_(devmode), private_(devmode + Load16(devmode + layout::kAnsiSize)) {}

  int16_t PrintQuality() const {
    return static_cast<int16_t>(Load16(devmode_ + layout::kAnsiPrintQuality));
  }
  int16_t YResolution() const {
    return static_cast<int16_t>(Load16(devmode_ + layout::kAnsiYResolution));
  }
  int32_t DitherPattern() const { return Load32(private_ + layout::kMdmDitherPattern); }

  Members Halftone() const {
    return {Load32(private_ + layout::kPrivDither), Load32(private_ + layout::kPrivGrayBits),
            Load32(private_ + layout::kPrivCellSize)};
  }
  void SetHalftone(const Members& members) {
    Store32(private_ + layout::kPrivDither, members.dither);
    Store32(private_ + layout::kPrivGrayBits, members.gray_bits);
    Store32(private_ + layout::kPrivCellSize, members.cell_size);
  }
  // Writes only the values that were found, so a missing GCR or BlackGeneration keeps its earlier
  // value.
  void SetBlack(const BlackSettings& black) {
    if (black.gcr) Store32(private_ + layout::kPrivGCR, *black.gcr);
    if (black.black_generation) {
      Store32(private_ + layout::kPrivBlackGeneration, *black.black_generation);
    }
  }

 private:
  uint8_t* devmode_;
  uint8_t* private_;
};

void WriteTables(HalftoneView& view, Environment& environment) {
  view.SetBlack(halftone::WriteThresholdTables(view.Halftone(), view.PrintQuality(),
                                               view.YResolution(), environment.core,
                                               environment.resources, environment.tables));
}

}  // namespace

bool SelectHalftone(uint8_t* devmode, size_t size, Environment& environment) {
  if (!HalftoneView::Check(devmode, size)) return false;
  HalftoneView view(devmode);
  // If no usable entry is found, the stored members stay as they are and the tables below are
  // written from them.
  if (auto members = SelectMembers(view.DitherPattern(), environment.core, environment.resources)) {
    view.SetHalftone(*members);
  }
  WriteTables(view, environment);
  return true;
}

bool WriteThresholdTables(uint8_t* devmode, size_t size, Environment& environment) {
  if (!HalftoneView::Check(devmode, size)) return false;
  HalftoneView view(devmode);
  WriteTables(view, environment);
  return true;
}

}  // namespace halftone
