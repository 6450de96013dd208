/*
 * Reads whole INI sections into an in-memory cache under the limits rule_cache.h sets, then
 * answers key lookups from it. ReadSection decides which entries a fixed section buffer would
 * hold, Load filters those into one new table, and Find scans the tables in load order.
 */
#include "rule_cache.h"

namespace rules {

std::vector<settings::IniEntry> ReadSection(const settings::IniFile& ini, std::string_view name,
                                            size_t buffer_bytes) {
  std::vector<settings::IniEntry> kept;
  const std::vector<settings::IniEntry>* entries = ini.Section(name);
  if (entries == nullptr || buffer_bytes < 2) return kept;
  // Each line takes "key=value" and its NUL; the list ends with one more NUL.
  size_t used = 1;
  for (const settings::IniEntry& entry : *entries) {
    const size_t line = entry.key.size() + 1 + entry.value.size() + 1;
    // Comparing against the room left keeps the sum from overflowing. With 10 bytes and 1 used,
    // "ab=cde" needs 7 and fits (8 used); "x=y" then needs 4 of the 2 left, so it and every later
    // line are dropped, even shorter ones.
    if (line > buffer_bytes - used) break;
    used += line;
    kept.push_back(entry);
  }
  return kept;
}

bool RuleCache::Load(const settings::IniFile& ini, std::string_view section) {
  if (tables_.size() >= kCacheSections || section.size() > kCacheNameChars) return false;
  if (ini.Section(section) == nullptr) return false;
  Table table{std::string(section), {}};
  for (settings::IniEntry& entry : ReadSection(ini, section)) {
    if (table.entries.size() >= kCacheEntries) break;
    if (entry.key.empty() || entry.key.size() > kCacheKeyChars) continue;
    if (entry.value.size() > kCacheValueChars) continue;
    table.entries.push_back(std::move(entry));
  }
  tables_.push_back(std::move(table));
  return true;
}

std::optional<std::string_view> RuleCache::Find(std::string_view section,
                                                std::string_view key) const {
  for (const Table& table : tables_) {
    // Only the first table with this name is searched, so loading a section twice adds a table
    // that lookups never reach.
    if (table.name != section) continue;
    for (const settings::IniEntry& entry : table.entries) {
      if (entry.key == key) return std::string_view(entry.value);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace rules
