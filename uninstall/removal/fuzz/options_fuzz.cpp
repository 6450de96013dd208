// libFuzzer target: the uninstaller's command line and the fields of plan
// entries are outside input. Values lose their quotes, a filter leaves
// every printer either selected or excluded and never both, and no printer
// whose driver could not be read is chosen by name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "entry_fields.h"
#include "fuzz_input.h"
#include "options.h"

namespace {

uninstall::Printer P(const char* name, const char* driver, const char* alias_target = "") {
  uninstall::Printer p;
  p.name = name;
  p.driver = driver;
  p.alias_target = alias_target;
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const uninstall::Options options = uninstall::ParseOptions(text);
  for (const std::vector<std::string>* values : {&options.prn, &options.mfg}) {
    for (const std::string& v : *values) fuzzing::Check(v.find('"') == std::string::npos);
  }
  std::vector<uninstall::Printer> printers = {
      P("Office", "tintora 7110DN"), P("Unreadable", ""), P("Shadow", "Veil", "Office"),
      P("Chinese", "\xD7\xB4\xCC\xAC 1"), P("Long", "tintora 7110DN 2")};
  printers[0].package = true;
  uninstall::ApplyOptions(options, &printers);
  for (const uninstall::Printer& p : printers) {
    fuzzing::Check(!(p.selected && p.excluded));
    if (options.has_prn || options.has_mfg) fuzzing::Check(p.selected || p.excluded);
    if (p.driver.empty() && !options.unveil) fuzzing::Check(!p.selected);
  }
  fuzzing::Check(printers[2].alias && !printers[0].alias);

  const std::vector<std::string> fields = uninstall::EntryFields(text);
  fuzzing::Check(!fields.empty());
  for (const std::string& f : fields) {
    if (uninstall::IsPlainName(f)) {
      fuzzing::Check(f.find_first_of("\\/:") == std::string::npos && f != "." && f != "..");
    }
  }
  return 0;
}
