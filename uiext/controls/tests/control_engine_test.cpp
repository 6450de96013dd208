/*
 * Exercises ControlEngine over fakes. Page bundles the devmode bytes, a fake world, a fake surface
 * holding a chosen set of control ids, INI text, and fakes of the strings, media lists and rules.
 * Tests fill pages or dialogs through InitPageControls or InitDialogControls, feed notifications
 * through DispatchControlCommand, and then check the devmode members and the fake surface.
 * RefreshPage, RebuildPaperSources and the engine's lookup queries are checked the same way. Some
 * tests build a fresh engine for each call, while others keep one across steps.
 */
#include "control_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "devmode_fixture.h"
#include "fake_surface.h"
#include "ini_text.h"

namespace {

using controls::ControlEngine;
using controls_test::FakeMedia;
using controls_test::FakeRules;
using controls_test::FakeSurface;
using controls_test::FakeTexts;
using settings_test::DevmodeBytes;
using settings_test::FakeWorld;
namespace L = devmode_layout;

// An engine over a devmode, a dialog holding the given controls, and fakes
// of the strings, the media lists and the rules.
struct Page {
  // env points into this Page's own members, so a Page must not be copied or moved. dm is declared
  // before world because world is built from it.
  explicit Page(std::set<uint32_t> ids, const char* ini_text = "")
      : world(dm), surface(std::move(ids)), ini(ini_text) {
    world.context.services.ini = &ini;
    env.context = &world.context;
    env.surface = &surface;
    env.media = &media;
    env.texts = &texts;
    env.rules = &rules;
  }
  ControlEngine Engine() { return ControlEngine(env); }

