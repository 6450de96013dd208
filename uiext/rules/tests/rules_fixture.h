// A small control table of real rows, an INI text, and fakes of the engine,
// the conflict dialogs and the paper sizes, for the option rules' tests.
#pragma once

#include <deque>
#include <stdexcept>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "devmode_fixture.h"
#include "ini_text.h"
#include "sheet_rules.h"

namespace rules_test {

using controls::Kind;

// Each item gives the string id of its text, the value stored in the member and the item's key
// name.
inline constexpr controls::Item kNupItems[] = {
    {1411, 0, 0, "ComboNupOff"}, {1412, 2, 0, "ComboNup2"}, {1413, 4, 0, "ComboNup4"}};
inline constexpr controls::Item kDuplexItems[] = {
    {1501, 1, 0, "ComboDuplexBookletOff"}, {1503, 2, 0, "ComboDuplexBookletLongBind"},
    {1504, 4, 0, "ComboDuplexBookletBookleft"}};
inline constexpr controls::Item kPunchItems[] = {{1356, 0, 0, "PunchOff"}, {1357, 3, 0, "PunchLongEdge"}};
inline constexpr controls::Item kPunchNumItems[] = {{1370, 2, 0, "PunchNum2"}, {1371, 3, 0, "PunchNum3"}};
// The density data lie inside ComboDensity's 0x1c000000 mask.
inline constexpr controls::Item kDensityItems[] = {{5101, 0x10000000, 0, "DensDark"},
                                                   {5102, 0x8000000, 0, "DensMiddle"}};
// Both option lists share ids and bit values and differ only in key names, so IsItemShown can hide
// an entry in one list only.
inline constexpr controls::Item kInstallable[] = {
    {4130, 0x4, 0, "UnInstTray2"}, {4131, 0x8, 0, "UnInstTray3"}, {4117, 0x80, 0, "UnInstDuplex"},
    {4121, 0x80000, 0, "UnInstMSFinisher"}, {4122, 0x100000, 0, "UnInstSSFinisher"}};
inline constexpr controls::Item kInstalled[] = {
    {4130, 0x4, 0, "InstTray2"}, {4131, 0x8, 0, "InstTray3"}, {4117, 0x80, 0, "InstDuplex"},
    {4121, 0x80000, 0, "InstMSFinisher"}, {4122, 0x100000, 0, "InstSSFinisher"}};
inline constexpr controls::RadioItem kOrientation[] = {{2026, 2026, 1, 0, ""}, {2027, 2027, 2, 0, ""}};
// Lock job counts as checked when any bit of 0x2 is set; proof print counts as checked when the
// masked value equals 0x2.
inline constexpr controls::CheckRecord kLockJobCheck = {controls::CheckTest::kAnyBit, 0x2, 0, 0, 0};
inline constexpr controls::CheckRecord kProofCheck = {controls::CheckTest::kEquals, 0x2, 0, 0, 0};
// Allows four numeric digits, 0 to 9999; Password and AccessNumber both use this record.
inline constexpr controls::EditRecord kFourDigits = {controls::EditKind::kNumeric, "0123456789", 4,
                                                     0, 9999, 0, 0, 0};

// Only the id, name, kind, member, caption and mask pair vary, and the name fills three name
// fields. Items, checks, edits or fills are set on the returned row.
constexpr controls::ControlRecord Row(uint32_t id, const char* name, Kind kind, const char* member,
                                      uint32_t caption, uint32_t mask_kind = 0,
                                      uint32_t mask = 0) {
  return {id, name, "DLGTAB0", kind, member, name, name, name, caption, 0, mask_kind, mask,
          {}, "", 0, {}, nullptr, nullptr, nullptr, 2, nullptr, 0, controls::Fill::kNone};
}

// Built once on first use. add returns a reference into the vector, which the next push_back may
// reallocate, so each reference is used before the next add.
inline const std::vector<controls::ControlRecord>& Table() {
  static const std::vector<controls::ControlRecord> table = [] {
    std::vector<controls::ControlRecord> t;
    auto add = [&t](controls::ControlRecord r) -> controls::ControlRecord& {
      t.push_back(r);
      return t.back();
    };
    add(Row(1410, "ComboNup", Kind::kCombo, "mdmNup", 1400)).items = kNupItems;
    add(Row(1510, "ComboDuplexBooklet", Kind::kCombo, "mdmDuplexMode", 1500)).items = kDuplexItems;
    add(Row(1306, "ComboPunch", Kind::kCombo, "mdmHolePunch", 1304)).items = kPunchItems;
    // ComboPunchNum follows ComboPunch, whose name is a prefix of it; the trigger lookup prefers
    // the exact name.
    add(Row(1308, "ComboPunchNum", Kind::kCombo, "mdmHolePunchNumber", 0)).items = kPunchNumItems;
    add(Row(1303, "ComboStaple", Kind::kCombo, "mdmStaple", 1301));
    auto& paper = add(Row(2002, "ComboPaperSize", Kind::kCombo, "dmPaperSize", 2001));
    paper.fill = controls::Fill::kPapers;
    // The output paper's 0x7FFFFFFF mask leaves out the top bit.
    auto& out = add(Row(2006, "CBOutPaper", Kind::kCombo, "mdmOutputPaper", 2004, 2, 0x7FFFFFFF));
    out.fill = controls::Fill::kPapers;
    add(Row(2024, "RadioOrientation", Kind::kRadioGroup, "dmOrientation", 2024)).radio_items =
        kOrientation;
    add(Row(2029, "ChkProofPrint", Kind::kCheckBox, "mdmOtherSettings", 2029, 1, 0x2)).check =
        &kProofCheck;
    add(Row(2009, "EditScaling", Kind::kEdit, "mdmScaleSize", 2008));
    add(Row(5005, "ChkLockJob", Kind::kCheckBox, "mdmSecurity", 5005, 1, 0x2)).check =
        &kLockJobCheck;
    add(Row(5004, "AccessNumber", Kind::kEdit, "mdmAccessNumber", 5003)).edit = &kFourDigits;
    add(Row(5007, "Password", Kind::kEdit, "mdmJobPassword", 5006)).edit = &kFourDigits;
    add(Row(5012, "ComboDensity", Kind::kCombo, "mdmDistribution", 5011, 1, 0x1c000000)).items =
        kDensityItems;
    add(Row(4003, "InstallableOption", Kind::kList, "mdmInstalledOptions", 4002, 1, 0xffffffff))
        .items = kInstallable;
    add(Row(4007, "InstalledOption", Kind::kList, "mdmInstalledOptions", 4006, 1, 0xffffffff))
        .items = kInstalled;
    return t;
  }();
  return table;
}

// Searches the table linearly by id; an id outside the table throws, which fails the test.
inline const controls::ControlRecord& Record(uint32_t id) {
  for (const controls::ControlRecord& r : Table()) {
    if (r.id == id) return r;
  }
  throw std::logic_error("no such row");
}

// Answers engine queries from maps that the tests fill: caption and item texts by string id, paper
// names by code, selected list data by control id, and hidden item keys. rebuilt records each tray
// set passed to RebuildPaperSources.
struct FakeEngine : controls::EngineQueries {
  std::optional<std::string> Text(uint32_t id) override {
    const auto it = strings.find(id);
    if (it == strings.end()) return std::nullopt;
    return it->second;
  }
  // Gives the names of paper codes, which the combos filled with papers use.
  std::optional<std::string> ServiceEntryName(const controls::ControlRecord&, int32_t code) override {
    const auto it = papers.find(code);
    if (it == papers.end()) return std::nullopt;
    return it->second;
  }
  // No extra list entries exist, so their names are never found.
  std::optional<std::string> ExtraListEntryName(const controls::ControlRecord&, int32_t) override {
    return std::nullopt;
  }
  std::optional<int32_t> SelectedData(uint32_t id) override {
    const auto it = selected.find(id);
    if (it == selected.end()) return std::nullopt;
    return it->second;
  }
  bool IsItemShown(std::string_view key) override { return !hidden.count(std::string(key)); }
  void RebuildPaperSources(int tray_set) override { rebuilt.push_back(tray_set); }

