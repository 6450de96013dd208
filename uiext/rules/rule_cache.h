// The sheet's rule cache: whole INI sections read once at sheet start and
// looked up by section name and key.
//
// A section is read as the profile functions hand it out: "key=value" lines
// one after the other in a buffer of 32,767 bytes. A section larger than the
// buffer keeps the lines that fit whole; the line the buffer would cut (and
// everything after it) is left out rather than kept cut short. The cache has
// room for 64 sections of up to 256 entries; names and keys hold at most 63
// characters and values 959. An entry too long for its room is skipped, not
// cut (a cut value is another rule), and so is an entry without a key.
// Lookups compare section names and keys exactly.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ini_text.h"

namespace rules {

inline constexpr size_t kSectionBufferBytes = 32767;
inline constexpr size_t kCacheSections = 64;
inline constexpr size_t kCacheEntries = 256;
inline constexpr size_t kCacheNameChars = 63;
inline constexpr size_t kCacheKeyChars = 63;
inline constexpr size_t kCacheValueChars = 959;

// The entries of a section that a buffer of `buffer_bytes` holds whole.
std::vector<settings::IniEntry> ReadSection(const settings::IniFile& ini, std::string_view name,
                                            size_t buffer_bytes = kSectionBufferBytes);

class RuleCache {
 public:
  // Reads a section into the next table. False when the cache is full, the
  // name is too long or the file has no such section.
  bool Load(const settings::IniFile& ini, std::string_view section);
  // The value of a key, nothing when the section or key is missing (the
  // lookup's "NON").
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

 private:
  struct Table {
    std::string name;
    std::vector<settings::IniEntry> entries;
  };
  std::vector<Table> tables_;
};

}  // namespace rules