  DevmodeBytes dm;
  FakeWorld world;
  FakeSurface surface;
  settings::IniText ini;
  FakeTexts texts;
  FakeMedia media;
  FakeRules rules;
  controls::EngineEnvironment env;
};

// FakeTexts answers "S<id>" for an id it has no entry for, which is how "S5000" matches page
// 5000's caption. Any other caption falls to DLGTAB5.
TEST(PageDialog, NamesThePageByItsCaption) {
  FakeTexts texts;
  texts.texts = {{1000, "设置"}, {4000, "设备选件设置"}};
  EXPECT_EQ(controls::PageDialog(&texts, "设置"), "DLGTAB0");
  EXPECT_EQ(controls::PageDialog(&texts, "设备选件设置"), "DLGTAB3");
  EXPECT_EQ(controls::PageDialog(&texts, "S5000"), "DLGTAB4");
  EXPECT_EQ(controls::PageDialog(&texts, "别的"), "DLGTAB5");
}

// The booklet rows hide codes 4 and 5 while duplex (bit 7) is not installed. The missing text for
// 1503 drops code 2, leaving {1, 3} with 3 selected. Combo 1520 shows the icon 1502.
TEST(InitCombo, OffersShownItemsWithCaptionsAndSelectsTheValue) {
  Page page({1510, 1520},
            "[ShowItemAccordingToOption]\n"
            "ComboDuplexBookletBookleft=0,0,0,7\nComboDuplexBookletBookRight=0,0,0,7\n");
  page.texts.missing = {1503};  // long-edge binding has no text: dropped
  page.dm.Set(L::kMdmDuplexMode, 3);
  page.Engine().InitPageControls("DLGTAB0");
  EXPECT_EQ(page.surface.Data(1510), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(page.surface.SelectedData(1510), 3);
  EXPECT_EQ(page.surface[1520].icon, 1502u);
  EXPECT_TRUE(page.surface[1510].redraw);
  EXPECT_TRUE(page.surface[1510].enabled);

  // With duplex installed the booklets come back.
  page.dm.Set(L::kMdmInstalledOptions, 1u << 7);
  page.Engine().InitPageControls("DLGTAB0");
  EXPECT_EQ(page.surface.Data(1510), (std::vector<int32_t>{1, 3, 4, 5}));
}

// N-up 7 and media type 0x999 match no item, so nothing is selected and the stored values survive
// the fill.
TEST(InitCombo, ACodeTheItemListDoesNotKnowSelectsNothingAndStoresNothing) {
  Page page({1410, 1141});
  page.dm.Set(L::kMdmNup, 7);
  page.dm.Set(L::kPrivMediaType, 0x999);
  page.Engine().InitPageControls("DLGTAB0");
  EXPECT_EQ(page.surface[1410].selection, -1);
  EXPECT_EQ(page.dm.Get(L::kMdmNup), 7u);
  EXPECT_EQ(page.surface[1141].selection, -1);
  EXPECT_EQ(page.dm.Get(L::kPrivMediaType), 0x999u);
  // Until the user chooses.
  page.surface[1410].selection = 1;
  EXPECT_TRUE(page.Engine().DispatchControlCommand(ControlEngine::kComboSelEndOk, 1410));
  // Choosing entry 1 stores that entry's code, not its index.
  EXPECT_EQ(page.dm.Get(L::kMdmNup), static_cast<uint32_t>(page.surface.Data(1410)[1]));
}

// Paper 300 is not offered, so the default paper is used. Measure 0 (metric) takes A4, code 9, at
// index 2 of {1, 5, 9}. Measure 1 takes Letter, code 1, at index 1. When A4 is offered by none,
// entry 0 is selected but 9 is still stored.
TEST(InitCombo, ThePaperCombosFallBackToTheDefaultPaper) {
  const struct {
    int32_t measure;
    std::vector<int32_t> offered;
    int expected_selection;
    int16_t stored;
  } cases[] = {
      {0, {1, 5, 9}, 2, 9},   // metric: A4, found
      {1, {9, 1, 5}, 1, 1},   // Letter, found
      {0, {1, 5}, 0, 9},      // A4 offered by none: entry 0 shows, A4 is stored
  };
  for (const auto& c : cases) {
    Page page({2002, 2006});
    page.world.profile["intl/iMeasure"] = c.measure;
    for (int32_t id : c.offered) page.media.papers.push_back({id, "P" + std::to_string(id), "", 0});
    page.dm.SetPublic(L::kAnsiPaperSize, 300);
    page.dm.Set(L::kMdmOutputPaper, 0x80000000u | 300);
    page.Engine().InitPageControls("DLGTAB1");
    EXPECT_EQ(page.surface[2002].selection, c.expected_selection) << c.measure;
    EXPECT_EQ(page.dm.GetPublic(L::kAnsiPaperSize), c.stored);
    EXPECT_EQ(page.surface[2006].selection, c.expected_selection);
    // The output paper's code goes in below bit 31, which stays ChkOutPaper's.
    EXPECT_EQ(page.dm.Get(L::kMdmOutputPaper), 0x80000000u | static_cast<uint32_t>(c.stored));
  }
}

// Locale class 0x80 keeps B5. Mask 0 keeps A4. Papers 70 and 71 stay despite their mask because
// they are the current paper and the output paper. PaperHidden's 0,0,0,0 drops 72. A
// non-administrator reads list kind 3.
TEST(InitCombo, APaperIsOfferedByLocaleOrWhenItIsTheCurrentOne) {
  Page page({2002});
  page.env.user_langid = 0x0411;  // Japanese: class 0x80
  page.media.papers = {{1, "Letter", "", 0x1},    {9, "A4", "", 0},
                       {13, "B5", "", 0x80},      {70, "Current", "", 0x2},
                       {71, "Output", "", 0x2},   {72, "Hidden", "PaperHidden", 0},
                       {73, "Elsewhere", "", 0x4}};
  page.ini = settings::IniText("[ShowItemAccordingToOption]\nPaperHidden=0,0,0,0\n");
  page.dm.SetPublic(L::kAnsiPaperSize, 70);
  page.dm.Set(L::kMdmOutputPaper, 0x80000000u | 71);
  page.Engine().InitPageControls("DLGTAB1");
  EXPECT_EQ(page.surface.Data(2002), (std::vector<int32_t>{9, 13, 70, 71}));
  EXPECT_EQ(page.media.paper_kinds, (std::vector<uint32_t>{3}));

  // "All paper sizes" offers every paper.
  page.dm.Set(L::kMdmOtherSettings, L::kOtherAllPaperSizes);
  page.media.administrator = true;
  page.Engine().InitPageControls("DLGTAB1");
  EXPECT_EQ(page.surface.Data(2002), (std::vector<int32_t>{1, 9, 13, 70, 71, 73}));
  EXPECT_EQ(page.media.paper_kinds.back(), 7u);
}

// A record whose control is absent is neither filled nor written by the refresh, and its
// notifications are refused.
TEST(InitCombo, ARecordWhoseControlIsMissingIsSkipped) {
  // The template has the N-up combo only: the output setting combo and the
  // paper source combo are absent and keep their members untouched.
  Page page({1410});
  page.dm.Set(L::kMdmOutBin, 0x99);
  page.dm.SetPublic(L::kAnsiDefaultSource, 0x77);
  ControlEngine engine = page.Engine();
  engine.InitPageControls("DLGTAB0");
  engine.RefreshPage(true, "DLGTAB0");
  EXPECT_EQ(page.dm.Get(L::kMdmOutBin), 0x99u);
  EXPECT_EQ(page.dm.GetPublic(L::kAnsiDefaultSource), 0x77);
  EXPECT_FALSE(page.surface.HasControl(1210));
  EXPECT_FALSE(engine.DispatchControlCommand(ControlEngine::kComboSelEndOk, 1210));
}

// With no paper sources the default source and the mail bins keep their values, and a selection
// notification changes nothing.
TEST(InitCombo, AnEmptyListStoresNothing) {
  // No paper sources at all: the combo stays empty and the source is kept.
  Page page({1111, 1220});
  page.dm.SetPublic(L::kAnsiDefaultSource, 0x77);
  page.dm.Set(L::kMdmMailBins, 0x1234);
  ControlEngine engine = page.Engine();
  engine.InitPageControls("DLGTAB0");
  EXPECT_EQ(page.surface[1111].items.size(), 0u);
  EXPECT_EQ(page.surface[1111].selection, -1);
  EXPECT_EQ(page.dm.GetPublic(L::kAnsiDefaultSource), 0x77);
  EXPECT_EQ(page.dm.Get(L::kMdmMailBins), 0x1234u);
  EXPECT_FALSE(engine.DispatchControlCommand(ControlEngine::kComboSelEndOk, 1111));
  EXPECT_EQ(page.dm.GetPublic(L::kAnsiDefaultSource), 0x77);
}

TEST(InitCombo, TheWatermarkBoxesFollowTheWatermarkChoice) {
  // Only codes from MinCode to MaxCode are read, so 9 is skipped. Code 3 is hidden by NotHere. The
  // INI entries come before the service list, which gives {2, 0, 128} with code 0 at entry 1.
  Page page({1610, 1620, 1621},
            "[Watermark]\nMinCode=1\nMaxCode=3\n"
            "2=Draft,0,0,0,0,0,0,0,0,0,a,b,0,\n"
            "3=Secret,0,0,0,0,0,0,0,0,0,a,b,0,NotHere\n"
            "9=Outside,0,0,0,0,0,0,0,0,0,a,b,0,\n"
            "[ShowItemAccordingToOption]\nNotHere=0,0,0,0\n");
  page.media.watermarks = {{0, "(none)", ""}, {128, "Copy", ""}};
  page.dm.Set(L::kMdmWatermark, 0);
  page.Engine().InitPageControls("DLGTAB0");
  EXPECT_EQ(page.surface.Data(1610), (std::vector<int32_t>{2, 0, 128}));
  EXPECT_EQ(page.surface[1610].selection, 1);
  EXPECT_TRUE(page.surface[1620].enabled);

  // With no INI entries the same code 0 is entry 0, and both watermark boxes become disabled.
  page.surface[1610].items.clear();
  page.ini = settings::IniText("");
  page.Engine().InitPageControls("DLGTAB0");
  EXPECT_EQ(page.surface[1610].selection, 0);
  EXPECT_FALSE(page.surface[1620].enabled);
  EXPECT_FALSE(page.surface[1621].enabled);
}

// The range spans all of int32, so the fill must not visit every code. Only the existing key 5 is
// read.
TEST(InitCombo, AnEntryListAsWideAsTheNumbersGoIsReadQuickly) {
  Page page({1610}, "[Watermark]\nMinCode=-2147483648\nMaxCode=2147483647\n5=Five,0\n");
  page.Engine().InitPageControls("DLGTAB0");
  EXPECT_EQ(page.surface.Data(1610), (std::vector<int32_t>{5}));
}

// Folding 4 is hidden unless the finisher (bit 19) is installed, so the combo falls back to 0 and
// stores it. 1301 shows the fake's default text.
TEST(InitDialog, FillsADetailDialogInOnePass) {
  Page page({1301, 1303, 1302, 1306, 1308, 1312},
            "[ShowItemAccordingToOption]\nFoldZA4=0,0,0,19\nFoldZB5=0,0,0,19\n");
  page.dm.Set(L::kMdmStaple, 2);
  page.dm.Set(L::kMdmFolding, 4);  // offered only with the finisher: falls back to off
  page.Engine().InitDialogControls("DLGTAB01");
  EXPECT_EQ(page.surface[1301].text, "S1301");
  EXPECT_EQ(page.surface.SelectedData(1303), 2);
  EXPECT_EQ(page.surface[1302].icon, 1651u);
  EXPECT_EQ(page.surface.Data(1312), (std::vector<int32_t>{0, 3, 2, 1}));
  EXPECT_EQ(page.dm.Get(L::kMdmFolding), 0u);
}

// Installed options are 0, so every 0,0,0,2 row applies. Labels, lists and the individual radio
// buttons stay enabled, while the group, combo, check box, edit with its spin, and button are
// disabled.
TEST(InitPage, TheShowRuleDisablesOnlyControlsThatAct) {
  const char* ini =
      "[ShowItemAccordingToOption]\n"
      "StaticNup=0,0,0,2\nListOutputSetting=0,0,0,2\nRadioCollate=0,0,0,2\n"
      "ComboSorting=0,0,0,2\nChkRotate=0,0,0,2\nEditCopies=0,0,0,2\nEditCustom=0,0,0,2\n";
  Page page({1400, 2017, 2019, 2020, 2023, 2032, 2014, 2015, 2003}, ini);
  page.Engine().InitPageControls("DLGTAB1");
  Page page0({1400, 1220}, ini);
  page0.dm.Set(L::kMdmOutBin, 0x45);
  page0.media.output_bins = {{2, "Bin 1", ""}};
  page0.dm.Set(L::kMdmMailBinAssign, 2);
  page0.Engine().InitPageControls("DLGTAB0");
  EXPECT_TRUE(page0.surface[1400].enabled);   // label
  EXPECT_TRUE(page0.surface[1220].enabled);   // list (the sorter decides)
  EXPECT_FALSE(page.surface[2017].enabled);   // radio group
  EXPECT_TRUE(page.surface[2019].enabled);    // its buttons
  EXPECT_FALSE(page.surface[2023].enabled);   // combo
  EXPECT_FALSE(page.surface[2032].enabled);   // check box
  EXPECT_FALSE(page.surface[2014].enabled);   // edit
  EXPECT_FALSE(page.surface[2015].enabled);   // its spin
  EXPECT_FALSE(page.surface[2003].enabled);   // button
}

// An attribute with two fields is ignored and the scaling edit keeps [20-400]. The access number
// is zero-padded to four digits, and a password of -1 shows empty.
TEST(InitEdit, SetsRangesLabelsAndTheValue) {
  Page page({2009, 2014, 1902, 5004, 5007},
            "[EditAttribute]\nEditCopies=2,1,50\nEditOffsetX=3,-10,10,0\nEditScaling=3,30\n");
  page.dm.Set(L::kMdmScaleSize, 150);
  page.dm.SetPublic(L::kAnsiCopies, 3);
  page.dm.Set(L::kMdmOffsetX, static_cast<uint32_t>(-4));
  page.dm.Set(L::kMdmAccessNumber, 12);
  page.dm.Set(L::kMdmJobPassword, static_cast<uint32_t>(-1));
  page.Engine().InitPageControls("DLGTAB1");
  page.Engine().InitPageControls("DLGTAB4");
  EXPECT_EQ(page.surface[2012].text, "[20-400]");  // two fields: no attribute
  EXPECT_EQ(page.surface[2010].range_max, 400);
  EXPECT_EQ(page.surface[2009].text, "150");
  EXPECT_EQ(page.surface[2028].text, "[1-50]");
  EXPECT_EQ(page.surface[2014].limit, 2u);
  EXPECT_EQ(page.surface[1905].text, "[-10-10]");  // a trailing 0 field is not counted
  EXPECT_EQ(page.surface[1902].text, "-4");
  EXPECT_EQ(page.surface[5004].text, "0012");
  EXPECT_EQ(page.surface[5007].text, "");
}

// Contrast 25 shows as position 75 between labels 0 and 100, and position 75 commits back as 25.
TEST(InitSlider, MapsTheStoredValueToThePosition) {
  Page page({3008, 3215});
  page.dm.Set(L::kPrivContrast, 25);
  page.dm.Set(L::kMdmInstalledOptions, 0);
  page.Engine().InitPageControls("DLGTAB2");
  EXPECT_EQ(page.surface[3008].position, 75);
  EXPECT_EQ(page.surface[3009].text, "75");
  EXPECT_EQ(page.surface[3020].text, "0");
  EXPECT_EQ(page.surface[3021].text, "100");

  page.surface[3008].position = 75;
  page.dm.Set(L::kPrivContrast, 0);
  EXPECT_TRUE(page.Engine().DispatchControlCommand(0, 3008));
  EXPECT_EQ(page.dm.GetSigned(L::kPrivContrast), 25);
}

// A combo commits only on kComboSelEndOk, a check box only on kButtonClicked, and a radio button
// on any code. An edit strips non-digits on kEditUpdate, beeping once, and stores the value only
// on kEditKillFocus. An unknown id is refused without a message box.
TEST(Dispatch, ActsOnlyOnEachKindsNotification) {
  Page page({1410, 2014, 2032, 2019, 2020, 4003});
  page.dm.Set(L::kMdmNup, 0);
  ControlEngine engine = page.Engine();
  engine.InitPageControls("DLGTAB0");
  page.surface[1410].selection = 2;  // N-up 4
  EXPECT_FALSE(engine.DispatchControlCommand(1, 1410));
  EXPECT_EQ(page.dm.Get(L::kMdmNup), 0u);
  EXPECT_TRUE(engine.DispatchControlCommand(ControlEngine::kComboSelEndOk, 1410));
  EXPECT_EQ(page.dm.Get(L::kMdmNup), 4u);

  page.surface[2032].checked = true;
  EXPECT_FALSE(engine.DispatchControlCommand(5, 2032));
  EXPECT_TRUE(engine.DispatchControlCommand(ControlEngine::kButtonClicked, 2032));
  EXPECT_EQ(page.dm.Get(L::kMdmOtherSettings) & 0x80, 0x80u);

  // A radio button commits its own value whatever the code.
  page.dm.Set(L::kMdmCollate, 0);
  EXPECT_TRUE(engine.DispatchControlCommand(7, 2020));
  EXPECT_EQ(page.dm.Get(L::kMdmCollate), 1u);

  page.surface[2014].text = "12a3";
  EXPECT_FALSE(engine.DispatchControlCommand(ControlEngine::kEditUpdate, 2014));
  EXPECT_EQ(page.surface[2014].text, "123");
  EXPECT_EQ(page.surface.beeps, 1);
  EXPECT_FALSE(engine.DispatchControlCommand(0x100, 2014));
  EXPECT_EQ(page.dm.GetPublic(L::kAnsiCopies), 0);
  EXPECT_TRUE(engine.DispatchControlCommand(ControlEngine::kEditKillFocus, 2014));
  EXPECT_EQ(page.dm.GetPublic(L::kAnsiCopies), 123);

  EXPECT_FALSE(engine.DispatchControlCommand(0, 4242));
  EXPECT_TRUE(page.surface.boxes.empty());
}

// Scaling clamps to 20-400, and a clamp counts as a change. Re-typing the stored 100 does not, and
// a 20-digit number saturates and then clamps to 400.
TEST(CommitEdit, ClampsAndReportsTheClamp) {
  const struct {
    const char* typed;
    int32_t stored;
    bool changed;
  } cases[] = {
      {"500", 400, true}, {"10", 20, true}, {"100", 100, false}, {"150", 150, true},
      {"99999999999999999999", 400, true},
  };
  for (const auto& c : cases) {
    Page page({2009});
    page.dm.Set(L::kMdmScaleSize, 100);
    page.surface[2009].text = c.typed;
    EXPECT_EQ(page.Engine().DispatchControlCommand(ControlEngine::kEditKillFocus, 2009), c.changed)
        << c.typed;
    EXPECT_EQ(page.dm.GetSigned(L::kMdmScaleSize), c.stored) << c.typed;
  }
}

// With the account box 5002 checked, an empty code shows "caption: text", switches to page 5000,
// focuses the edit and stores 0. An empty password stores -1.
TEST(CommitEdit, AnEmptyAccessCodeWithTheAccountBoxCheckedIsRefused) {
  Page page({5002, 5004, 5005, 5007});
  page.texts.texts = {{9600, "请输入四位数的接入码。"}, {9601, "接入码错误"},
                      {9602, "请输入四位数的密码。"}, {9603, "密码错误"}};
  page.dm.Set(L::kMdmAccessNumber, 55);
  page.surface[5002].checked = true;
  page.surface[5004].text = "";
  EXPECT_FALSE(page.Engine().DispatchControlCommand(ControlEngine::kEditKillFocus, 5004));
  ASSERT_EQ(page.surface.boxes.size(), 1u);
  EXPECT_EQ(page.surface.boxes[0], "接入码错误: 请输入四位数的接入码。");
  EXPECT_EQ(page.surface.page, 5000u);
  EXPECT_EQ(page.surface.focus, 5004u);
  EXPECT_EQ(page.dm.Get(L::kMdmAccessNumber), 0u);

  page.surface[5005].checked = true;
  page.dm.Set(L::kMdmJobPassword, 1234);
  EXPECT_FALSE(page.Engine().DispatchControlCommand(ControlEngine::kEditKillFocus, 5007));
  EXPECT_EQ(page.surface.boxes.back(), "密码错误: 请输入四位数的密码。");
  EXPECT_EQ(page.dm.GetSigned(L::kMdmJobPassword), -1);

  // Unchecked, an empty code commits as the lowest value.
  page.surface[5002].checked = false;
  page.dm.Set(L::kMdmAccessNumber, 55);
  EXPECT_TRUE(page.Engine().DispatchControlCommand(ControlEngine::kEditKillFocus, 5004));
  EXPECT_EQ(page.dm.Get(L::kMdmAccessNumber), 1u);
  EXPECT_EQ(page.surface.boxes.size(), 2u);
}

// Only the first eight characters are stored. Committing the same text again reports no change.
TEST(CommitEdit, TheUserNameCopiesAtMostEightCharacters) {
  Page page({4010});
  page.surface[4010].text = "abcdefghijk";
  EXPECT_TRUE(page.Engine().DispatchControlCommand(ControlEngine::kEditKillFocus, 4010));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page.dm.Private(L::kPrivUserName))), "abcdefgh");
  EXPECT_FALSE(page.Engine().DispatchControlCommand(ControlEngine::kEditKillFocus, 4010));
  // Typing past the maximum beeps and leaves the text as typed.
  EXPECT_FALSE(page.Engine().DispatchControlCommand(ControlEngine::kEditUpdate, 4010));
  EXPECT_EQ(page.surface[4010].text, "abcdefghijk");
  EXPECT_EQ(page.surface.beeps, 1);
}

