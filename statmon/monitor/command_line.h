// The monitor's command line: "/p NAME", "/t TARGET", "/m 1|2" and
// "SYSTRAY", as the monitor center writes it.
//
// Words are separated by blanks; a word may be enclosed in double quotes to
// hold blanks. The options are compared exactly (lower case), SYSTRAY in any
// case; every other word is ignored. A bad command line ends the program
// silently, so the parser only says whether to run and with what.
//
// The printer name and the target fill 64-byte fields of the monitor's
// state: a value that does not fit is a bad command line, never cut short
// (a cut name could name another printer). Portable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace monitor {

enum class Mode { kPrinter = 0, kPort = 1, kAddress = 2 };

// Room of the name fields, terminator included.
inline constexpr size_t kNameField = 64;

struct CommandLine {
  bool valid = false;   // false: end at once with exit code 0
  bool named = false;   // /p and /t given: watch that printer, else choose one
  std::string printer;  // /p
  std::string target;   // /t: port name (port mode) or host (address mode)
  Mode mode = Mode::kPrinter;
  bool systray = false;  // start hidden in the tray
};

// `text` is the command line without the program's name (WinMain's lpCmdLine).
CommandLine ParseCommandLine(std::string_view text);

}  // namespace monitor
