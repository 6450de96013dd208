/*
 * Splits removal-plan entries into comma-separated fields, honouring double quotes, and checks
 * whether a field can be used as a single path or key component.
 */
#include "entry_fields.h"

namespace uninstall {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> EntryFields(std::string_view entry) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  // Trims blanks first, so quotes are stripped only when they sit at both ends of the trimmed
  // field.
  auto finish = [&fields](std::string f) {
    size_t begin = 0, end = f.size();
    while (begin < end && IsBlank(f[begin])) ++begin;
    while (end > begin && IsBlank(f[end - 1])) --end;
    f = f.substr(begin, end - begin);
    if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
    fields.push_back(f);
  };
  for (char c : entry) {
    // The quote stays in the field so that finish can strip it. For example, "\"a,b\", c" gives
    // "a,b" and "c".
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      finish(field);
      field.clear();
    } else {
      field += c;
    }
  }
  // Even an empty entry yields one empty field.
  finish(field);
  return fields;
}

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("\\/:*?\"<>|") == std::string_view::npos;
}

}  // namespace uninstall
