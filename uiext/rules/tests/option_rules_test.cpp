/*
 * Exercises the sheet rules against small INI texts through the Sheet fixture: conflict checks
 * answered by a scripted presenter, gray-out evaluation, extra conditions and installed-option
 * changes. Each test builds a fresh Sheet, sets devmode members, calls one rule entry point, then
 * checks the stored members and what the presenter recorded. The presenter throws on a dialog with
 * no answer left, so each answer queue also fixes how many dialogs a path may open.
 */
#include "option_rules.h"

#include <gtest/gtest.h>

#include "rules_fixture.h"

namespace {

namespace L = devmode_layout;
using controls::GrayOut;
using rules_test::Record;
using rules_test::Sheet;

using Texts = std::array<std::string, 5>;

// Booklet against N-up; N-up off against proof print (a nested rule); N-up
// against the paper size, the access code and the password; two rules that
// resolve each other in a ring.
const char kConflicts[] = R"([ConflictConditions]
ComboDuplexBooklet0=(4-5),0,0,(ComboNup,0,0,(2-16),0)
ComboNup0=(0),0,0,(ChkProofPrint,0,0,1,0)
ComboNup1=(2),0,0,(ComboPaperSize,0,0,(11),70)
ComboNup2=(16),0,0,(Password,0,0,(0-9999),0)(AccessNumber,0,0,(1-999),0)
ComboNup3=(4),0,1,(ComboStaple,0,0,(0-),0)
ComboNup4=(9),0,0,(ComboStaple,0,0,(1-),0,1)
ComboStaple0=(0-),0,0,(ComboPunch,0,0,(0-),1)
ComboPunch0=(0-),0,0,(ComboStaple,0,0,(0-),2)
[AddCondition]
1=ComboDuplexBooklet,(1)
)";

// Duplex 4 is in (4-5) and N-up 4 is in (2-16), so the first dialog asks. Resolving stores the
// rule's 0, which now matches ComboNup0's (0) and opens the nested proof-print dialog; that target
// is resolved to 0 as well.
TEST(ConflictCheck, ResolvingChangesTheTargetAndRunsItsOwnRules) {
  Sheet s(kConflicts);
  s.Set(L::kMdmDuplexMode, 4);
  s.Set(L::kMdmNup, 4);
  s.Set(L::kMdmOtherSettings, 0x2);
  s.presenter.answers = {true, true};
  EXPECT_TRUE(s.Check(1510));
  EXPECT_EQ(s.Get(L::kMdmNup), 0u);
  EXPECT_EQ(s.Get(L::kMdmOtherSettings), 0u) << "the nested rule of ComboNup resolved";
  ASSERT_EQ(s.presenter.shown.size(), 2u);
  // The five texts are the trigger's caption and current item, the target's caption, the target's
  // current item and the item of the new value.
  EXPECT_EQ(s.presenter.shown[0],
            (Texts{"双面打印／小册子(&D)", "小册子左边装订", "单面 N 页(&N)", "单面 4 页", "关闭"}));
  EXPECT_EQ(s.presenter.shown[1], (Texts{"单面 N 页(&N)", "关闭", "校样打印(&N)", "开启", "关闭"}));
}

TEST(ConflictCheck, DeclineAtEachLevel) {
  const struct {
    std::deque<bool> answers;
    bool accepted;
    uint32_t nup;
    uint32_t other;
    const char* why;
  } cases[] = {
      {{false}, false, 4, 0x2, "declined at once: nothing changes"},
      {{true, false}, false, 0, 0x2, "nested decline: the resolved target keeps its value"},
      {{true, true}, true, 0, 0, "both resolved"},
  };
  // A nested decline fails the whole check yet leaves N-up at 0, so resolutions already made stay.
  // The empty queue shows that each case opened exactly its scripted dialogs.
  for (const auto& c : cases) {
    Sheet s(kConflicts);
    s.Set(L::kMdmDuplexMode, 5);
    s.Set(L::kMdmNup, 4);
    s.Set(L::kMdmOtherSettings, 0x2);
    s.presenter.answers = c.answers;
    EXPECT_EQ(s.Check(1510), c.accepted) << c.why;
    EXPECT_EQ(s.Get(L::kMdmNup), c.nup) << c.why;
    EXPECT_EQ(s.Get(L::kMdmOtherSettings), c.other) << c.why;
    EXPECT_TRUE(s.presenter.answers.empty()) << c.why;
  }
}