// FakeRules answers each check in turn. Declining keeps duplex 1 but still reports the dispatch as
// handled, and accepting stores 4.
TEST(Commit, ADeclinedConflictRestoresTheControl) {
  Page page({1510, 1410});
  page.dm.Set(L::kMdmDuplexMode, 1);
  ControlEngine engine = page.Engine();
  engine.InitPageControls("DLGTAB0");
  page.surface[1510].selection = 3;  // booklet
  page.rules.answers = {false};
  EXPECT_TRUE(engine.DispatchControlCommand(ControlEngine::kComboSelEndOk, 1510));
  EXPECT_EQ(page.rules.checked, (std::vector<uint32_t>{1510}));
  EXPECT_EQ(page.dm.Get(L::kMdmDuplexMode), 1u);
  page.rules.answers = {true};
  EXPECT_TRUE(engine.DispatchControlCommand(ControlEngine::kComboSelEndOk, 1510));
  EXPECT_EQ(page.dm.Get(L::kMdmDuplexMode), 4u);
}

// The Add button 4004 sets the selected option's bit and then checks list 4003. The declined
// removal through 4005 leaves the bits unchanged, reports false, and records its option change
// with false.
TEST(Commit, TheOptionButtonsRunTheOptionRulesAndTheirCheck) {
  Page page({4003, 4007, 4004, 4005});
  page.dm.Set(L::kMdmInstalledOptions, 0);
  ControlEngine engine = page.Engine();
  engine.InitPageControls("DLGTAB3");
  EXPECT_EQ(page.surface[4003].selection, -1);  // the option lists select nothing
  page.surface[4003].selection = 5;             // duplex, 0x80
  EXPECT_TRUE(engine.DispatchControlCommand(0, 4004));
  EXPECT_EQ(page.dm.Get(L::kMdmInstalledOptions), 0x80u);
  EXPECT_EQ(page.rules.checked, (std::vector<uint32_t>{4003}));

  page.surface[4007].selection = 5;
  page.rules.answers = {false};
  EXPECT_FALSE(engine.DispatchControlCommand(0, 4005));
  EXPECT_EQ(page.dm.Get(L::kMdmInstalledOptions), 0x80u);
  ASSERT_EQ(page.rules.option_changes.size(), 2u);
  EXPECT_FALSE(page.rules.option_changes[1].second);
}

