// The removal plan: everything the components of the removed drivers and
// manufacturers installed, minus what printers that stay still need.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "uninstall_log.h"

namespace uninstall {

struct Printer {
  std::string name;
  std::string driver;
  std::string server;
  std::string alias_target;  // printer data "VeilPrinter"
  bool package = false;      // printer data "MorexDriver03" present
  bool is_default = false;
  bool selected = false;     // chosen for removal
  bool excluded = false;     // not offered because of the command-line filter
  bool removed = false;
  bool alias = false;        // an aliased printer of another product
};

// The component a printer with this driver belongs to: the driver
// component of that name, else the manufacturer component whose name's first
// word is the driver name's first word; null when there is none.
const Component* ComponentOf(const std::vector<Component>& components, std::string_view driver);

// The merge of every component that is not an ignore component.
Component BasePlan(const std::vector<Component>& components);

struct RemovalPlan {
  Component items;
  bool run_alias_tool = false;  // the plan removes the alias tool's files
};

// Selects the aliases of selected printers (an alias the command line
// excluded included), then computes the plan from the
// base plan, the components and the printers. Every printer that is not
// removed and not selected, including those the command line excluded,
// stays and keeps what its component installed. `log_paths` are the uninstall
// logs that were read: when no printer stays they are removed too.
RemovalPlan BuildRemovalPlan(const Component& base, const std::vector<Component>& components,
                             std::vector<Printer>* printers,
                             const std::vector<std::string>& log_paths);

// The printer to make the default when the default printer was removed:
// the last one in `printers` that stays and, when it aliases a printer, whose
// target stays too. Empty when there is none.
std::string NextDefaultPrinter(const std::vector<Printer>& printers);

// A registry item in the text form of the RegistryKeys lists:
// BASE,"SUB KEY","VALUE",DELTREE
std::string RegistryItem(const std::string& base, const std::string& sub_key,
                         const std::string& value, bool deltree);

}  // namespace uninstall
