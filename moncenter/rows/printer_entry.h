// One row of the center's printer list. Portable, no windows.h.
#pragma once

#include <cstdint>
#include <string>

namespace center {

// "未知" in the ANSI code page of the package's texts (936): the name of a
// network row until its printer has told its model.
inline constexpr char kUnknownName[] = "\xCE\xB4\xD6\xAA";
inline constexpr uint32_t kNoAddress = 0xFFFFFFFFu;

struct PrinterEntry {
  std::string name;          // queue name, or the model of a network row (at most 127)
  std::string address_text;  // port name, or the IPv4 address text (at most 64)
  uint32_t address = kNoAddress;  // a.b.c.d as a<<24|...|d; all ones: none
  std::string status;        // at most 6 characters
  std::string toner;         // "C,M,Y,K"
  bool hidden = false;       // answered but not supported: not shown, not queried
  bool bidi_off = false;
  bool added_by_address = false;
};

}  // namespace center