// Every dialog opening is recorded, including the one that returns nothing, which makes three with
// the two 1630 clicks. A result of 129 reselects the watermark combo at entry 2.
TEST(Commit, ButtonsOpenTheirDialogsAndReselect) {
  Page page({1172, 1630, 1610, 4205});
  page.media.watermarks = {{0, "(none)", ""}, {128, "Copy", ""}, {129, "Draft", ""}};
  ControlEngine engine = page.Engine();
  engine.InitPageControls("DLGTAB0");
  EXPECT_FALSE(engine.DispatchControlCommand(0, 1172));
  page.surface.dialog_result = 129;
  EXPECT_FALSE(engine.DispatchControlCommand(0, 1630));
  EXPECT_EQ(page.surface.dialogs, (std::vector<std::string>{"_DLGTAB00", "_LBPLISTWATER"}));
  EXPECT_EQ(page.surface[1610].selection, 2);
  page.surface[1610].selection = -1;
  page.surface.dialog_result = std::nullopt;  // cannot be created: nothing further
  EXPECT_FALSE(engine.DispatchControlCommand(0, 1630));
  EXPECT_EQ(page.surface[1610].selection, -1);
  // The mailbox dialog's own Apply button opens nothing.
  EXPECT_FALSE(engine.DispatchControlCommand(0, 4205));
  EXPECT_EQ(page.surface.dialogs.size(), 3u);
}

