#include "removal_plan.h"

namespace uninstall {
namespace {

std::string_view FirstWord(std::string_view text) { return text.substr(0, text.find(' ')); }

std::string_view FileNamePart(std::string_view path) {
  const size_t slash = path.find_last_of("\\/:");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool Active(const Printer& p) { return !p.excluded && !p.removed; }

}  // namespace

const Component* ComponentOf(const std::vector<Component>& components, std::string_view driver) {
  for (const Component& c : components) {
    if (!c.manufacturer && !c.catch_all && !c.ignore && EqualNoCase(c.name, driver)) return &c;
  }
  for (const Component& c : components) {
    if (c.manufacturer && EqualNoCase(FirstWord(c.name), FirstWord(driver))) return &c;
  }
  return nullptr;
}

Component BasePlan(const std::vector<Component>& components) {
  Component base;
  for (const Component& c : components) {
    if (!c.ignore) base.Merge(c);
  }
  return base;
}

std::string RegistryItem(const std::string& base, const std::string& sub_key,
                         const std::string& value, bool deltree) {
  return base + ",\"" + sub_key + "\",\"" + value + "\"," + (deltree ? "1" : "0");
}

std::string NextDefaultPrinter(const std::vector<Printer>& printers) {
  auto stays = [&printers](std::string_view name) {
    for (const Printer& p : printers) {
      if (!p.removed && EqualNoCase(p.name, name)) return true;
    }
    return false;
  };
  // An alias prints through its target: without it, it is no printer.
  std::string last;
  for (const Printer& p : printers) {
    if (!p.removed && (p.alias_target.empty() || stays(p.alias_target))) last = p.name;
  }
  return last;
}

RemovalPlan BuildRemovalPlan(const Component& base, const std::vector<Component>& components,
                             std::vector<Printer>* printers,
                             const std::vector<std::string>& log_paths) {
  // Aliases follow their targets, also those the command line excluded: an
  // alias left behind would point at a printer that no longer exists. Only
  // printers selected by the user or the command line pull their aliases in,
  // so the outcome does not depend on the list's order.
  std::vector<std::string> targets;
  for (const Printer& p : *printers) {
    if (Active(p) && p.selected) targets.push_back(p.name);
  }
  for (Printer& p : *printers) {
    for (const std::string& target : targets) {
      if (!p.removed && !p.alias_target.empty() && EqualNoCase(p.alias_target, target)) {
        p.selected = true;
        p.excluded = false;
      }
    }
  }

  // A printer the command line kept out of the list stays installed, so its
  // component is still needed like that of any printer the user keeps.
  Component needed;
  bool any_stays = false;
  for (const Printer& p : *printers) {
    if (p.removed || (p.selected && !p.excluded)) continue;
    any_stays = true;
    if (const Component* c = ComponentOf(components, p.driver)) needed.Merge(*c);
  }

  RemovalPlan plan;
  plan.items = base;
  if (!any_stays) {
    for (const Component& c : components) {
      if (EqualNoCase(c.name, "Veilcraft")) plan.items.Merge(c);
    }
    for (const std::string& path : log_paths) plan.items.list(kFiles).Add(FileNamePart(path));
    ItemList& keys = plan.items.list(kRegistryKeys);
    keys.Add(RegistryItem("HKLM", "SOFTWARE\\TARVIN MOREX\\OEM03", "", true));
    keys.Add(RegistryItem("HKLM", "SOFTWARE\\TARVIN MOREX\\RIPENG03", "", true));
    keys.Add(RegistryItem("HKLM", "SOFTWARE\\TARVIN MOREX\\Filters", "", true));
    keys.Add(RegistryItem("HKLM", "SOFTWARE\\TARVIN MOREX", "", false));
  }
  for (const Component& c : components) {
    if (c.catch_all || c.ignore) needed.Merge(c);
  }
  plan.items.Subtract(needed);
  plan.run_alias_tool = plan.items.list(kFiles).Contains("VEILER32.EXE");
  return plan;
}

}  // namespace uninstall