// Each case passes without a dialog: duplex 2 is outside (4-5), 2024 has no rule line, 9999 has no
// table row, and the empty text has no rules.
TEST(ConflictCheck, NoConflictNoRulesOrNoRecordIsAccepted) {
  Sheet s(kConflicts);
  s.Set(L::kMdmDuplexMode, 2);  // not a booklet
  s.Set(L::kMdmNup, 4);
  EXPECT_TRUE(s.Check(1510));
  EXPECT_TRUE(s.Check(2024)) << "no rules";
  EXPECT_TRUE(s.Check(9999)) << "no record";
  EXPECT_TRUE(s.presenter.shown.empty());
  Sheet none("");
  none.Set(L::kMdmDuplexMode, 4);
  EXPECT_TRUE(none.Check(1510)) << "no INI file";
}

// N-up 2 triggers ComboNup1 on paper 11. Instead of the rule's 70, the default paper is stored: A4
// (9) for iMeasure 0 and Letter (1) for 1.
TEST(ConflictCheck, PaperCombosResolveToTheDefaultPaper) {
  for (const auto& [measure, code, name] :
       {std::tuple{0, 9, "A4"}, std::tuple{1, 1, "Letter"}}) {
    Sheet s(kConflicts);
    s.world.profile["intl/iMeasure"] = measure;
    s.Set(L::kMdmNup, 2);
    s.dm.SetPublic(L::kAnsiPaperSize, 11);
    s.presenter.answers = {true};
    EXPECT_TRUE(s.Check(1410));
    EXPECT_EQ(s.dm.GetPublic(L::kAnsiPaperSize), code) << "not the rule's 70";
    EXPECT_EQ(s.presenter.shown[0][3], "A5");
    EXPECT_EQ(s.presenter.shown[0][4], name);
  }
}

// Both targets of ComboNup2 match (1234 in 0-9999, 77 in 1-999), so two dialogs open, and the edit
// values show as four stars.
TEST(ConflictCheck, TheAccessCodeAndThePasswordShowAsStars) {
  Sheet s(kConflicts);
  s.Set(L::kMdmNup, 16);
  s.Set(L::kMdmJobPassword, 1234);
  s.Set(L::kMdmAccessNumber, 77);
  s.presenter.answers = {true, true};
  EXPECT_TRUE(s.Check(1410));
  ASSERT_EQ(s.presenter.shown.size(), 2u);
  EXPECT_EQ(s.presenter.shown[0][3], "****");
  EXPECT_EQ(s.presenter.shown[0][4], "****");
  EXPECT_EQ(s.presenter.shown[1][3], "****");
  EXPECT_EQ(s.Get(L::kMdmJobPassword), 0u);
}

// ComboNup3 has mode 1 and is ignored here, although staple 2 is in (0-). ComboNup4's target is
// skipped because its extra condition 1, ComboDuplexBooklet,(1), is true with duplex 2.
TEST(ConflictCheck, GrayOutLinesAndTargetsWhoseExtraConditionHoldsAreSkipped) {
  Sheet s(kConflicts);
  s.Set(L::kMdmNup, 4);  // ComboNup3 is a gray-out line
  s.Set(L::kMdmStaple, 2);
  EXPECT_TRUE(s.Check(1410));
  s.Set(L::kMdmNup, 9);  // ComboNup4's target has extra condition 1
  s.Set(L::kMdmDuplexMode, 2);  // condition 1 true: duplex is not 1
  EXPECT_TRUE(s.Check(1410));
  EXPECT_TRUE(s.presenter.shown.empty());
  EXPECT_EQ(s.Get(L::kMdmStaple), 2u);
}