// A refresh without a change evaluates nothing. With a change, EditScaling's 0,0,0,0 hides the
// edit, its spin and its label for good, and hidden controls are not evaluated. That leaves three
// evaluations.
TEST(RefreshPage, HidesForGoodAndAppliesGrayOutAfterTheShowRule) {
  Page page({2009, 2014, 2023, 2024, 2026, 2027},
            "[ShowItemAccordingToOption]\nEditScaling=0,0,0,0\nComboSorting=0,0,0,2\n");
  ControlEngine engine = page.Engine();
  engine.RefreshPage(false, "DLGTAB1");
  EXPECT_EQ(page.rules.evaluations, 0);

  page.rules.gray["ComboSorting"] = {controls::GrayOut::kClear, false};
  page.rules.gray["RadioOrientation"] = {controls::GrayOut::kGrayed, false};
  engine.RefreshPage(true, "DLGTAB1");
  EXPECT_FALSE(page.surface[2009].shown);
  EXPECT_FALSE(page.surface[2010].shown);  // its spin
  EXPECT_FALSE(page.surface[2012].shown);  // its range label
  EXPECT_TRUE(page.surface[2023].enabled);   // a clear gray-out wins over the show rule
  EXPECT_FALSE(page.surface[2024].enabled);  // grayed with all its buttons
  EXPECT_FALSE(page.surface[2027].enabled);
  EXPECT_EQ(page.rules.evaluations, 3);  // the hidden edit is not evaluated

  // A forced value sweeps once more, never more than twice.
  page.rules.evaluations = 0;
  // A forced value triggers one more sweep, giving six evaluations.
  page.rules.gray["ComboSorting"] = {controls::GrayOut::kGrayed, true};
  engine.RefreshPage(true, "DLGTAB1");
  EXPECT_EQ(page.rules.evaluations, 6);
}

