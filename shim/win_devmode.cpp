/*
 * Converts devmodes between wide and ANSI forms: each function first checks the input's sizes with
 * CheckDevmode for its form, then converts with ConvertDevmode and AnsiCodec, so bad sizes fail
 * before any byte is copied.
 */
#include "win_devmode.h"

#include <algorithm>

#include "shim_module.h"

namespace shim {

std::vector<uint8_t> AnsiCopy(const DEVMODEW* wide, size_t min_size, size_t available) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(wide);
  const std::optional<DevmodeSizes> sizes = CheckDevmode(bytes, available, DevmodeForm::kWide);
  if (!sizes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  // The public part changes size between forms while the driver's extra bytes are carried over
  // unchanged.
  const size_t size = ConvertedPublicSize(sizes->public_size, DevmodeForm::kWide) + sizes->driver_extra;
  // The vector starts zero-filled and grows to `min_size` when the caller asks for more.
  std::vector<uint8_t> ansi(std::max(size, min_size));
  // A result of 0 from ConvertDevmode marks a failed conversion.
  if (ConvertDevmode(bytes, *sizes, DevmodeForm::kWide, ansi.data(), ansi.size(), AnsiCodec()) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  return ansi;
}

size_t WideSizeOf(const void* ansi, size_t available) {
  const std::optional<DevmodeSizes> sizes =
      CheckDevmode(static_cast<const uint8_t*>(ansi), available, DevmodeForm::kAnsi);
  if (!sizes) return 0;
  // The same sum as in AnsiCopy, taken from the ANSI side.
  return size_t(ConvertedPublicSize(sizes->public_size, DevmodeForm::kAnsi)) + sizes->driver_extra;
}

bool WidenInto(const void* ansi, size_t available, DEVMODEW* out, size_t out_size) {
  const auto* bytes = static_cast<const uint8_t*>(ansi);
  const std::optional<DevmodeSizes> sizes = CheckDevmode(bytes, available, DevmodeForm::kAnsi);
  if (!sizes || out == nullptr) return false;
  return ConvertDevmode(bytes, *sizes, DevmodeForm::kAnsi, reinterpret_cast<uint8_t*>(out),
                        out_size, AnsiCodec()) != 0;
}

}  // namespace shim