// Staple 0 makes ComboStaple0 set punch to 1, then ComboPunch0 sets staple to 2, and so round the
// ring. After eight nested dialogs the check returns false, with 11 of the 20 answers unused.
TEST(ConflictCheck, RulesResolvingEachOtherInARingAreDeclinedAfterEightNestings) {
  Sheet s(kConflicts);
  s.presenter.answers = std::deque<bool>(20, true);
  EXPECT_FALSE(s.Check(1303));
  EXPECT_EQ(s.presenter.shown.size(), 9u) << "the top check and 8 nested ones asked";
}

// Gray-out lines use mode 1. H keeps the target's value while graying it; a number forces that
// value.
const char kGrayOut[] = R"([ConflictConditions]
ComboPunch0=(0),0,1,(ComboPunchNum,0,0,(2-4),H)
ComboPunchNum0=(4),0,1,(ComboStaple,0,0,(0-),0)
ComboNup0=(2-16),0,1,(ComboDensity,0,0,(0-),134217728)
ComboDuplexBooklet0=(4-5),0,1,(ChkProofPrint,0,0,(0-),H,3)
LBPCustom0=(1-5),0,1,(BtnCustom,0,0,0,H)
[AddCondition]
3=ComboNup,(0)
)";

// Punch 0 matches (0) and punch number 3 is in (2-4), so the number is grayed but keeps its value.
// No gray-out line targets ComboNup, hence kNoRule.
TEST(GrayOut, HoldValueDisablesWithoutChanging) {
  Sheet s(kGrayOut);
  s.Set(L::kMdmHolePunch, 0);
  s.Set(L::kMdmHolePunchNumber, 3);
  const auto r = s.rules.EvaluateGrayOut(s.context(), Record(1308));
  EXPECT_EQ(r.state, GrayOut::kGrayed);
  EXPECT_FALSE(r.forced);
  EXPECT_EQ(s.Get(L::kMdmHolePunchNumber), 3u);
  s.Set(L::kMdmHolePunch, 3);
  EXPECT_EQ(s.rules.EvaluateGrayOut(s.context(), Record(1308)).state, GrayOut::kClear);
  EXPECT_EQ(s.rules.EvaluateGrayOut(s.context(), Record(1410)).state, GrayOut::kNoRule);
}

// Punch number 4 matches ComboPunchNum0, forcing staple from 2 to 0. The second call finds 0
// already stored and forces nothing.
TEST(GrayOut, ForcedValueIsStoredOnce) {
  Sheet s(kGrayOut);
  s.Set(L::kMdmHolePunch, 3);
  s.Set(L::kMdmHolePunchNumber, 4);
  s.Set(L::kMdmStaple, 2);
  const auto first = s.rules.EvaluateGrayOut(s.context(), Record(1303));
  EXPECT_EQ(first.state, GrayOut::kGrayed);
  EXPECT_TRUE(first.forced);
  EXPECT_EQ(s.Get(L::kMdmStaple), 0u);
  EXPECT_FALSE(s.rules.EvaluateGrayOut(s.context(), Record(1303)).forced) << "already there";
}

// The trailing digits are dropped from the key. An exact row name wins; otherwise the first row in
// table order whose name the rest starts with is used.
TEST(GrayOut, TheTriggerIsTheRecordNamedByTheKeyWithoutItsDigits) {
  // "ComboPunchNum0" begins with "ComboPunch", an earlier record.
  EXPECT_EQ(rules::GrayOutTrigger(Sheet("").rules.world(), "ComboPunchNum0")->id, 1308u);
  EXPECT_EQ(rules::GrayOutTrigger(Sheet("").rules.world(), "ComboPunchX1")->id, 1306u)
      << "no exact name: the first prefix";
  EXPECT_EQ(rules::GrayOutTrigger(Sheet("").rules.world(), "Nothing0"), nullptr);
  const struct {
    uint32_t punch, number;
    GrayOut state;
  } cases[] = {{3, 4, GrayOut::kGrayed}, {4, 2, GrayOut::kClear}};
  // Number 4 grays staple whatever the punch value is; number 2 misses (4).
  for (const auto& c : cases) {
    Sheet s(kGrayOut);
    s.Set(L::kMdmHolePunch, c.punch);
    s.Set(L::kMdmHolePunchNumber, c.number);
    EXPECT_EQ(s.rules.EvaluateGrayOut(s.context(), Record(1303)).state, c.state)
        << c.punch << "/" << c.number;
  }
}

