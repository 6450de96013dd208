/*
 * Tests the portable rules of halftone_tables.h against a FakeWorld: how members become name
 * digits, how file parts give members, how GCRBG bytes give black settings, how the halftone list
 * is gathered and indexed, and which TRC tables reach the store under which names. Each case lists
 * its inputs next to the exact names or values expected, so a change to a naming or ordering rule
 * shows up as a named mismatch.
 */
#include "halftone_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_world.h"

namespace {

using halftone::Members;
using halftone_test::FakeWorld;

// Packs 32-bit words little-endian, four bytes each, matching how GCRBG resources are read:
// Words({40, 60}) is 40,0,0,0,60,0,0,0.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return bytes;
}

TEST(HalftoneNames, MembersBecomeOneDigitEachAndTheSuffixCarriesDotGainAndAspect) {
  const struct {
    int32_t value;
    char digit;  // 0: none
  } digits[] = {{0, '0'}, {9, '9'}, {10, 'A'}, {12, 'C'}, {15, 'F'},
                {16, 'G'}, {35, 'Z'}, {36, 0}, {-1, 0}, {INT32_MIN, 0}};
  // Digits run past 'F' up to 'Z', so 16 is 'G' and 35 'Z'; 36 and negatives have none, which
  // value_or(0) turns into the 0 marker.
  for (const auto& d : digits) {
    const auto digit = halftone::MemberDigit(d.value);
    EXPECT_EQ(digit.value_or(0), d.digit) << d.value;
  }

  EXPECT_EQ(halftone::TableName({12, 8, 8}, 0).value(), "dCDTAC880");
  EXPECT_EQ(halftone::TableName({1, 10, 4}, 3).value(), "dCDTA1A43");
  // Gray bits 36 have no digit, so there is no name at all.
  EXPECT_FALSE(halftone::TableName({12, 36, 8}, 0).has_value());
  EXPECT_EQ(halftone::FullTableName("dCDTAC880", 10, 100), "dCDTAC880_D10_A100");
  // A negative dot gain is written with its sign.
  EXPECT_EQ(halftone::FullTableName("dCDTA0000", -3, 200), "dCDTA0000_D-3_A200");

  const struct {
    int16_t print_quality, y_resolution;
    int32_t aspect;
  } aspects[] = {{600, 600, 100}, {1200, 600, 200}, {2400, 600, 400}, {600, 1200, 50},
                 {600, 0, 100},   {0, 0, 100},      {-4, 600, 0}};
  // Integer division: 600 over 1200 gives 50 and -400 over 600 truncates to 0, while a zero y
  // resolution gives 100 whatever the quality.
  for (const auto& a : aspects) {
    EXPECT_EQ(halftone::AspectPercent(a.print_quality, a.y_resolution), a.aspect)
        << a.print_quality << "/" << a.y_resolution;
  }
}

TEST(HalftoneNames, FileNamePartsGiveTheMembersOnlyWhenTheirDigitsAreThere) {
  const struct {
    const char* entry;
    bool found;
    Members members;
  } cases[] = {
      {"Fine=HTDTC88;Fine lines", true, {12, 8, 8}},
      {"Fine=htdtc88x.dat;", true, {12, 8, 8}},
      {"Smooth=HT01004", true, {0, 0, 4}},
      {"Short=HTDTC8;x", false, {}},    // six characters: the seventh is missing
      {"Short=HTDT", false, {}},
      {"Empty=;HTDTC88", false, {}},    // the description is not the file part
      {"NoFile", false, {}},
      {"Bad=HTDTG88", false, {}},       // not a hexadecimal digit
      {"Equals=HTDT=88", false, {}},
  };
  // Lowercase digits and file parts longer than seven characters still count: "htdtc88x.dat" gives
  // 12, 8, 8, and "HT01004" has 0, 0, 4 as its fifth to seventh characters.
  for (const auto& c : cases) {
    // Chains the two steps in the same order as selection: the file part is cut from the entry,
    // then its digits are read.
    const auto members = halftone::MembersFromFilePart(halftone::HalftoneFilePart(c.entry));
    ASSERT_EQ(members.has_value(), c.found) << c.entry;
    if (c.found) {
      EXPECT_EQ(*members, c.members) << c.entry;
    }
  }
}