// The shipped rules split the two option lists: whatever is installed,
// every option shows in exactly one of them.
TEST(ShippedRules, TheOptionListsSplitEveryOption) {
  // SHIPPED_INI names the shipped INI at build time.
  std::ifstream file(SHIPPED_INI, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  ASSERT_FALSE(text.str().empty()) << SHIPPED_INI;
  const std::vector<int32_t> all = {0x4,   0x8,     0x10,     0x4000, 0x800000,
                                    0x80,  0x80000, 0x100000, 0x400};
  // For each installed set, every code in the installed list 4007 must be installed, and the two
  // lists together must hold each of the nine options exactly once.
  for (const uint32_t installed : {0u, 0x4u, 0x80u | 0x80000u, 0x4u | 0x8u | 0x10u | 0x400u,
                                   0x4u | 0x4000u | 0x800000u | 0x80u | 0x100000u}) {
    Page page({4003, 4007});
    page.ini = settings::IniText(text.str());
    page.dm.Set(L::kMdmInstalledOptions, installed);
    page.Engine().InitPageControls("DLGTAB3");
    std::vector<int32_t> shown = page.surface.Data(4003);
    for (const int32_t code : page.surface.Data(4007)) {
      EXPECT_NE(installed & static_cast<uint32_t>(code), 0u) << std::hex << installed << " " << code;
      shown.push_back(code);
    }
    std::sort(shown.begin(), shown.end());
    std::vector<int32_t> expected = all;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected) << std::hex << installed;
  }
}