// N-up 2 forces the DensMiddle data 0x8000000: 0x80000000 | 0x08000000 | 0x20000000 = 0xA8000000.
TEST(GrayOut, ForcedDensityIsNormalised) {
  Sheet s(kGrayOut);
  s.Set(L::kMdmNup, 2);
  s.Set(L::kMdmDistribution, 0x80000000);  // numbering on, every page, no density
  EXPECT_TRUE(s.rules.EvaluateGrayOut(s.context(), Record(5012)).forced);
  EXPECT_EQ(s.Get(L::kMdmDistribution), 0xA8000000u) << "medium, and bit 29 for every page";
}

// Extra key 3 is ComboNup,(0). It holds for N-up 2, so duplex 4 grays proof print; it fails for
// N-up 0, which leaves the box clear.
TEST(GrayOut, AConditionWithAnExtraConditionAppliesOnlyWhenItHolds) {
  for (const auto& [nup, state] : {std::pair{2u, GrayOut::kGrayed}, std::pair{0u, GrayOut::kClear}}) {
    Sheet s(kGrayOut);
    s.Set(L::kMdmDuplexMode, 4);
    s.Set(L::kMdmNup, nup);
    EXPECT_EQ(s.rules.EvaluateGrayOut(s.context(), Record(2029)).state, state) << nup;
  }
}

// The arguments are the target name, the trigger key's name and the trigger value; only 3, within
// LBPCustom0's (1-5), grays the target.
TEST(GrayOut, ByNameForControlsOutsideTheTable) {
  Sheet s(kGrayOut);
  EXPECT_TRUE(rules::GrayOutByName(s.rules.world(), "BtnCustom", "LBPCustom", 3));
  EXPECT_FALSE(rules::GrayOutByName(s.rules.world(), "BtnCustom", "LBPCustom", 9));
  EXPECT_FALSE(rules::GrayOutByName(s.rules.world(), "BtnCustom", "Other", 3));
  EXPECT_FALSE(rules::GrayOutByName(s.rules.world(), "NoEntry", "LBPCustom", 3));
}

// Seventy new targets stop at the entry limit before T64. Twenty more conditions on T0 stop at its
// condition limit, and its forced value comes from the last C line.
TEST(GrayOut, TheTableKeepsItsLimits) {
  std::string text = "[ConflictConditions]\n";
  for (int i = 0; i < 70; ++i) text += "K" + std::to_string(i) + "=(1),0,1,(T" + std::to_string(i) + ",0,0,1,5)\n";
  for (int i = 0; i < 20; ++i) text += "C" + std::to_string(i) + "=(1),0,1,(T0,0,0,1," + std::to_string(i) + ")\n";
  text += "Long=(1),0,1,(" + std::string(64, 'N') + ",0,0,1,5)\n";
  const rules::GrayOutTable table = rules::LoadGrayOutRules(settings::IniText(text));
  EXPECT_EQ(table.entries().size(), rules::kGrayOutEntries);
  ASSERT_NE(table.Find("T0"), nullptr);
  EXPECT_EQ(table.Find("T0")->conditions.size(), rules::kGrayOutConditions);
  EXPECT_EQ(table.Find("T0")->forced, 19) << "the last line naming the target sets it";
  EXPECT_EQ(table.Find("T64"), nullptr);

  // A 64-character name is dropped, not cut to 63; a 63-character name fits. A 64-character key
  // drops its whole line, so T never appears.
  const rules::GrayOutTable names = rules::LoadGrayOutRules(settings::IniText(
      "[ConflictConditions]\nA0=(1),0,1,(" + std::string(64, 'N') + ",0,0,1,5)(" +
      std::string(63, 'M') + ",0,0,1,5)\n" + std::string(64, 'K') + "=(1),0,1,(T,0,0,1,5)\n"));
  EXPECT_EQ(names.Find(std::string(64, 'N')), nullptr) << "too long: not stored, never cut";
  EXPECT_EQ(names.Find(std::string(63, 'N')), nullptr);
  EXPECT_NE(names.Find(std::string(63, 'M')), nullptr);
  EXPECT_EQ(names.Find("T"), nullptr) << "its condition's key is too long";
}

