// libFuzzer target: uninstall logs are written by an installer outside the
// package and may be anything. Every item the reader keeps fits the record,
// every list stays sorted and duplicate-free, and the plan built from them
// holds only items of the base plan and the uninstaller's own additions.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "removal_plan.h"

namespace {

void CheckList(const uninstall::ItemList& list) {
  const std::vector<std::string>& items = list.items();
  for (size_t i = 0; i < items.size(); ++i) {
    fuzzing::Check(items[i].size() <= uninstall::kMaxText);
    if (i > 0) fuzzing::Check(uninstall::CompareNoCase(items[i - 1], items[i]) < 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uninstall::Component> components;
  std::string error;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool read = uninstall::ReadComponentsFromText(text, "fuzz", &components, &error);
  fuzzing::Check(read == error.empty());
  uninstall::SortComponents(&components);
  for (const uninstall::Component& c : components) {
    fuzzing::Check(c.name.size() <= uninstall::kMaxText);
    for (const uninstall::ItemList& list : c.lists) CheckList(list);
  }
  std::vector<uninstall::Printer> printers(3);
  printers[0].name = "a";
  printers[0].driver = "tintora 7110DN";
  printers[0].selected = true;
  printers[1].name = "b";
  printers[1].driver = "x y";
  printers[1].alias_target = "a";
  printers[1].excluded = true;
  printers[2].name = "c";
  printers[2].driver = components.empty() ? "" : components.back().name;
  const uninstall::Component base = uninstall::BasePlan(components);
  const uninstall::RemovalPlan plan = uninstall::BuildRemovalPlan(base, components, &printers, {"f"});
  fuzzing::Check(printers[1].selected && !printers[1].excluded);
  for (int kind = 0; kind < uninstall::kItemKindCount; ++kind) {
    const uninstall::ItemList& list = plan.items.lists[kind];
    CheckList(list);
    if (kind == uninstall::kFiles || kind == uninstall::kRegistryKeys) continue;
    for (const std::string& item : list.items()) fuzzing::Check(base.lists[kind].Contains(item));
  }
  return 0;
}
