/*
 * Turns each code of the key list into one of the job's values, in the list's order, then has the
 * core build a key from them, name the section and search it. An empty list, more than eight
 * codes, an unknown code or any failing call returns 0.
 */
#include "profile_lookup.h"

namespace halftone {

int32_t LookUpProfileNumber(uint32_t key_list_id, uint32_t section_id,
                            const ProfileSettings& settings, ProfileCalls& calls) {
  std::vector<int32_t> codes;
  if (!calls.KeyList(key_list_id, &codes) || codes.empty() || codes.size() > kMaxProfileCodes) {
    return 0;
  }
  std::vector<int32_t> values;
  for (int32_t code : codes) {
    int32_t value = 0;
    // Values keep the codes' order: settings 1200/600 with codes {2, 1} give {600, 1200}, which is
    // a different key from codes {1, 2}.
    switch (code) {
      case 1: value = settings.print_quality; break;
      case 2: value = settings.y_resolution; break;
      case 6: value = settings.color; break;
      case 4:
        if (!calls.ModelIndex(&value)) return 0;
        break;
      default:
        return 0;
    }
    values.push_back(value);
  }
  std::string key, section;
  int32_t number = 0;
  if (!calls.ProfileKey(values, &key) || !calls.SectionName(section_id, &section) ||
      !calls.Search(section, key, &number)) {
    return 0;
  }
  return number;
}

}  // namespace halftone