// As the tests below trace, numeric lines give the paper's width and height limits, then an option
// bit, then a nested key.
const std::string kExtra = R"([AddCondition]
1=ComboNup,(0)
2=and,(7,1)
7=ComboDuplexBooklet,(1)
5=AND,(5)
6=AND,(1000)
8=NoSuchControl,(1)
1000=2000,2200,2900,3000
1001=2100,2200,2700,2800
1002=0,0,0,0,7
1003=0,0,0,0,0,1
1004=0,0,0,0,0,1004
1005=0,0,0,0,99999999999,1005
1010=0,0,0,0,0,1011
1011=0,0,0,0,0,1012
1012=0,0,0,0,0,1013
1013=0,0,0,0,0,1014
1014=0,0,0,0,0,1015
1015=0,0,0,0,0,1016
1016=0,0,0,0,0,1017
1017=0,0,0,0,0,1018
1018=0,0,0,0,0,1019
1019=0,0,0,0,7
)"
    "20=ComboNup,(0" + std::string(243, ',') + ")\n"  // 255 characters: too long for its room
    "21=ComboNup,(0" + std::string(242, ',') + ")\n";


// A control condition is true when the member misses its set, so key 1 holds for N-up 2. The
// lower-case and list of 7 and 1 is true once either key is, so duplex 2 alone or N-up 2 alone
// makes it true.
TEST(ExtraConditions, ControlConditionsAndAndLists) {
  const struct {
    uint32_t nup, duplex;
    const char* key;
    bool flag;
  } cases[] = {
      {0, 1, "1", false}, {2, 1, "1", true},  // true when the value does not match
      {0, 1, "2", false}, {0, 2, "2", true}, {2, 1, "2", true},
      {2, 2, "5", false},  // an AND listing itself
      {2, 2, "6", false},  // listed keys must be control conditions
      {2, 2, "8", false}, {2, 2, "9", false}, {2, 2, "", false},
      {2, 1, "21", true},   // 254 characters: read whole
      {2, 1, "20", false},  // one more: skipped, never read cut short
  };
  for (const auto& c : cases) {
    Sheet s(kExtra);
    s.Set(L::kMdmNup, c.nup);
    s.Set(L::kMdmDuplexMode, c.duplex);
    EXPECT_EQ(rules::EvaluateExtraCondition(s.rules.world(), s.context(), c.key), c.flag)
        << c.key << " nup " << c.nup << " duplex " << c.duplex;
  }
}

// A4, 2100 by 2970 tenths, fits 2000-2200 by 2900-3000 but not a height of 2700-2800. Letter's 850
// by 1100 hundredths meets limits scaled by 100/254. For 1000 these are about 787-866 by
// 1141-1181, which 1100 misses; for 1001 they are 826-866 by 1062-1102, which it fits. Output
// paper 0x80000001 gives code 1, Letter, in place of A4.
TEST(ExtraConditions, PaperConditionsInBothUnits) {
  const struct {
    int16_t paper;
    uint32_t output_paper;
    const char* key;
    bool flag;
  } cases[] = {
      {9, 0, "1000", true},  {9, 0, "1001", false},     // A4 in tenths of a millimetre
      {1, 0, "1000", false}, {1, 0, "1001", true},      // Letter: limits x 100 / 254
      {9, 0x80000001, "1001", true},                    // the output paper when it is on
      {600, 0, "1000", false},                          // a unit nobody knows
      {77, 0, "1000", false},                           // a paper without dimensions
  };
  for (const auto& c : cases) {
    Sheet s(kExtra);
    s.Set(L::kMdmInstalledOptions, 0x80);
    s.dm.SetPublic(L::kAnsiPaperSize, c.paper);
    s.Set(L::kMdmOutputPaper, c.output_paper);
    EXPECT_EQ(rules::EvaluateExtraCondition(s.rules.world(), s.context(), c.key), c.flag)
        << c.key << " paper " << c.paper;
  }
}