TEST(HalftoneNames, GcrBgResourcesSetWhatTheyAreLongEnoughFor) {
  const struct {
    std::vector<uint8_t> bytes;
    std::optional<int32_t> gcr, black_generation;
  } cases[] = {
      {{}, std::nullopt, std::nullopt},
      {{1, 2, 3}, std::nullopt, std::nullopt},
      {Words({40}), 40, std::nullopt},
      {Words({40, 60}), 40, 60},
      {Words({40, 60, 70}), 40, 70},  // the third word wins over the second
      {Words({40, 60, 70, 80}), 40, 70},
      {Words({0xFFFFFFFF, 60}), -1, 60},
  };
  // Fewer than four bytes set nothing; each further complete word sets one more field, a fourth
  // word is ignored, and 0xFFFFFFFF reads as -1.
  for (const auto& c : cases) {
    const auto black = halftone::ReadBlackSettings(c.bytes);
    EXPECT_EQ(black.gcr, c.gcr) << c.bytes.size();
    EXPECT_EQ(black.black_generation, c.black_generation) << c.bytes.size();
  }
}

class HalftoneSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three entries, so choices 0 to 2 are valid and 3 is past the end; their digits give 1, 8, 8
    // and 12, 8, 8 and 2, 10, 4.
    world.extension_strings = {{3500, "Auto=HTDT188;automatic"}, {3501, "Fine=HTDTC88;fine"},
                               {3502, "Photo=HTDT2A4;photo"}};
  }
  std::optional<Members> Select(int32_t pattern) {
    return halftone::SelectMembers(pattern, world, world);
  }
  FakeWorld world;
};

TEST_F(HalftoneSelection, ADitherListKeyOfThreeNumbersOrMoreWins) {
  world.number_keys["DitherList1"] = {5, 6, 7, 99};
  // Only two numbers, so entry 0 of the list, "Auto", gives 1, 8, 8 instead.
  world.number_keys["DitherList0"] = {5, 6};  // too short: the halftone list decides
  EXPECT_EQ(Select(1), (Members{5, 6, 7}));
  EXPECT_EQ(Select(0), (Members{1, 8, 8}));
  // One key per selection, named after the choice itself.
  EXPECT_EQ(world.key_lookups, (std::vector<std::string>{"DitherList1", "DitherList0"}));
}

TEST_F(HalftoneSelection, TheChoiceIndexesTheHalftoneList) {
  const struct {
    int32_t pattern;
    std::optional<Members> members;
  } cases[] = {
      {0, Members{1, 8, 8}},
      {1, Members{12, 8, 8}},
      {2, Members{1, 8, 8}},  // choice 2 takes the first entry
      {3, std::nullopt},      // past the end of the list
      {-1, std::nullopt},
      {INT32_MIN, std::nullopt},
      {INT32_MAX, std::nullopt},
  };
  // Choice 2 is turned into index 0, so it repeats choice 0; choices outside 0 to 2 give nothing
  // with this three-entry list.
  for (const auto& c : cases) EXPECT_EQ(Select(c.pattern), c.members) << c.pattern;
}

TEST_F(HalftoneSelection, TheListGathersItsSourcesInOrderUpToSixtyFourEntries) {
  // Core string 2270 names the key that gates the UI core's strings, and 2269 the key whose listed
  // keys end the list.
  world.core_strings = {{2270, "HalftoneResources"}, {2269, "HalftoneKeys"}};
  world.ui_core_strings = {{700, "Core=HTDT311;"}, {701, "Core2=HTDT322;"}};
  world.ini_sections["Halftoning"] = {"Ini=HTDT433;from the ini"};
  world.key_lists["HalftoneKeys"] = {"Key=HTDT544;"};
  auto names = [&] {
    std::vector<std::string> first;
    for (const std::string& entry : halftone::BuildHalftoneList(world, world)) {
      first.push_back(entry.substr(0, entry.find('=')));
    }
    return first;
  };
  // The core's own strings only with the key set and HTRES03.DLL present.
  EXPECT_EQ(names(), (std::vector<std::string>{"Auto", "Fine", "Photo", "Ini", "Key"}));
  world.text_keys.insert("HalftoneResources");
  EXPECT_EQ(names(), (std::vector<std::string>{"Auto", "Fine", "Photo", "Ini", "Key"}));
  world.driver_files.insert("HTRES03.DLL");
  EXPECT_EQ(names(), (std::vector<std::string>{"Auto", "Fine", "Photo", "Core", "Core2", "Ini",
                                                "Key"}));
  // With both present the list is Auto, Fine, Photo, Core, Core2, Ini, Key, so choice 6 is
  // "Key=HTDT544" with digits 5, 4, 4.
  EXPECT_EQ(Select(6), (Members{5, 4, 4}));

  // Extension strings 3500 to 3599 alone exceed 64, so the list stops at 64 entries: index 63 is a
  // "More" entry with digits 0, 0, 0 and 64 gives nothing.
  for (uint32_t id = 3503; id < 3600; ++id) world.extension_strings[id] = "More=HTDT000;";
  EXPECT_EQ(halftone::BuildHalftoneList(world, world).size(), 64u);
  EXPECT_EQ(Select(63), (Members{0, 0, 0}));
  EXPECT_EQ(Select(64), std::nullopt);
}

