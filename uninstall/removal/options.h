// The uninstaller's command line: the word "RestartSpooler", or options that
// begin with '/' or '-', each with an optional ':' and comma-separated values
// that may be in double quotes:
//
//   RMVDRV03.EXE /PRN:"tintora 7110DN","tintora 5110DN" /NOPICK
//   RMVDRV03.EXE -MFG:TARVIN
//   RMVDRV03.EXE /UNVEIL /NOPICK
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "removal_plan.h"

namespace uninstall {

struct Options {
  bool restart_spooler = false;
  bool has_prn = false;
  std::vector<std::string> prn;  // driver names
  bool has_mfg = false;
  std::vector<std::string> mfg;  // driver name prefixes
  bool unveil = false;
  bool nopick = false;

  // A filter option decides which printers are offered and selected.
  bool Filtered() const { return has_prn || has_mfg || unveil; }
  // The pick list is skipped only when a filter chose the printers.
  bool SkipsPickList() const { return nopick && Filtered(); }
};

// Parses the command line without the program name.
Options ParseOptions(std::string_view command_line);

// Marks printers selected or excluded by the filter options, and printers of
// another product that only alias a printer (no "MorexDriver03" value but a
// "VeilPrinter" one).
void ApplyOptions(const Options& options, std::vector<Printer>* printers);

}  // namespace uninstall
