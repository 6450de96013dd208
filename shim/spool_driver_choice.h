// The "SPLUserModePrinterDriver" printer data a queue gets on Windows NT
// 4.0, where the spooler hands the graphics driver's output to the
// user-mode spool driver this value names.
//
// The value follows the base name of the queue's graphics driver file:
//
//   - it begins like the user-mode spool driver's file name (its first
//     four characters, "SPLD"): that file name;
//   - it begins like the spool-side journal DLL's file name (its first
//     three characters, "JSP", as the recording driver JSPGDI_U does) and
//     the queue is not a network printer that forwards journals untouched
//     ("NetIMF"): the journal DLL's file name for a connection (a printer
//     name beginning with two backslashes), else empty;
//   - otherwise empty.
//
// The stored value is rewritten only when it is missing, not a string,
// shorter than the new one or different from it (ignoring case).
//
// Portable C++ with no windows.h.
#pragma once

#include <string>
#include <string_view>

namespace shim {

struct SpoolDriverNames {
  const char* user_mode_driver;  // x64 "SPLDRV03.DLL", i386 "SPLDRV_U.DLL"
  const char* journal_dll;       // x64 "JSPOOL03.DLL", i386 "JSPOOL_U.DLL"
};

inline constexpr SpoolDriverNames kX64SpoolDrivers = {"SPLDRV03.DLL", "JSPOOL03.DLL"};
inline constexpr SpoolDriverNames kI386SpoolDrivers = {"SPLDRV_U.DLL", "JSPOOL_U.DLL"};

struct QueueFacts {
  std::string_view driver_path;   // pDriverPath of the queue's driver
  std::string_view printer_name;  // the name the event was raised for
  bool network_forwarding = false;  // a network printer with "NetIMF" data
};

std::string UserModeDriverValue(const QueueFacts& queue, const SpoolDriverNames& names);

// The stored value as read: whether there is one, whether it is a string,
// and its bytes (a string's terminating zero included when stored).
struct StoredValue {
  bool present = false;
  bool is_string = false;
  std::string_view data;
};

bool NeedsRewrite(const StoredValue& stored, std::string_view wanted);

}  // namespace shim
