// The shipped UIEXTN03.ini against the control table: every rule parses
// within its limits and names only existing controls, keys and options.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "grayout.h"
#include "ini_text.h"
#include "member_directory.h"
#include "option_rules.h"
#include "rule_cache.h"
#include "rule_text.h"
#include "rules_fixture.h"

namespace {

using controls::ControlRecord;

// Reads the whole shipped file as bytes. A file that cannot be opened yields an empty string,
// which SetUp turns into a fatal failure.
std::string Shipped() {
  std::ifstream file(SHIPPED_INI, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Splits on one separator and keeps empty fields. getline drops a trailing empty field, so the
// next step adds it back: "1,2," gives {"1","2",""}, "a,,b" gives three fields and "" gives none.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(text);
  std::string field;
  while (std::getline(in, field, separator)) fields.push_back(field);
  if (!text.empty() && text.back() == separator) fields.push_back("");
  return fields;
}

// Accepts only a non-empty run of digits whose value, read by ParseNumber and printed again, is
// the same text. Any spelling that does not round-trip is refused.
bool IsDecimal(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
         std::to_string(rules::ParseNumber(text)) == text;
}

// Loads the shipped INI and gathers the control names, item keys and option bits. Each test
// collects its faults in problems_ and compares that list with an empty one, so one run reports
// every fault at once.
class ShippedRules : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string text = Shipped();
    ASSERT_FALSE(text.empty()) << SHIPPED_INI;
    ini_ = settings::IniText(text);
    world_.table = controls::ControlTable();
    // ShowItem rows may name either a control or an item, so both kinds of name go into sets.
    for (const ControlRecord& r : world_.table) {
      names_.insert(r.name);
      for (const controls::Item& item : r.items) keys_.insert(item.key);
    }
    // The options are the codes of the installed-options list.
    const ControlRecord* installed = rules::RecordById(world_, rules::kCtlInstalledOptions);
    ASSERT_NE(installed, nullptr);
    for (const controls::Item& item : installed->items) {
      // Each set bit of each item's code counts as an option number. A code of 0x10 adds option 4,
      // and 0x1C adds options 2, 3 and 4.
      for (uint32_t b = 0; b < 32; ++b) {
        if (static_cast<uint32_t>(item.code) >> b & 1u) options_.insert(static_cast<int32_t>(b));
      }
    }
  }

  // A missing section is a non-fatal failure that hands back an empty static list. The caller's
  // loop then runs no times and the test goes on.
  const std::vector<settings::IniEntry>& Section(const char* name) {
    const auto* entries = ini_.Section(name);
    if (entries == nullptr) {
      ADD_FAILURE() << "no section " << name;
      static const std::vector<settings::IniEntry> none;
      return none;
    }
    // ReadSection reads through the section buffer. A count below the parsed section's means it
    // loses entries that the full parse still sees.
    EXPECT_EQ(rules::ReadSection(ini_, name).size(), entries->size())
        << name << " is larger than the section buffer";
    return *entries;
  }

  bool IsOption(int32_t bit) const { return options_.count(bit) != 0; }

  settings::IniText ini_;
  rules::RuleWorld world_;
  std::set<std::string> names_;
  std::set<std::string> keys_;
  std::set<int32_t> options_;
  std::vector<std::string> problems_;
};

// Each row holds four comma fields, and each field is a slash-separated list of option bits. "0"
// passes whether or not bit 0 is an option, so "4/5,0,0,0" passes only if 4 and 5 are
// installed-option bits.
TEST_F(ShippedRules, ShowItemRowsNameControlsOrItemsAndInstalledOptions) {
  std::set<std::string> rows;
  for (const settings::IniEntry& e : Section(rules::kSectionShowItem)) {
    rows.insert(e.key);
    if (!names_.count(e.key) && !keys_.count(e.key)) problems_.push_back(e.key + ": no control or item");
    const std::vector<std::string> fields = Split(e.value, ',');
    if (fields.size() != 4) problems_.push_back(e.key + ": not four fields");
    for (const std::string& field : fields) {
      for (const std::string& bit : Split(field, '/')) {
        if (!IsDecimal(bit) || (bit != "0" && !IsOption(rules::ParseNumber(bit)))) {
          problems_.push_back(e.key + ": " + bit + " is no option bit");
        }
      }
    }
  }
  // Both option lists are split by their item keys.
  for (uint32_t list : {rules::kCtlInstallableOptions, rules::kCtlInstalledOptions}) {
    // Every item of both option lists needs its own row, looked up by the item's key.
    for (const controls::Item& item : rules::RecordById(world_, list)->items) {
      if (!rows.count(item.key)) problems_.push_back(std::string(item.key) + ": no row");
    }
  }
  EXPECT_EQ(problems_, std::vector<std::string>{});
}

