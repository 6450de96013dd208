/*
 * Reads the installer's uninstall log into Component records. ParseLog turns the text into named
 * sections of key/value entries. ReadComponentsFromText then finds the four starter sections,
 * makes one component for each entry that has three comma-separated fields, and fills the
 * component's item lists from the "PREFIX.KIND" sections. ReadComponents supplies the text from a
 * file. Components from several logs can be appended to one vector and then passed to
 * SortComponents, which orders them by name and drops the later duplicates.
 */
#include "uninstall_log.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace uninstall {
namespace {

// A component section yields at most this many bytes of entries, each
// counted with a terminator, as the section buffer of the original reader.
constexpr size_t kSectionBytes = 4096;

// One starter section and the flags each component read from it carries.
struct Starter {
  const char* section;
  bool manufacturer, catch_all, ignore;
  bool names_driver;  // the component's own name joins its driver list
  // When set, a "key=value" entry is rejoined with its '=' before the fields are split; only
  // UnPrinterMfgs uses this.
  bool read_with_value;
};

const Starter kStarters[] = {
    {"UnPrinterMfgs", true, false, false, false, true},
    {"UnPrinterDrivers", false, false, false, true, false},
    {"Unz_CatchAll", false, true, false, true, false},
    {"Unx_Ignore", false, false, true, true, false},
};

// Indexed by ItemKind; kDrivers and kDirectories are null because no section holds them, so
// ReadComponentsFromText skips those kinds.
const char* const kSuffixes[kItemKindCount] = {
    "DeleteIni", "DeleteLoadRun", "UnSelfRegister", "PrintProcessors", "Monitors", "Services",
    "Hooks",     "Files",         nullptr,          "Shortcuts",       nullptr,    "RegistryKeys",
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Only one pair of outer quotes is removed, and blanks inside the quotes stay: " \" a \" " becomes
// " a ".
std::string_view Unquote(std::string_view text) {
  text = Trim(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

const LogSection* FindSection(const std::vector<LogSection>& sections, std::string_view name) {
  for (const LogSection& s : sections) {
    if (EqualNoCase(s.name, name)) return &s;
  }
  return nullptr;
}

std::string EntryText(const LogEntry& e, bool with_value) {
  return with_value && !e.value.empty() ? e.key + "=" + e.value : e.key;
}

// A Files entry names a file: anything from '=' on, and any directory part,
// is not part of it. Names that could match more than one file or climb out
// of a directory ("*", "?", ".", "..") are refused (empty result).
std::string FileName(std::string_view entry) {
  // For example, "sub\JSPGDI_U.DLL=1" is cut to "sub\JSPGDI_U.DLL", and the last '\' leaves
  // "JSPGDI_U.DLL".
  entry = entry.substr(0, entry.find('='));
  const size_t slash = entry.find_last_of("\\/:");
  if (slash != std::string_view::npos) entry.remove_prefix(slash + 1);
  entry = Unquote(entry);
  if (entry == "." || entry == ".." || entry.find_first_of("*?") != std::string_view::npos) {
    return {};
  }
  return std::string(entry);
}

void ReadList(const std::vector<LogSection>& sections, const std::string& prefix, ItemKind kind,
              ItemList* list) {
  const LogSection* section = FindSection(sections, prefix + "." + kSuffixes[kind]);
  if (section == nullptr) return;
  // Each entry counts its text plus one terminator. With 9-character entries, 409 of them bring
  // used to 4091, and the next would reach 4101, so reading stops there.
  size_t used = 1;  // the buffer's final terminator
  for (const LogEntry& e : section->entries) {
    std::string text = EntryText(e, true);
    if (used + text.size() + 1 > kSectionBytes) break;
    used += text.size() + 1;
    // The space is charged before the file-name check, so a refused name still uses up part of the
    // budget.
    if (kind == kFiles) text = FileName(text);
    if (!text.empty()) list->Add(text);
  }
}

}  // namespace

const char* SectionSuffix(ItemKind kind) { return kSuffixes[kind]; }

void Component::Merge(const Component& other) {
  for (int k = 0; k < kItemKindCount; ++k) lists[k].Merge(other.lists[k]);
}

void Component::Subtract(const Component& other) {
  for (int k = 0; k < kItemKindCount; ++k) lists[k].Subtract(other.lists[k]);
}

std::vector<LogSection> ParseLog(std::string_view text) {
  std::vector<LogSection> sections;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find_first_of("\r\n", at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
    // This skips the whole run of CR and LF, so empty lines never reach the checks below.
    at = end == std::string_view::npos ? text.size() : text.find_first_not_of("\r\n", end);
    if (at == std::string_view::npos) at = text.size();

    if (line.empty() || IsBlank(line.front()) || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // Without a ']', the rest of the line becomes the section name.
      sections.push_back({std::string(line.substr(1, close == std::string_view::npos
                                                        ? std::string_view::npos
                                                        : close - 1)),
                          {}});
      continue;
    }
    if (sections.empty()) continue;
    line = line.substr(0, line.find(';'));
    const size_t equals = line.find('=');
    LogEntry entry;
    entry.key = std::string(Trim(line.substr(0, equals)));
    if (equals != std::string_view::npos) entry.value = std::string(Trim(line.substr(equals + 1)));
    // A line such as "=" yields an empty key and an empty value, and it is dropped.
    if (!entry.key.empty() || !entry.value.empty()) sections.back().entries.push_back(entry);
  }
  return sections;
}

bool ReadComponentsFromText(std::string_view text, const std::string& source,
                            std::vector<Component>* components, std::string* error) {
  const std::vector<LogSection> sections = ParseLog(text);
  size_t starters = 0;
  for (const Starter& s : kStarters) {
    if (const LogSection* section = FindSection(sections, s.section)) {
      starters += section->entries.size();
    }
  }
  // In this failure case nothing has been appended to components.
  if (starters == 0) {
    *error = "no starter sections";
    return false;
  }
  for (const Starter& s : kStarters) {
    const LogSection* section = FindSection(sections, s.section);
    if (section == nullptr) continue;
    for (const LogEntry& e : section->entries) {
      const std::string entry = EntryText(e, s.read_with_value);
      const size_t first = entry.find(',');
      const size_t second = first == std::string::npos ? first : entry.find(',', first + 1);
      // Only the first two commas split the entry, so the number field may itself contain commas;
      // strtol stops at the first character that is not a digit.
      if (second == std::string::npos) continue;  // not three fields
      Component c;
      c.name = std::string(Unquote(std::string_view(entry).substr(0, first)));
      // The prefix is kept as text, so leading zeros survive: "011" finds section "011.Files".
      c.prefix = std::string(Trim(std::string_view(entry).substr(first + 1, second - first - 1)));
      const std::string number(Trim(std::string_view(entry).substr(second + 1)));
      // A number that does not parse gives 0; it does not reject the entry.
      c.number = std::strtol(number.c_str(), nullptr, 10);
      if (c.name.empty() || c.name.size() > kMaxText || c.prefix.empty()) continue;
      c.manufacturer = s.manufacturer;
      c.catch_all = s.catch_all;
      c.ignore = s.ignore;
      c.source = source;
      for (int k = 0; k < kItemKindCount; ++k) {
        if (kSuffixes[k] != nullptr) ReadList(sections, c.prefix, ItemKind(k), &c.lists[k]);
      }
      // This is the only way kDrivers gets filled, because it has no section suffix.
      if (s.names_driver) c.list(kDrivers).Add(c.name);
      components->push_back(std::move(c));
    }
  }
  return true;
}

bool ReadComponents(const std::string& path, std::vector<Component>* components,
                    std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "failed to open file";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();  // an empty file reads as no text, not as a failure
  if (in.bad()) {
    *error = "failed to open file";
    return false;
  }
  return ReadComponentsFromText(text.str(), path, components, error);
}

void SortComponents(std::vector<Component>* components) {
  // The sort is stable, so components with equal names stay in the order they were read: earlier
  // logs first, then by starter order.
  std::stable_sort(components->begin(), components->end(),
                   [](const Component& a, const Component& b) {
                     return CompareNoCase(a.name, b.name) < 0;
                   });
  // Because of that order, unique keeps the first component read for each name and drops the rest
  // without merging them.
  auto last = std::unique(components->begin(), components->end(),
                          [](const Component& a, const Component& b) {
                            return EqualNoCase(a.name, b.name);
                          });
  components->erase(last, components->end());
}

}  // namespace uninstall