  std::map<uint32_t, std::string> strings = {
      {1400, "单面 N 页(&N)"}, {1411, "关闭"}, {1412, "单面 2 页"}, {1413, "单面 4 页"},
      {1500, "双面打印／小册子(&D)"}, {1501, "关闭"}, {1503, "长边装订"}, {1504, "小册子左边装订"},
      {2001, "原始文档大小(&I)"}, {2029, "校样打印(&N)"}, {9001, "开启"}, {9002, "关闭"},
      {5005, "锁定作业(&J)"}, {5006, "密码"}, {5003, "接入码"}, {2024, "方向"}, {2026, "纵向"},
      {4130, "纸盘 2"}, {4131, "纸盘 3"}, {4117, "双面打印部件"}, {4121, "多钉装订器"},
      {4122, "单钉装订器"}};
  // A5 (11) has a name here but no dimensions in FakePapers.
  std::map<int32_t, std::string> papers = {{9, "A4"}, {1, "Letter"}, {11, "A5"}};
  std::map<uint32_t, int32_t> selected;
  std::set<std::string> hidden;
  std::vector<int> rebuilt;
};

// Answers the conflict dialogs from a script and keeps what they showed.
struct ScriptedPresenter : rules::ConflictPresenter {
  bool ShowConflicts(settings::ExtensionContext& context) override {
    shown.push_back(context.conflict_texts);
    return Next();
  }
  bool ShowOptionConflict(settings::ExtensionContext& context,
                          const rules::OptionConflictLists& l) override {
    // Keeps texts 0 and 4, which hold the old and new option masks that the option tests check.
    option_texts.push_back({context.conflict_texts[0], context.conflict_texts[4]});
    lists.push_back(l);
    return Next();
  }
  bool Next() {
    // An empty queue throws, so a dialog that a test did not script fails the test instead of
    // getting a default answer.
    if (answers.empty()) throw std::logic_error("a dialog nobody expected");
    const bool resolve = answers.front();
    answers.pop_front();
    return resolve;
  }
  std::deque<bool> answers;  // true: Resolve
  std::vector<std::array<std::string, 5>> shown;
  std::vector<std::pair<std::string, std::string>> option_texts;
  std::vector<rules::OptionConflictLists> lists;
};

// Gives paper dimensions by code: A4 in tenths of a millimetre, Letter in hundredths of an inch,
// and code 600 with unit 7, which no conversion knows.
struct FakePapers : rules::PaperSizes {
  std::optional<rules::PaperDimensions> Find(int32_t code) override {
    const auto it = sizes.find(code);
    if (it == sizes.end()) return std::nullopt;
    return it->second;
  }
  std::map<int32_t, rules::PaperDimensions> sizes = {
      {9, {2100, 2970, rules::kUnitTenthMillimetre}},  // A4
      {1, {850, 1100, rules::kUnitHundredthInch}},     // Letter
      {600, {1000, 1480, 7}}};                         // a unit nobody knows
};

// A sheet over a devmode and an INI text.
struct Sheet {
  // Members are built in declaration order, so dm is declared before world, which wraps it, and
  // ini, engine, presenter and papers are declared before rules, which takes their addresses.
  explicit Sheet(const std::string& ini_text)
      : ini(ini_text), world(dm), rules(&ini, Table(), &engine, &presenter, &papers) {
    // The context reads INI text through the sheet's own ini, the same object the rules hold.
    world.context.services.ini = &ini;
    world.context.services.controls = nullptr;
  }
  settings::ExtensionContext& context() { return world.context; }
  uint32_t Get(uint32_t priv) const { return dm.Get(priv); }
  void Set(uint32_t priv, uint32_t v) { dm.Set(priv, v); }
  // Check takes a control id from Table, not a devmode member.
  bool Check(uint32_t id) { return rules.CheckConflicts(world.context, id); }

  settings_test::DevmodeBytes dm;
  settings::IniText ini;
  FakeEngine engine;
  ScriptedPresenter presenter;
  FakePapers papers;
  settings_test::FakeWorld world;
  rules::SheetRules rules;
};

}  // namespace rules_test