// Key 1002 tests only bit 7, the duplex bit 0x80, and holds while that bit is not installed. Keys
// 1010 to 1019 nest one per line: from 1012 the chain stays within depth 8, but from 1010 it does
// not.
TEST(ExtraConditions, OptionBitsNestingAndRings) {
  Sheet s(kExtra);
  s.dm.SetPublic(L::kAnsiPaperSize, 9);
  const auto flag = [&s](const char* key) {
    return rules::EvaluateExtraCondition(s.rules.world(), s.context(), key);
  };
  EXPECT_TRUE(flag("1002")) << "duplex not installed";
  EXPECT_TRUE(flag("1012")) << "7 levels down to 1019";
  EXPECT_FALSE(flag("1010")) << "9 levels: beyond depth 8";
  s.Set(L::kMdmInstalledOptions, 0x80);
  EXPECT_FALSE(flag("1002"));
  s.Set(L::kMdmNup, 2);
  EXPECT_TRUE(flag("1003")) << "the nested condition holds";
  EXPECT_FALSE(flag("1004")) << "names itself";
  EXPECT_FALSE(flag("1005")) << "a saturated option bit names no option";
}

// Dependences list alternative groups of option bits, each group ended by 0. A conflict line names
// the bit that must go when the key's bit is added.
const char kOptions[] = R"([OptionDependence]
19=7,3,0,7,0
20=7,0
2=30,0
23=20,14,0
[OptionConflict]
19=20
20=19
)";

// Bit 2 depends only on bit 30, which names no option, and bit 27 is refused.
TEST(OptionChange, WithoutDependencesOnlyTheOptionChangesAndNoDialogShows) {
  Sheet s(kOptions);
  s.Set(L::kMdmInstalledOptions, 0x80);
  EXPECT_TRUE(s.rules.ChangeInstalledOption(s.context(), 0x4, true));
  EXPECT_EQ(s.Get(L::kMdmInstalledOptions), 0x84u) << "a dependence on bit 30 names no option";
  EXPECT_TRUE(s.rules.ChangeInstalledOption(s.context(), 0x4, false));
  EXPECT_EQ(s.Get(L::kMdmInstalledOptions), 0x80u);
  EXPECT_FALSE(s.rules.ChangeInstalledOption(s.context(), 1u << 27, true)) << "beyond bit 24";
  EXPECT_EQ(s.Get(L::kMdmInstalledOptions), 0x80u);
  EXPECT_TRUE(s.presenter.lists.empty());
}

// Tray 2 satisfies neither of bit 19's groups, {7,3} and {7}, so the first group is added:
// 0x4|0x8|0x80|0x80000 = 0x8008C. The dialog texts are both masks in decimal, 4 and 524428, and
// declining keeps 0x4.
TEST(OptionChange, AddingAnOptionWhoseDependenceIsMissingAsksFirst) {
  for (bool resolve : {true, false}) {
    Sheet s(kOptions);
    s.Set(L::kMdmInstalledOptions, 0x4);
    s.presenter.answers = {resolve};
    EXPECT_EQ(s.rules.ChangeInstalledOption(s.context(), 0x80000, true), resolve);
    EXPECT_EQ(s.Get(L::kMdmInstalledOptions), resolve ? 0x8008Cu : 0x4u);
    ASSERT_EQ(s.presenter.lists.size(), 1u);
    EXPECT_EQ(s.presenter.option_texts[0], std::pair(std::string("4"), std::string("524428")));
    EXPECT_EQ(s.presenter.lists[0].old_names, (std::vector<std::string>{"纸盘 2"}));
    EXPECT_EQ(s.presenter.lists[0].new_names,
              (std::vector<std::string>{"纸盘 2", "纸盘 3", "双面打印部件", "多钉装订器"}));
  }
}

// Duplex already satisfies the group {7}, so nothing is added. Bit 20 conflicts with 19 and is
// removed.
TEST(OptionChange, AddingAConflictingOptionRemovesTheOther) {
  Sheet s(kOptions);
  s.Set(L::kMdmInstalledOptions, 0x100080);  // duplex and single-staple finisher
  s.presenter.answers = {true};
  EXPECT_TRUE(s.rules.ChangeInstalledOption(s.context(), 0x80000, true));
  EXPECT_EQ(s.Get(L::kMdmInstalledOptions), 0x80080u);
}

