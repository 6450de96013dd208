// libFuzzer target: hardware ids come from the device registry and the
// numbers and the id from the uninstall log. The split never reads past the
// data, and an id accepted for picking devices is never a bare bus prefix.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "usb_ids.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  const std::vector<std::string> ids = uninstall::SplitHardwareIds(text, size);
  size_t used = 0;
  fuzzing::Check(ids.size() <= uninstall::kHardwareIdsCompared);
  for (const std::string& id : ids) {
    fuzzing::Check(!id.empty() && id.find('\0') == std::string::npos);
    used += id.size() + 1;
  }
  fuzzing::Check(used <= size + 1);

  const std::string_view whole(text, size);
  if (uninstall::NamesOneDevice(whole)) {
    const size_t slash = whole.find('\\');
    fuzzing::Check(slash != std::string_view::npos && slash > 0 && slash + 1 < whole.size());
    if (uninstall::IsUsbId(whole)) fuzzing::Check(whole.size() >= 21);
  }
  unsigned number = 0;
  if (uninstall::ParseUsbNumber(whole, &number)) {
    fuzzing::Check(number <= 0xFFFF && whole.find_first_not_of("0123456789") == std::string::npos);
    const std::string id = uninstall::UsbIdOf(number, number);
    fuzzing::Check(uninstall::IsUsbId(id) && uninstall::NamesOneDevice(id));
  }
  return 0;
}
