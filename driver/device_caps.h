// What the driver tells the engine about the device, from the settings it
// read out of the devmode (input_checks.h).
#pragma once

#include <cstdint>

#include "ddi.h"
#include "input_checks.h"

namespace driver {

// Copy out at most the NT 4.0 structure sizes and at most `size` bytes.
void FillGdiInfo(const DeviceSettings& settings, ULONG size, ULONG* out);
void FillDevInfo(const DeviceSettings& settings, HPALETTE palette, ULONG size, DEVINFO* out);

}  // namespace driver
