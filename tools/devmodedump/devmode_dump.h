// devmodedump's printing: a devmode (ANSI or wide) as text, member by
// member, with the meaning of each code.
//
// The bytes are untrusted: the form is told from the size fields, every
// part is bounded by dmSize, dmDriverExtra, the private length word and the
// bytes at hand, and a member that is not wholly there is reported missing.
// The access code and the job password are never printed, only whether
// they are set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "devmode_view.h"

namespace devmodedump {

// Which form the bytes hold: ANSI when dmSize at offset 36 is sizeof
// (DEVMODEA) and the wide reading does not fit, wide when dmSize at offset
// 68 is sizeof(DEVMODEW) and the ANSI reading does not fit; when neither or
// both hold, the one whose dmSize + dmDriverExtra equals the byte count.
// Nothing (with the reason) when that still does not decide.
std::optional<settings::DevmodeForm> DetectForm(const uint8_t* data, size_t size,
                                                std::string* reason);

struct DumpResult {
  bool ok = false;
  std::string text;   // what was printed
  std::string error;  // why the bytes are refused
};

// Prints the devmode. Refuses bytes too short for their own dmSize and
// dmDriverExtra, and a dmSize smaller than the fields before it.
DumpResult DumpDevmode(const uint8_t* data, size_t size, settings::DevmodeForm form);

}  // namespace devmodedump
