/*
 * Builds threshold-table names from three halftone members and copies the matching model resources
 * into a table store. The members come either from the numbers of a DitherList key or from a
 * halftone list. That list is gathered, in a fixed order and up to kMaxHalftoneEntries, from
 * extension strings, UI-core strings (only when a resource key exists and HTRES03.DLL is present),
 * an INI section and enumerated keys. Each member becomes one character, and GCR and
 * black-generation values come from GCRBG resources with the same names.
 */
#include "halftone_tables.h"

#include <cstdio>

namespace halftone {

namespace {

std::optional<int32_t> HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

int32_t LoadLe32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}

// Appends numbered strings from `first` onwards until one is missing or
// the list is full.
template <typename Load>
void AppendNumberedStrings(uint32_t first, std::vector<std::string>* list, Load load) {
  // Stops at the first missing or empty string, so only a run of consecutive ids is taken. The
  // size limit is checked before each load.
  for (uint32_t id = first; list->size() < kMaxHalftoneEntries; ++id) {
    std::string text;
    if (!load(id, &text) || text.empty()) return;
    list->push_back(std::move(text));
  }
}

void AppendAll(const std::vector<std::string>& texts, std::vector<std::string>* list) {
  for (const std::string& text : texts) {
    if (list->size() >= kMaxHalftoneEntries) return;
    list->push_back(text);
  }
}

// A resource named by the full name, else by the name.
bool FindTableResource(ModuleResources& resources, const char* type, const std::string& full_name,
                       const std::string& name, std::vector<uint8_t>* bytes) {
  return resources.ModelResource(type, full_name, bytes) ||
         resources.ModelResource(type, name, bytes);
}

}  // namespace

// 7 gives '7', 12 gives 'C' and 35 gives 'Z'. 36 or a negative value gives nothing.
std::optional<char> MemberDigit(int32_t value) {
  if (value >= 0 && value <= 9) return static_cast<char>('0' + value);
  if (value >= 10 && value <= 35) return static_cast<char>('A' + value - 10);
  return std::nullopt;
}

// For members {1, 4, 12} and table 2 this gives "dCDTA14C2". The table must be 0–9 so that it fits
// in one digit.
std::optional<std::string> TableName(const Members& members, int table) {
  const auto dither = MemberDigit(members.dither);
  const auto gray_bits = MemberDigit(members.gray_bits);
  const auto cell_size = MemberDigit(members.cell_size);
  if (!dither || !gray_bits || !cell_size || table < 0 || table > 9) return std::nullopt;
  return std::string("dCDTA") + *dither + *gray_bits + *cell_size + static_cast<char>('0' + table);
}

// "dCDTA14C2" with dot gain 15 and aspect 100 becomes "dCDTA14C2_D15_A100".
std::string FullTableName(const std::string& name, int32_t dot_gain, int32_t aspect) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "_D%d_A%d", static_cast<int>(dot_gain),
                static_cast<int>(aspect));
  return name + suffix;
}

// An integer percent that truncates toward zero: quality 600 over Y resolution 300 gives 200. A
// zero Y resolution gives 100 instead of dividing by zero.
int32_t AspectPercent(int16_t print_quality, int16_t y_resolution) {
  if (y_resolution == 0) return 100;
  return int32_t{print_quality} * 100 / y_resolution;
}

// Takes the text after the first '=' up to the first ';' or the end, so "k=abcd14C;z" gives
// "abcd14C". Without '=' the result is empty.
std::string_view HalftoneFilePart(std::string_view entry) {
  const size_t equals = entry.find('=');
  if (equals == std::string_view::npos) return {};
  const std::string_view rest = entry.substr(equals + 1);
  return rest.substr(0, rest.find(';'));
}

// Characters 4, 5 and 6 are read as hex digits, so "abcd14C" gives {1, 4, 12}. A file part cannot
// give a member above 15.
std::optional<Members> MembersFromFilePart(std::string_view file) {
  if (file.size() < 7) return std::nullopt;
  const auto dither = HexValue(file[4]);
  const auto gray_bits = HexValue(file[5]);
  const auto cell_size = HexValue(file[6]);
  if (!dither || !gray_bits || !cell_size) return std::nullopt;
  return Members{*dither, *gray_bits, *cell_size};
}

