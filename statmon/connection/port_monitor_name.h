// The registry name of the family's TCP/IP port monitor.
//
// The port monitors' registry keys are named in the installation's language,
// so the name is read from COMRES03.DLL in the system directory each time it
// is needed, with the English name as the fallback.
#pragma once

#include <string>

namespace connection {

inline constexpr char kDefaultPortMonitorName[] = "tintora 7110DN TCP/IP Port";

// The name from COMRES03.DLL in the system directory, in the ANSI code page.
std::string PortMonitorName();

// The same, reading COMRES03.DLL from `directory`.
std::string PortMonitorNameIn(const std::string& directory);

}  // namespace connection