// Each Conflicts key is a trigger control's conflict key followed by a rule index. The test checks
// cache limits, index order and count, the parsed trigger's bits, and that every target and extra
// condition exists.
TEST_F(ShippedRules, ConflictRulesParseWithinTheirLimitsAndNameExistingControls) {
  const auto* conditions = ini_.Section(rules::kSectionAddCondition);
  std::map<std::string, int> next_index;  // per conflict key
  for (const settings::IniEntry& e : Section(rules::kSectionConflicts)) {
    if (e.key.size() > rules::kCacheKeyChars || e.value.size() > rules::kCacheValueChars) {
      problems_.push_back(e.key + ": too long for the rule cache");
    }
    // digits is the length of the key before its trailing number. "Duplex12" gives 6, so control
    // is "Duplex" and the index is "12". An all-digit key gives npos + 1, which wraps to 0 and
    // leaves an empty control.
    const size_t digits = e.key.find_last_not_of("0123456789") + 1;
    const std::string control = e.key.substr(0, digits);
    const ControlRecord* trigger = nullptr;
    for (const ControlRecord& r : world_.table) {
      // An empty conflict key never matches. If several records share a key, the last one wins.
      if (control == r.conflict_key && *r.conflict_key != '\0') trigger = &r;
    }
    if (trigger == nullptr || digits == e.key.size()) {
      problems_.push_back(e.key + ": no control's conflict key");
      continue;
    }
    // Rules are read key0, key1, ... up to the first gap.
    if (e.key.substr(digits) != std::to_string(next_index[control]++)) {
      problems_.push_back(e.key + ": out of order, never read");
    }
    if (next_index[control] > static_cast<int>(rules::kMaxRulesPerControl)) {
      problems_.push_back(e.key + ": beyond the rules a control may have");
    }
    const std::optional<rules::ConflictRule> rule = rules::ParseConflictRule(e.value);
    if (!rule || rule->targets.empty()) {
      problems_.push_back(e.key + ": no rule");
      continue;
    }
    if (rule->trigger.count == 0 && !rule->trigger.has_range) problems_.push_back(e.key + ": empty trigger");
    // For a bit-set control each trigger code is a bit number. It must lie in 0..31 and be set in
    // the control's mask, and on either option list it must also be an installed option bit.
    // Ranged triggers skip this check.
    if (trigger->mask_kind == settings::kMaskBitSet && !rule->trigger.has_range) {
      for (uint32_t i = 0; i < rule->trigger.count; ++i) {
        const int32_t bit = rule->trigger.codes[i];
        const bool option_list = trigger->id == rules::kCtlInstallableOptions ||
                                 trigger->id == rules::kCtlInstalledOptions;
        if (bit < 0 || bit > 31 || !(trigger->mask >> bit & 1u) ||
            (option_list && !IsOption(bit))) {
          problems_.push_back(e.key + ": bit " + std::to_string(bit) + " is not the control's");
        }
      }
    }
    // A gray-out rule is also looked up by its key through GrayOutTrigger, which must land on the
    // same record found here.
    if (rule->mode == rules::kGrayOutMode && rules::GrayOutTrigger(world_, e.key) != trigger) {
      problems_.push_back(e.key + ": the gray-out trigger is another control");
    }
    for (const rules::Target& t : rule->targets) {
      if (!names_.count(t.name)) problems_.push_back(e.key + ": no control " + t.name);
      if (t.elements.empty()) problems_.push_back(e.key + ": " + t.name + " has no elements");
      if (!t.extra_key.empty() &&
          (conditions == nullptr || !ini_.Find(rules::kSectionAddCondition, t.extra_key))) {
        problems_.push_back(e.key + ": no extra condition " + t.extra_key);
      }
    }
  }
  // The gray-out table built from the whole INI must stay strictly below kGrayOutEntries entries.
  // Each entry's conditions may reach kGrayOutConditions.
  const rules::GrayOutTable grayout = rules::LoadGrayOutRules(ini_);
  EXPECT_LT(grayout.entries().size(), rules::kGrayOutEntries);
  for (const rules::GrayOutEntry& entry : grayout.entries()) {
    EXPECT_LE(entry.conditions.size(), rules::kGrayOutConditions) << entry.name;
  }
  EXPECT_EQ(problems_, std::vector<std::string>{});
}

