// The fields of a removal plan entry and the names taken from them. The
// entries come from uninstall logs, which are outside input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace uninstall {

// The comma-separated fields of a plan entry, trimmed of blanks, with the
// double quotes around a field removed. Commas inside quotes do not split.
std::vector<std::string> EntryFields(std::string_view entry);

// A name that must stay inside the directory or key it is joined to: not
// empty, no path separator or drive colon, no wildcard, not "." or "..".
bool IsPlainName(std::string_view name);

}  // namespace uninstall