// 4 bytes set GCR, 8 bytes also set black generation from bytes 4–7, and 12 or more bytes replace
// it with bytes 8–11. Fewer than 4 bytes set nothing.
BlackSettings ReadBlackSettings(const std::vector<uint8_t>& resource) {
  BlackSettings settings;
  if (resource.size() >= 4) settings.gcr = LoadLe32(&resource[0]);
  if (resource.size() >= 8) settings.black_generation = LoadLe32(&resource[4]);
  if (resource.size() >= 12) settings.black_generation = LoadLe32(&resource[8]);
  return settings;
}

std::vector<std::string> BuildHalftoneList(CoreCalls& core, ModuleResources& resources) {
  std::vector<std::string> list;
  AppendNumberedStrings(kExtensionHalftoneStrings, &list, [&](uint32_t id, std::string* text) {
    return resources.ExtensionString(id, text);
  });
  std::string resource_key;
  if (core.CoreString(kCoreStringHalftoneResourceKey, &resource_key) && !resource_key.empty() &&
      core.KeyExists(resource_key) && resources.DriverFileExists("HTRES03.DLL")) {
    AppendNumberedStrings(kUiCoreHalftoneStrings, &list, [&](uint32_t id, std::string* text) {
      return resources.UiCoreString(id, text);
    });
  }
  AppendAll(resources.CoreIniSection("Halftoning"), &list);
  std::string keys;
  if (core.CoreString(kCoreStringHalftoneKeys, &keys) && !keys.empty()) {
    AppendAll(core.EnumerateKeys(keys), &list);
  }
  return list;
}

std::optional<Members> SelectMembers(int32_t dither_pattern, CoreCalls& core,
                                     ModuleResources& resources) {
  char key[32];
  std::snprintf(key, sizeof key, "DitherList%ld", static_cast<long>(dither_pattern));
  std::vector<int32_t> numbers;
  // A DitherList key with at least three numbers takes priority, and the list is then never built.
  if (core.KeyNumbers(key, kDitherListBytes, &numbers) && numbers.size() >= 3) {
    return Members{numbers[0], numbers[1], numbers[2]};
  }
  const std::vector<std::string> list = BuildHalftoneList(core, resources);
  // Pattern 2 maps to entry 0 and every other value is the index itself, so pattern 3 reads
  // list[3]. An index outside the list gives nothing.
  const int64_t index = dither_pattern == 2 ? 0 : dither_pattern;
  if (index < 0 || index >= static_cast<int64_t>(list.size())) return std::nullopt;
  return MembersFromFilePart(HalftoneFilePart(list[static_cast<size_t>(index)]));
}

BlackSettings WriteThresholdTables(const Members& members, int16_t print_quality,
                                   int16_t y_resolution, CoreCalls& core,
                                   ModuleResources& resources, TableStore& tables) {
  BlackSettings black;
  // Members that cannot all be encoded, or a store that cannot be opened, give empty black
  // settings and write no tables.
  if (!TableName(members, 0) || !tables.Open()) return black;
  const int32_t aspect = AspectPercent(print_quality, y_resolution);
  const int32_t dot_gain = core.ProfileNumber(kDotGainKeyList, kDotGainSection);
  for (int table = 0; table < kTablesPerSet; ++table) {
    const std::string name = *TableName(members, table);
    const std::string full_name = FullTableName(name, dot_gain, aspect);
    std::vector<uint8_t> bytes;
    // The full name is tried before the plain name, and the table is stored under the full name
    // either way.
    if (FindTableResource(resources, "TRC", full_name, name, &bytes)) tables.Write(full_name, bytes);
    bytes.clear();
    if (FindTableResource(resources, "GCRBG", full_name, name, &bytes)) {
      const BlackSettings found = ReadBlackSettings(bytes);
      // A later table's values replace earlier ones field by field, so for each field the last
      // GCRBG resource that has it wins.
      if (found.gcr) black.gcr = found.gcr;
      if (found.black_generation) black.black_generation = found.black_generation;
    }
  }
  return black;
}

}  // namespace halftone
