/*
 * Tests LookUpProfileNumber against a FakeProfile that holds its key list, model index, section
 * name and entries in memory and builds its key by joining the selected values with commas. The
 * cases cover which code picks which setting, the model index, an absent entry, the codes the
 * lookup refuses, lists longer than eight, and each step that can fail.
 */
#include "profile_lookup.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using halftone::LookUpProfileNumber;
using halftone::ProfileSettings;

// A profile whose key is the values joined by commas.
class FakeProfile final : public halftone::ProfileCalls {
 public:
  bool KeyList(uint32_t string_id, std::vector<int32_t>* found) override {
    if (string_id != 1122 || !has_codes) return false;
    *found = codes;
    return true;
  }
  bool ModelIndex(int32_t* index) override {
    *index = 3;
    return has_model_index;
  }
  bool SectionName(uint32_t section_id, std::string* name) override {
    *name = "DotGain";
    return section_id == 1104;
  }
  bool ProfileKey(const std::vector<int32_t>& values, std::string* key) override {
    key->clear();
    for (int32_t v : values) *key += (key->empty() ? "" : ",") + std::to_string(v);
    return true;
  }
  bool Search(const std::string& section, const std::string& key, int32_t* number) override {
    // Keeps the last section and key searched, so a test can check the key built from the values.
    asked = section + ":" + key;
    auto it = entries.find(key);
    if (it == entries.end()) return false;
    *number = it->second;
    return true;
  }

  std::vector<int32_t> codes;
  bool has_codes = true;
  bool has_model_index = true;
  std::map<std::string, int32_t> entries = {
      {"600,600", 10}, {"1200,600,3", 14}, {"2,3", 7}, {"600", 9}};
  std::string asked;
};

TEST(ProfileLookup, TheKeyListsCodesPickTheSettingsThatSelectTheEntry) {
  const ProfileSettings settings = {600, 600, 2};
  const ProfileSettings fine = {1200, 600, 2};
  const struct {
    std::vector<int32_t> codes;
    ProfileSettings settings;
    int32_t number;
  } cases[] = {
      {{1, 2}, settings, 10},
      {{1, 2, 4}, fine, 14},
      {{6, 4}, settings, 7},
      {{1}, settings, 9},
      {{2, 1, 4}, settings, 0},  // no such entry
      {{}, settings, 0},
      {{1, 3}, settings, 0},     // codes whose values the package cannot name
      {{1, 5}, settings, 0},
      {{7}, settings, 0},
      {{-1}, settings, 0},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1}, settings, 0},  // more than eight
  };
  // Codes {2, 1, 4} build "600,600,3", which has no entry and gives 0; an empty list or nine codes
  // fail before any setting is read.
  for (const auto& c : cases) {
    FakeProfile profile;
    profile.codes = c.codes;
    EXPECT_EQ(LookUpProfileNumber(1122, 1104, c.settings, profile), c.number)
        << ::testing::PrintToString(c.codes);
  }
}

TEST(ProfileLookup, EveryFailingStepGivesZero) {
  FakeProfile profile;
  profile.codes = {1, 2};
  EXPECT_EQ(LookUpProfileNumber(1122, 1104, {600, 600, 2}, profile), 10);
  EXPECT_EQ(profile.asked, "DotGain:600,600");
  // Section 9999 has no name, so the lookup gives 0 even though the key would match.
  EXPECT_EQ(LookUpProfileNumber(1122, 9999, {600, 600, 2}, profile), 0);
  // Key list 1 is unknown to the fake, so no codes are read.
  EXPECT_EQ(LookUpProfileNumber(1, 1104, {600, 600, 2}, profile), 0);
  profile.codes = {1, 2, 4};
  // "1200,600,3" exists, so the 0 comes from the failing model index alone.
  profile.has_model_index = false;
  EXPECT_EQ(LookUpProfileNumber(1122, 1104, {1200, 600, 2}, profile), 0);
}

}  // namespace