// Keys below 1000 are control conditions: a control name, or "AND" followed by keys, each a listed
// control condition below 1000 that is not an AND itself. Keys from 1000 up hold 4 to 6 numbers:
// the fifth is an option bit or 0, the sixth another condition key or 0.
TEST_F(ShippedRules, ExtraConditionsNameControlsKeysAndOptions) {
  for (const settings::IniEntry& e : Section(rules::kSectionAddCondition)) {
    if (!IsDecimal(e.key)) problems_.push_back(e.key + ": not a number");
    if (e.value.size() > rules::kAddConditionValueChars) problems_.push_back(e.key + ": too long");
    const std::vector<std::string> fields = Split(e.value, ',');
    if (rules::ParseNumber(e.key) < 1000) {
      const std::string name = fields[0];
      if (names_.count(name)) continue;
      if (name != "AND") {
        problems_.push_back(e.key + ": no control " + name);
        continue;
      }
      for (size_t i = 1; i < fields.size(); ++i) {
        std::string key = fields[i];
        std::erase(key, '(');
        std::erase(key, ')');
        const auto listed = ini_.Find(rules::kSectionAddCondition, key);
        // rfind at position 0 tests for a leading "AND", so nested AND conditions are refused.
        if (!listed || rules::ParseNumber(key) >= 1000 || listed->rfind("AND", 0) == 0) {
          problems_.push_back(e.key + ": " + key + " is no control condition");
        }
      }
      continue;
    }
    if (fields.size() < 4 || fields.size() > 6) problems_.push_back(e.key + ": not 4 to 6 numbers");
    for (const std::string& f : fields) {
      if (!IsDecimal(f)) problems_.push_back(e.key + ": " + f + " is no number");
    }
    if (fields.size() > 4 && fields[4] != "0" && !IsOption(rules::ParseNumber(fields[4]))) {
      problems_.push_back(e.key + ": no option " + fields[4]);
    }
    if (fields.size() > 5 && fields[5] != "0" &&
        !ini_.Find(rules::kSectionAddCondition, fields[5])) {
      problems_.push_back(e.key + ": no condition " + fields[5]);
    }
  }
  EXPECT_EQ(problems_, std::vector<std::string>{});
}

// Both option sections are keyed by an installed option bit. Each comma field of the value is an
// option bit or 0.
TEST_F(ShippedRules, OptionRulesNameInstalledOptionsOnly) {
  for (const char* section : {rules::kSectionOptionDependence, rules::kSectionOptionConflict}) {
    for (const settings::IniEntry& e : Section(section)) {
      if (!IsDecimal(e.key) || !IsOption(rules::ParseNumber(e.key))) {
        problems_.push_back(std::string(section) + " " + e.key + ": no option");
      }
      for (const std::string& f : Split(e.value, ',')) {
        if (!IsDecimal(f) || (f != "0" && !IsOption(rules::ParseNumber(f)))) {
          problems_.push_back(std::string(section) + " " + e.key + ": " + f + " is no option");
        }
      }
    }
  }
  EXPECT_EQ(problems_, std::vector<std::string>{});
}

// The shipped rows at work over the real table.
TEST(ShippedRulesAtWork, ABookletAgainstNupAndATrayWithoutTheOneBelow) {
  settings_test::DevmodeBytes dm;
  settings_test::FakeWorld world(dm);
  const settings::IniText ini(Shipped());
  world.context.services.ini = &ini;
  rules_test::FakeEngine engine;
  rules_test::ScriptedPresenter presenter;
  rules_test::FakePapers papers;
  rules::SheetRules sheet(&ini, controls::ControlTable(), &engine, &presenter, &papers);
  namespace L = devmode_layout;

  // With these three devmode values, checking control 1510 finds one conflict. The scripted yes
  // lets the rule set kMdmNup to 0, and the fourth text of the one message shown is compared.
  dm.Set(L::kMdmDuplexMode, 4);
  dm.Set(L::kMdmNup, 4);
  dm.SetPublic(L::kAnsiPaperSize, 9);
  presenter.answers = {true};
  EXPECT_TRUE(sheet.CheckConflicts(world.context, 1510));
  EXPECT_EQ(dm.Get(L::kMdmNup), 0u);
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0][3], "单面 4 页");

  dm.Set(L::kMdmInstalledOptions, 0);
  presenter.answers = {true};
  // Turning on option 0x10 from no options leaves 0x1C, that is 0x10 | 0x08 | 0x04. One list of
  // the two names that joined is shown.
  EXPECT_TRUE(sheet.ChangeInstalledOption(world.context, 0x10, true));
  EXPECT_EQ(dm.Get(L::kMdmInstalledOptions), 0x1Cu) << "tray 4 brings trays 2 and 3";
  ASSERT_EQ(presenter.lists.size(), 1u);
  EXPECT_EQ(presenter.lists[0].new_names, (std::vector<std::string>{"纸盘 2", "纸盘 3"}))
      << "tray 4 has no name in the fake's strings";
}

}  // namespace
