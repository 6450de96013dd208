// libFuzzer target: uninstall logs are written by an installer outside the
// package and may be anything.
#include <cstdint>
#include <string>
#include <vector>

#include "removal_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uninstall::Component> components;
  std::string error;
  const std::string text(reinterpret_cast<const char*>(data), size);
  uninstall::ReadComponentsFromText(text, "fuzz", &components, &error);
  uninstall::SortComponents(&components);
  std::vector<uninstall::Printer> printers(2);
  printers[0].name = "a";
  printers[0].driver = "tintora 7110DN";
  printers[0].selected = true;
  printers[1].name = "b";
  printers[1].driver = "x y";
  printers[1].alias_target = "a";
  uninstall::BuildRemovalPlan(uninstall::BasePlan(components), components, &printers, {"f"});
  return 0;
}
