/*
 * Implements the rule the header states. The base name of the queue's graphics driver file is
 * compared, ignoring ASCII case, with leading characters of the two spool driver file names to
 * choose the value. The stored value is then compared with the chosen one to decide whether it
 * must be written.
 */
#include "spool_driver_choice.h"

#include <cstring>

namespace shim {

namespace {

// Only ASCII a to z are folded, so bytes of other code pages compare exactly.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// False when either string is shorter than `count`, so a name that is too short never matches on a
// partial prefix.
bool BeginsLike(std::string_view name, const char* file, size_t count) {
  return name.size() >= count && std::strlen(file) >= count &&
         SameIgnoringCase(name.substr(0, count), std::string_view(file, count));
}

}  // namespace

std::string UserModeDriverValue(const QueueFacts& queue, const SpoolDriverNames& names) {
  std::string_view base = queue.driver_path;
  // Both separators are accepted: "C:\drv\SPLDRVX_U.DLL" leaves "SPLDRVX_U.DLL", whose first four
  // characters match "SPLDRV03.DLL".
  const size_t slash = base.find_last_of("\\/");
  if (slash != std::string_view::npos) base.remove_prefix(slash + 1);
  if (BeginsLike(base, names.user_mode_driver, 4)) return names.user_mode_driver;
  if (BeginsLike(base, names.journal_dll, 3) && !queue.network_forwarding) {
    const bool connection = queue.printer_name.size() >= 2 && queue.printer_name[0] == '\\' &&
                            queue.printer_name[1] == '\\';
    return connection ? names.journal_dll : "";
  }
  return "";
}

bool NeedsRewrite(const StoredValue& stored, std::string_view wanted) {
  // The stored string must hold at least the wanted text plus its terminating zero. Wanting
  // "SPLDRV03.DLL" (12 characters) needs 13 bytes.
  if (!stored.present || !stored.is_string || stored.data.size() < wanted.size() + 1) return true;
  std::string_view text = stored.data;
  const size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  return !SameIgnoringCase(text, wanted);
}

}  // namespace shim