TEST_F(HalftoneSelection, EntriesWithoutTheirDigitsSelectNothing) {
  // "HTD" has no fifth character and "Text only" has no '=', so neither entry selects members.
  world.extension_strings = {{3500, "Short=HTD;"}, {3501, "Text only"}};
  EXPECT_EQ(Select(0), std::nullopt);
  EXPECT_EQ(Select(1), std::nullopt);
}

class ThresholdTables : public ::testing::Test {
 protected:
  // Defaults to 600 by 600, an aspect of 100.
  halftone::BlackSettings Write(const Members& members, int16_t print_quality = 600,
                                int16_t y_resolution = 600) {
    return halftone::WriteThresholdTables(members, print_quality, y_resolution, world, world,
                                          world);
  }
  std::vector<std::string> WrittenNames() const {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : world.written) names.push_back(name);
    return names;
  }
  FakeWorld world;
};

TEST_F(ThresholdTables, TrcResourcesAreStoredUnderTheirFullNames) {
  world.dot_gain = 10;
  // Dot gain 10 and aspect 100 make every full name end in "_D10_A100".
  world.resources[{"TRC", "dCDTAC880_D10_A100"}] = {1, 2, 3};
  world.resources[{"TRC", "dCDTAC881_D10_A100"}] = {4};
  world.resources[{"TRC", "dCDTAC882"}] = {5, 6};  // found by the short name
  world.resources[{"TRC", "dCDTAC883_D10_A100"}] = {7};
  world.resources[{"TRC", "dCDTAC883"}] = {8};     // the full name comes first
  const auto black = Write({12, 8, 8});
  EXPECT_EQ(WrittenNames(), (std::vector<std::string>{"dCDTAC880_D10_A100", "dCDTAC881_D10_A100",
                                                      "dCDTAC882_D10_A100", "dCDTAC883_D10_A100"}));
  // Table 2 exists only under its short name but is still stored under its full name.
  EXPECT_EQ(world.written[2].second, (std::vector<uint8_t>{5, 6}));
  EXPECT_EQ(world.written[3].second, (std::vector<uint8_t>{7}));
  // The dot gain is asked once for the four tables, not once per table.
  EXPECT_EQ(world.profile_asks, (std::vector<std::pair<uint32_t, uint32_t>>{{1122, 1104}}));
  EXPECT_FALSE(black.gcr.has_value());
  EXPECT_FALSE(black.black_generation.has_value());
}

TEST_F(ThresholdTables, TheAspectFollowsTheResolutions) {
  world.resources[{"TRC", "dCDTA1A40"}] = {1};
  Write({1, 10, 4}, 1200, 600);
  // A zero y resolution falls back to aspect 100; only table 0 has a resource, so each call writes
  // one value.
  Write({1, 10, 4}, 1200, 0);
  EXPECT_EQ(WrittenNames(), (std::vector<std::string>{"dCDTA1A40_D0_A200", "dCDTA1A40_D0_A100"}));
}

TEST_F(ThresholdTables, GcrBgResourcesOfLaterTablesOverrideEarlierOnes) {
  // Table 2 is read after table 0, so its GCR 11 replaces 10, while BlackGeneration 30 from table
  // 0 stays because table 2's single word sets no BlackGeneration; no TRC resources means nothing
  // is stored.
  world.resources[{"GCRBG", "dCDTA1880"}] = Words({10, 20, 30});
  world.resources[{"GCRBG", "dCDTA1882"}] = Words({11});
  const auto black = Write({1, 8, 8});
  EXPECT_EQ(black.gcr, 11);
  EXPECT_EQ(black.black_generation, 30);
  EXPECT_TRUE(world.written.empty());
}

TEST_F(ThresholdTables, NothingIsCopiedWithoutTheKeyOrWithMembersThatHaveNoDigit) {
  world.resources[{"TRC", "dCDTA1880"}] = {1};
  world.resources[{"GCRBG", "dCDTA1880"}] = Words({10, 20});
  // With the store refusing to open, neither tables nor GCRBG settings come through.
  world.key_opens = false;
  auto black = Write({1, 8, 8});
  EXPECT_TRUE(world.written.empty());
  EXPECT_FALSE(black.gcr.has_value());

  world.key_opens = true;
  // Cell size 36 has no digit, so no names are formed and not even the dot gain is asked.
  black = Write({1, 8, 36});
  EXPECT_TRUE(world.written.empty());
  EXPECT_FALSE(black.gcr.has_value());
  EXPECT_TRUE(world.profile_asks.empty());
}

}  // namespace
