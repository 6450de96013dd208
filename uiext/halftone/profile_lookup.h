// The profile lookup of the driver core's model data: a printer key (a
// number list of at most 8 codes, named by a core string) says which of
// the job's settings select a profile entry; the core builds a key from
// their values, names the section for a section id and returns the 32-bit
// number stored there. The threshold tables use it for the dot gain (key
// list 1122, section 1104).
//
// Codes: 1 dmPrintQuality, 2 dmYResolution, 6 dmColor, 4 the printer model
// index. Codes 3, 5 and 7 (members of the core's private part) and the
// negative codes (entries of the core's standard-defaults table) name
// values this package has no description of: a key list holding one of
// them fails the lookup instead of building a key from the wrong values.
// Every failing step gives 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace halftone {

struct ProfileSettings {
  int16_t print_quality = 0;
  int16_t y_resolution = 0;
  int16_t color = 0;
};

// The core's calls behind the lookup.
class ProfileCalls {
 public:
  virtual ~ProfileCalls() = default;
  // The codes of the key list named by core string `string_id`.
  virtual bool KeyList(uint32_t string_id, std::vector<int32_t>* codes) = 0;
  virtual bool ModelIndex(int32_t* index) = 0;
  virtual bool SectionName(uint32_t section_id, std::string* name) = 0;
  virtual bool ProfileKey(const std::vector<int32_t>& values, std::string* key) = 0;
  virtual bool Search(const std::string& section, const std::string& key, int32_t* number) = 0;
};

inline constexpr size_t kMaxProfileCodes = 8;

int32_t LookUpProfileNumber(uint32_t key_list_id, uint32_t section_id,
                            const ProfileSettings& settings, ProfileCalls& calls);

}  // namespace halftone
