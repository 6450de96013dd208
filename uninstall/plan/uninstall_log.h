// The uninstall log, "Rmlog_03.unm": the installer's record of what it
// installed, in an INI dialect of its own, read into components.
//
//   [UnPrinterDrivers]            starter sections: one component per entry,
//   "tintora 7110DN",011,1        name, section prefix, number
//   [011.Files]                   component sections: PREFIX.KIND
//   JSPGDI_U.DLL
//
// Lines end at any run of CR and LF. A line starting with '[' opens a section
// named up to the next ']'; lines starting with a blank or ';' and lines
// before the first section are ignored; elsewhere text from the first ';' on
// is dropped and the rest splits at the first '=' into key and value, both
// trimmed of blanks. Section names compare without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "item_list.h"

namespace uninstall {

inline constexpr char kLogFileName[] = "Rmlog_03.unm";

// The kinds of items a component lists, in record order.
enum ItemKind {
  kDeleteIni,
  kDeleteLoadRun,
  kUnSelfRegister,
  kPrintProcessors,
  kMonitors,
  kServices,
  kHooks,
  kFiles,
  kDrivers,
  kShortcuts,
  kDirectories,
  kRegistryKeys,
  kItemKindCount,
};

// The section suffix a kind is read from, or null for kinds no section holds.
const char* SectionSuffix(ItemKind kind);

struct Component {
  std::string name;
  std::string prefix;
  long number = 0;
  bool manufacturer = false;
  bool catch_all = false;
  bool ignore = false;
  std::string source;  // the uninstall log it came from
  ItemList lists[kItemKindCount];

  ItemList& list(ItemKind kind) { return lists[kind]; }
  const ItemList& list(ItemKind kind) const { return lists[kind]; }
  void Merge(const Component& other);
  void Subtract(const Component& other);
};

// One parsed log: sections in file order, each with its entries read back
// as the uninstaller reads them.
struct LogEntry {
  std::string key;
  std::string value;
};
struct LogSection {
  std::string name;
  std::vector<LogEntry> entries;
};
std::vector<LogSection> ParseLog(std::string_view text);

// Reads the components of one log's text into `components`. Returns false,
// with `error` set to "no starter sections", when the log defines none.
bool ReadComponentsFromText(std::string_view text, const std::string& source,
                            std::vector<Component>* components, std::string* error);

// The same from a file; "failed to open file" when it cannot be read.
bool ReadComponents(const std::string& path, std::vector<Component>* components,
                    std::string* error);

// After every log is read: sorts the components by name and keeps the first
// of each name.
void SortComponents(std::vector<Component>* components);

}  // namespace uninstall