// Every group of bit 19 contains bit 7, so removing 0x80 also removes 0x80000.
TEST(OptionChange, RemovingAnOptionOthersDependOnRemovesThemToo) {
  Sheet s(kOptions);
  s.Set(L::kMdmInstalledOptions, 0x80084);
  s.presenter.answers = {true};
  EXPECT_TRUE(s.rules.ChangeInstalledOption(s.context(), 0x80, false));
  EXPECT_EQ(s.Get(L::kMdmInstalledOptions), 0x4u);
  EXPECT_EQ(s.presenter.lists[0].new_names, (std::vector<std::string>{"纸盘 2"}));
}

// A name is left out only when its entries in both lists are hidden. Bit 10 has no entry at all.
TEST(OptionChange, TheDialogLeavesOutOptionsBothListsHide) {
  Sheet s(kOptions);
  s.engine.hidden = {"UnInstTray3", "InstTray3"};
  EXPECT_EQ(rules::OptionNames(s.rules.world(), 0x8008C),
            (std::vector<std::string>{"纸盘 2", "双面打印部件", "多钉装订器"}));
  s.engine.hidden = {"UnInstTray3"};
  EXPECT_EQ(rules::OptionNames(s.rules.world(), 0x8).size(), 1u);
  EXPECT_TRUE(rules::OptionNames(s.rules.world(), 0x400).empty()) << "no list entry names it";
}

// Option 23 needs the group {20,14}, so adding 20 while 23 is set completes the group with bit 14.
// Adding 2, or adding to an already complete group, changes nothing.
TEST(OptionChange, PropagationAddsTheGroupThatTheAddedOptionCompletes) {
  Sheet s(kOptions);
  const uint32_t mask = (1u << 23) | (1u << 20);
  EXPECT_EQ(rules::PropagateOptionDependence(&s.ini, mask, 20), mask | (1u << 14));
  EXPECT_EQ(rules::PropagateOptionDependence(&s.ini, mask, 2), mask);
  EXPECT_EQ(rules::PropagateOptionDependence(&s.ini, mask | (1u << 14), 20), mask | (1u << 14));
}

// The selected entry's data 0x4 is added after one reset to the standard defaults, and the paper
// sources are rebuilt for tray sets 0 and 1.
TEST(OptionsPage, AddResetsTheSettingsChangesTheOptionAndPicksTheBins) {
  Sheet s(kOptions);
  s.Set(L::kMdmInstalledOptions, 0x80);
  s.engine.selected[4003] = 0x4;
  EXPECT_TRUE(rules::ChangeOptionOnPage(s.rules.world(), s.context(), 4003, true));
  EXPECT_EQ(s.world.std_default_calls, 1);
  EXPECT_EQ(s.Get(L::kMdmInstalledOptions), 0x84u);
  EXPECT_EQ(s.engine.rebuilt, (std::vector<int>{0, 1}));
  EXPECT_EQ(s.Get(L::kMdmOutBin), 0x41u) << "the reset's bin is no offered bin";
}

// The extra line makes the installable list a trigger, since the selected data's bit 2 matches
// code 2. Declining restores 0x80, and the dialog names the trigger item by the selected entry's
// text.
TEST(OptionsPage, ADeclinedConflictOfTheListRestoresTheOptions) {
  Sheet s(std::string(kOptions) +
          "[ConflictConditions]\nInstallableOption0=(2),0,0,(ComboStaple,1,0,(0),0)\n");
  s.Set(L::kMdmInstalledOptions, 0x80);
  s.engine.selected[4003] = 0x4;
  s.presenter.answers = {false};
  EXPECT_FALSE(rules::ChangeOptionOnPage(s.rules.world(), s.context(), 4003, true));
  EXPECT_EQ(s.Get(L::kMdmInstalledOptions), 0x80u);
  EXPECT_EQ(s.presenter.shown.size(), 1u);
  EXPECT_EQ(s.presenter.shown[0][1], "纸盘 2") << "the selected entry's data, as its name";
}

}  // namespace