// Entry 7 (manual feed) is left out because first page is 1, the nameless entry 2 is dropped, and
// tray 2 is hidden while bit 2 is off, leaving {1}. Source 3 is then missing, so it falls back to
// the old first working bin, 4, and tray set 0 is committed once.
TEST(RebuildPaperSources, KeepsTheSourceOrFallsBackToTheOldFirstBin) {
  Page page({});
  page.media.model_bins[0] = {{1, "Tray 1", ""}, {7, "Manual", ""}, {2, "", ""},
                              {3, "Tray 2", "InstTray2"}};
  page.media.working[0] = {{4, "Old first", ""}, {1, "Tray 1", ""}};
  page.ini = settings::IniText("[ShowItemAccordingToOption]\nInstTray2=0,0,0,2\n");
  page.dm.Set(L::kMdmFirstPage, 1);  // the manual feed is left out
  page.dm.SetPublic(L::kAnsiDefaultSource, 3);
  ControlEngine engine = page.Engine();
  engine.RebuildPaperSources(0);
  ASSERT_EQ(page.media.working[0].size(), 1u);
  EXPECT_EQ(page.media.working[0][0].code, 1);
  EXPECT_EQ(page.dm.GetPublic(L::kAnsiDefaultSource), 4);
  EXPECT_EQ(page.media.commits, (std::vector<int>{0}));

  // A source that is still in the list is kept.
  page.dm.SetPublic(L::kAnsiDefaultSource, 1);
  engine.RebuildPaperSources(0);
  EXPECT_EQ(page.dm.GetPublic(L::kAnsiDefaultSource), 1);
}

