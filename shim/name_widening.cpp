/*
 * Widens fixed-width ANSI name entries into UTF-16 entries of the same character count in the same
 * buffer, working backwards.
 */
#include "name_widening.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "byteorder.h"

namespace shim {

void WidenNamesInPlace(uint8_t* output, size_t count, size_t entry_chars, const TextCodec& codec) {
  if (output == nullptr || entry_chars == 0) return;
  std::vector<char> name(entry_chars);
  std::vector<char16_t> units(entry_chars);
  for (size_t i = count; i-- > 0;) {
    // The entry is copied out first because entry 0's wide form overwrites its own bytes.
    std::memcpy(name.data(), output + i * entry_chars, entry_chars);
    const size_t length = strnlen(name.data(), entry_chars);
    std::fill(units.begin(), units.end(), u'\0');
    // The widened count is capped at the entry width and the rest is zero-filled, so a full-width
    // name gets no terminator.
    const size_t n = std::min(codec.Widen(name.data(), length, units.data(), entry_chars), entry_chars);
    uint8_t* wide = output + i * entry_chars * 2;
    for (size_t u = 0; u < entry_chars; ++u) bytes::Store16(wide + 2 * u, u < n ? units[u] : 0);
  }
}

}  // namespace shim