// ServiceEntryName looks a code up in the record's service list and gives nothing for an unknown
// code. With no source stored, the source combo selects code 1. An empty overlay store fills a
// single "none" entry with code 0 and stores 0.
TEST(EngineQueries, NameServiceEntriesAndSelections) {
  Page page({1111, 1891});
  page.media.model_bins[0] = {{1, "Tray 1", ""}, {2, "Tray 2", ""}};
  page.media.overlays = {};
  page.dm.Set(L::kMdmOverlay, 5);
  ControlEngine engine = page.Engine();
  engine.InitPageControls("DLGTAB0");
  engine.InitPageControls("DLGTAB1");
  EXPECT_EQ(engine.ServiceEntryName(*controls::FindControlRecord(1111), 2), "Tray 2");
  EXPECT_EQ(engine.ServiceEntryName(*controls::FindControlRecord(1111), 9), std::nullopt);
  EXPECT_EQ(engine.SelectedData(1111), 1);
  EXPECT_EQ(engine.SelectedData(4242), std::nullopt);
  // An empty overlay store: one entry, and the overlay member becomes 0.
  EXPECT_EQ(page.surface.Data(1891), (std::vector<int32_t>{0}));
  EXPECT_EQ(page.surface[1891].items[0].first, "none");
  EXPECT_EQ(page.dm.Get(L::kMdmOverlay), 0u);
}

}  // namespace
