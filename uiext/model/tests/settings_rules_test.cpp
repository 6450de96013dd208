/*
 * These tests drive the settings rules through a FakeWorld. ReadControlSetting resolves a control
 * id to a member and mask. SyncCoreFields derives the core private words (nUp, NUpMode, Scale,
 * DriverPaper, CellSize, the booklet flags) and the back page source, access number and overlay
 * path from the extension members, either for the control just edited or for a full update.
 * NormaliseSettings, PickDefaultOutputBin, ResetToStandardDefaults, DefaultPaperCode, the slider
 * mapping, StartSheet and BlankSecrets are checked one case at a time. Most cases build a fresh
 * devmode and world. Where a test chains calls on one world, the order matters.
 */
#include "settings_rules.h"

#include <gtest/gtest.h>

#include <map>

#include "devmode_fixture.h"
#include "member_directory.h"

namespace {

using settings::NormaliseSettings;
using settings::SyncCoreFields;
using settings_test::DevmodeBytes;
using settings_test::FakeWorld;
namespace L = devmode_layout;

// Control id 0 is passed with full set to true to request a full update.
constexpr uint32_t kNoControl = 0;

// Maps a control id to its binding. The returned pointer points into the map, which no lookup
// changes.
class ControlRecords : public settings::ControlTable {
 public:
  const settings::ControlBinding* FindControl(uint32_t id) const override {
    const auto it = records.find(id);
    return it == records.end() ? nullptr : &it->second;
  }
  std::map<uint32_t, settings::ControlBinding> records;
};

TEST(ReadControlSetting, ReadsTheBoundMemberThroughTheRecordsMask) {
  DevmodeBytes dm;
  FakeWorld world(dm);
  ControlRecords table;
  // Each binding is a member name, a mask kind and a mask, matching the arguments of WriteSetting.
  // An empty or unknown name is not found.
  table.records = {
      {2005, {"mdmOutputPaper", 2, 0x80000000}}, {2006, {"mdmOutputPaper", 2, 0x7FFFFFFF}},
      {5002, {"mdmSecurity", 1, 0x1}},           {1410, {"mdmNup", 0, 0xFFFF}},
      {3003, {"dmPrintQuality", 0, 0}},          {9001, {"", 0, 0}},
      {9002, {"mdmNoSuchMember", 0, 0}},         {9003, {"dmFields", 0, 0}},
  };
  world.context.services.controls = &table;
  dm.Set(L::kMdmOutputPaper, 0x80000009);
  dm.Set(L::kMdmSecurity, 0x2);
  // Mask kind 0 returns the whole word, 0x10004, even though the mask is 0xFFFF.
  dm.Set(L::kMdmNup, 0x10004);  // mask kind 0 returns the whole member
  dm.SetPublic(L::kAnsiPrintQuality, 1200);
  const struct {
    uint32_t id;
    bool found;
    int32_t value;
  } cases[] = {
      {2005, true, static_cast<int32_t>(0x80000000)},
      {2006, true, 9},
      {5002, true, 0},
      {1410, true, 0x10004},
      {3003, true, 1200},
      {9001, false, 0},
      {9002, false, 0},
      {9003, true, 0},   // an unsupported width is found and reads 0
      {4242, false, 0},  // no record
  };
  for (const auto& c : cases) {
    const auto r = settings::ReadControlSetting(world.context, c.id);
    EXPECT_EQ(r.found, c.found) << c.id;
    EXPECT_EQ(r.value, c.value) << c.id;
  }

  // A devmode too short for the member: not found.
  DevmodeBytes short_dm(L::kMdmOutputPaper);
  world.context.devmode = short_dm.View();
  EXPECT_FALSE(settings::ReadControlSetting(world.context, 2005).found);
  EXPECT_FALSE(settings::ReadControlSetting(world.context, 5002).found);
  EXPECT_TRUE(settings::ReadControlSetting(world.context, 1410).found);
}

// nUp is copied from mdmNup. The low three NUpMode bits come from the style: 0 gives 0, 1 gives 1,
// 2 gives 4 and 3 gives 5. The border bit in the style is ignored, and bit 0x8000 survives (0x8007
// becomes 0x8000).
TEST(SyncCoreFields, NupOrderFollowsTheStyle) {
  const struct {
    uint32_t nup, style, mode_before, mode_after;
  } cases[] = {
      {4, 0, 0x8007, 0x8000},  // horizontal ascending clears the order bits only
      {4, 1, 0, 0x1},         {9, 2, 0x2, 0x4}, {16, 3 | L::kNupStyleBorder, 0, 0x5},
      {0, 3, 0x7, 0x5},
  };
  for (const auto& c : cases) {
    DevmodeBytes dm;
    FakeWorld world(dm);
    dm.Set(L::kMdmNup, c.nup);
    dm.Set(L::kMdmNupStyle, c.style);
    dm.Set(L::kPrivNUpMode, c.mode_before);
    ASSERT_TRUE(SyncCoreFields(world.context, settings::kCtlNup, false));
    EXPECT_EQ(dm.Get(L::kPrivNUp), c.nup);
    EXPECT_EQ(dm.Get(L::kPrivNUpMode), c.mode_after) << c.style;
  }
}

// Entering a booklet forces nUp to 2 and dmDuplex to 3 and sets booklet flag 0x2. NUpMode's low
// bits become 2 for left portrait or right landscape, and 1 for left landscape or right portrait.
// Leaving a booklet takes nUp from mdmNup, maps the duplex mode to dmDuplex (long 2, short 3, off
// 1), clears flag 0x2 and leaves NUpMode alone.
TEST(SyncCoreFields, BookletForcesTwoUpAndLeavingItRestores) {
  const struct {
    uint32_t duplex_mode;
    int16_t orientation;
    uint32_t mode_before;
    uint32_t n_up;
    int16_t dm_duplex;
    bool booklet_flag;
    uint32_t mode_after;
  } cases[] = {
      {L::kDuplexBookletLeft, L::kOrientationPortrait, 0x3, 2, 3, true, 0x2},
      {L::kDuplexBookletLeft, L::kOrientationLandscape, 0x3, 2, 3, true, 0x1},
      {L::kDuplexBookletRight, L::kOrientationPortrait, 0x0, 2, 3, true, 0x1},
      {L::kDuplexBookletRight, L::kOrientationLandscape, 0x0, 2, 3, true, 0x2},
      // Leaving booklet: nUp from mdmNup (6 here), dmDuplex from the mode.
      {L::kDuplexLongEdge, L::kOrientationPortrait, 0x3, 6, 2, false, 0x3},
      {L::kDuplexShortEdge, L::kOrientationPortrait, 0x0, 6, 3, false, 0x0},
      {L::kDuplexOff, L::kOrientationLandscape, 0x0, 6, 1, false, 0x0},
  };
  for (const auto& c : cases) {
    DevmodeBytes dm;
    FakeWorld world(dm);
    dm.Set(L::kMdmNup, 6);
    dm.Set(L::kMdmDuplexMode, c.duplex_mode);
    dm.SetPublic(L::kAnsiOrientation, c.orientation);
    dm.Set(L::kPrivNUpMode, c.mode_before);
    dm.Set(L::kPrivBookletFlags, c.booklet_flag ? 0x1 : 0x3);
    ASSERT_TRUE(SyncCoreFields(world.context, settings::kCtlDuplexBooklet, false));
    EXPECT_EQ(dm.Get(L::kPrivNUp), c.n_up) << c.duplex_mode;
    EXPECT_EQ(dm.GetPublic(L::kAnsiDuplex), c.dm_duplex) << c.duplex_mode;
    EXPECT_EQ(dm.Get(L::kPrivBookletFlags), c.booklet_flag ? 0x3u : 0x1u) << c.duplex_mode;
    EXPECT_EQ(dm.Get(L::kPrivNUpMode), c.mode_after) << c.duplex_mode << "/" << c.orientation;
  }
}

// Scale is 100 when the output-size bit is set or any N-up is chosen; otherwise it copies
// mdmScaleSize. Bit 0x8000 of NUpMode is set when output size is on, or when no N-up is chosen and
// the scale is neither 0 nor 100. DriverPaper takes the low bits of mdmOutputPaper only while bit
// 31 is set. For example, output paper 0x80000005 with N-up 2 gives Scale 100, mode 0x8000 and
// DriverPaper 5.
TEST(SyncCoreFields, ScalingAndOutputSize) {
  const struct {
    const char* why;
    uint32_t control;
    uint32_t output_paper, scale_size, nup;
    uint32_t scale, mode, driver_paper, scale_size_after;
  } cases[] = {
      {"output size on", 2005, 0x80000009, 150, 0, 100, 0x8000, 9, 150},
      {"output size off", 2005, 9, 150, 0, 150, 0x8000, 0, 150},
      {"no scaling", 2009, 0, 100, 0, 100, 0, 0, 100},
      {"scale 0 is not scaled", 2007, 0, 0, 0, 0, 0, 0, 0},
      {"full", kNoControl, 0, 60, 0, 60, 0x8000, 0, 60},
      // Any N-up prints at 100 %, and Scale follows at once.
      {"n-up forces 100", 2006, 0, 150, 4, 100, 0, 0, 100},
      {"n-up with output size", 2005, 0x80000005, 150, 2, 100, 0x8000, 5, 100},
  };
  for (const auto& c : cases) {
    DevmodeBytes dm;
    FakeWorld world(dm);
    dm.Set(L::kMdmOutputPaper, c.output_paper);
    dm.Set(L::kMdmScaleSize, c.scale_size);
    dm.Set(L::kMdmNup, c.nup);
    dm.Set(L::kPrivScale, 77);
    dm.Set(L::kPrivDriverPaper, 33);
    // Scale, DriverPaper and NUpMode start at values no case expects, so every case shows them
    // rewritten, including a cleared 0x8000.
    dm.Set(L::kPrivNUpMode, 0x8001);
    ASSERT_TRUE(SyncCoreFields(world.context, c.control, c.control == kNoControl));
    EXPECT_EQ(dm.Get(L::kPrivScale), c.scale) << c.why;
    EXPECT_EQ(dm.Get(L::kPrivNUpMode) & 0x8000, c.mode) << c.why;
    EXPECT_EQ(dm.Get(L::kPrivDriverPaper), c.driver_paper) << c.why;
    EXPECT_EQ(dm.Get(L::kMdmScaleSize), c.scale_size_after) << c.why;
  }
}

// Writing 0 under mask 0x80000000 clears only bit 31, so paper code 13 stays in the member while
// DriverPaper drops to 0. Setting the bit again brings 13 back.
TEST(SyncCoreFields, OutputSizeBoxKeepsThePaperCode) {
  // Unchecking the box clears bit 31 only; checking it again brings the
  // same output paper back to the core.
  DevmodeBytes dm;
  FakeWorld world(dm);
  const auto& member = settings::MemberDirectory()[*settings::LookupMember("mdmOutputPaper")];
  dm.Set(L::kMdmOutputPaper, 0x80000000 | 13);
  settings::WriteSetting(world.context.devmode, member, 0, 2, 0x80000000);
  SyncCoreFields(world.context, settings::kCtlOutputSize, false);
  EXPECT_EQ(dm.Get(L::kMdmOutputPaper), 13u);
  EXPECT_EQ(dm.Get(L::kPrivDriverPaper), 0u);
  settings::WriteSetting(world.context.devmode, member, static_cast<int32_t>(0x80000000), 2,
                         0x80000000);
  SyncCoreFields(world.context, settings::kCtlOutputSize, false);
  EXPECT_EQ(dm.Get(L::kPrivDriverPaper), 13u);
}

// Only the scaling edit copies mdmNup into nUp. Once booklet mode is on, it keeps kBookletNUp
// instead.
TEST(SyncCoreFields, ScalingEditSetsNupButNotUnderABooklet) {
  DevmodeBytes dm;
  FakeWorld world(dm);
  dm.Set(L::kMdmNup, 4);
  dm.Set(L::kPrivNUp, 1);
  SyncCoreFields(world.context, settings::kCtlScaling, false);
  EXPECT_EQ(dm.Get(L::kPrivNUp), 4u);
  SyncCoreFields(world.context, settings::kCtlOutputPaper, false);
  dm.Set(L::kPrivNUp, 1);
  SyncCoreFields(world.context, settings::kCtlOutputPaper, false);
  EXPECT_EQ(dm.Get(L::kPrivNUp), 1u) << "only the scaling edit touches nUp";

  dm.Set(L::kMdmDuplexMode, L::kDuplexBookletRight);
  SyncCoreFields(world.context, settings::kCtlDuplexBooklet, false);
  SyncCoreFields(world.context, settings::kCtlScaling, false);
  EXPECT_EQ(dm.Get(L::kPrivNUp), L::kBookletNUp);
}

// Adding or removing an option clears MailBinAssign and Sorting unless the Mailbox10 option is
// installed. Every control-driven case here clears AutoConfig and keeps Rotate180. A full update
// touches neither step.
TEST(SyncCoreFields, InstalledOptionChanges) {
  const struct {
    uint32_t control;
    bool full;
    uint32_t options;
    bool mailboxes_kept;
    bool auto_config_kept;
  } cases[] = {
      {settings::kCtlAddOption, false, 0, false, false},
      {settings::kCtlRemoveOption, false, L::kOptionTray2, false, false},
      {settings::kCtlAddOption, false, L::kOptionMailbox10, true, false},
      {settings::kCtlInstallableOptions, false, 0, true, false},
      {settings::kCtlInstalledOptions, false, 0, true, false},
      // Neither step runs on a full update.
      {kNoControl, true, 0, true, true},
  };
  for (const auto& c : cases) {
    DevmodeBytes dm;
    FakeWorld world(dm);
    dm.Set(L::kMdmInstalledOptions, c.options);
    dm.Set(L::kMdmMailBinAssign, 0x7FC);
    dm.Set(L::kMdmSorting, 1);
    dm.Set(L::kMdmOtherSettings, L::kOtherAutoConfig | L::kOtherRotate180);
    ASSERT_TRUE(SyncCoreFields(world.context, c.control, c.full));
    EXPECT_EQ(dm.Get(L::kMdmMailBinAssign), c.mailboxes_kept ? 0x7FCu : 0u) << c.control;
    EXPECT_EQ(dm.Get(L::kMdmSorting), c.mailboxes_kept ? 1u : 0u) << c.control;
    EXPECT_EQ(dm.Get(L::kMdmOtherSettings),
              L::kOtherRotate180 | (c.auto_config_kept ? L::kOtherAutoConfig : 0))
        << c.control;
  }
}

// CellSize becomes the index of the resolution entry whose first number equals dmPrintQuality. 300
// matches no entry, so CellSize keeps 2 from the case before. Threshold tables are written on each
// resolution edit and on a full update. Halftone is selected only on the halftone edit and on a
// full update.
TEST(SyncCoreFields, ResolutionPicksTheCellOfTheJobsResolution) {
  DevmodeBytes dm;
  FakeWorld world(dm);
  world.resolutions = {{600, 600}, {1200, 600}, {2400, 600}};
  const struct {
    int16_t quality;
    uint32_t cell;
  } cases[] = {{600, 0}, {1200, 1}, {2400, 2}, {300, 2}};  // 300: no entry; CellSize stays
  for (const auto& c : cases) {
    dm.SetPublic(L::kAnsiPrintQuality, c.quality);
    ASSERT_TRUE(SyncCoreFields(world.context, settings::kCtlResolution, false));
    EXPECT_EQ(dm.Get(L::kPrivCellSize), c.cell) << c.quality;
  }
  EXPECT_EQ(world.threshold_writes, 4);
  EXPECT_EQ(world.halftone_selections, 0);

  SyncCoreFields(world.context, settings::kCtlHalftone, false);
  EXPECT_EQ(world.halftone_selections, 1);
  EXPECT_EQ(world.threshold_writes, 4);
  SyncCoreFields(world.context, kNoControl, true);
  EXPECT_EQ(world.halftone_selections, 2);
  EXPECT_EQ(world.threshold_writes, 5);

  // Without the services the rest still runs.
  world.context.services.resolutions = nullptr;
  world.context.services.halftone = nullptr;
  dm.Set(L::kMdmFirstPageSource, 7);
  EXPECT_TRUE(SyncCoreFields(world.context, kNoControl, true));
  EXPECT_EQ(dm.Get(L::kMdmBackPageSource), 7u);
}

TEST(SyncCoreFields, CoverSourceAccountAndOverlay) {
  DevmodeBytes dm;
  FakeWorld world(dm);
  // The cover-source edit copies mdmFirstPageSource into mdmBackPageSource.
  dm.Set(L::kMdmFirstPageSource, 0x102);
  SyncCoreFields(world.context, settings::kCtlCoverSource, false);
  EXPECT_EQ(dm.Get(L::kMdmBackPageSource), 0x102u);

  // The access number is cleared only by the account-check edit, and only when the account bit is
  // off. A full update leaves it even when the bit is off.
  dm.Set(L::kMdmAccessNumber, 123);
  dm.Set(L::kMdmSecurity, L::kSecurityAccount);
  SyncCoreFields(world.context, settings::kCtlAccountCheck, false);
  EXPECT_EQ(dm.Get(L::kMdmAccessNumber), 123u) << "the box is checked";
  SyncCoreFields(world.context, kNoControl, true);
  dm.Set(L::kMdmSecurity, L::kSecurityLockJob);
  SyncCoreFields(world.context, kNoControl, true);
  EXPECT_EQ(dm.Get(L::kMdmAccessNumber), 123u) << "only the account box clears it";
  SyncCoreFields(world.context, settings::kCtlAccountCheck, false);
  EXPECT_EQ(dm.Get(L::kMdmAccessNumber), 0u);

  // The stored path holds a NUL followed by junk. The context's overlay path ends at the NUL, an
  // unknown overlay id gives an empty path, and a 300-character path is kept whole.
  world.overlays[5] = std::string("C:\\Forms\\letter.ovl\0junk", 25);
  dm.Set(L::kMdmOverlay, 5);
  SyncCoreFields(world.context, settings::kCtlOverlay, false);
  EXPECT_EQ(world.context.overlay_path, "C:\\Forms\\letter.ovl");
  dm.Set(L::kMdmOverlay, 6);
  SyncCoreFields(world.context, kNoControl, true);
  EXPECT_EQ(world.context.overlay_path, "");
  // Paths longer than the old 260-character buffers are kept whole.
  world.overlays[7] = std::string(300, 'p');
  dm.Set(L::kMdmOverlay, 7);
  SyncCoreFields(world.context, settings::kCtlOverlay, false);
  EXPECT_EQ(world.context.overlay_path.size(), 300u);
}

// With distribution off, density becomes medium alone and other bits such as every-page and 7
// stay. With distribution on, one density is kept in the order darker, medium, lighter, with
// medium as the default. Every-page is set unless first-page is set, in which case every-page is
// cleared.
TEST(NormaliseSettings, DistributionKeepsOneDensity) {
  constexpr uint32_t kOn = L::kDistributionOn, kFirst = L::kDistributionFirstPage,
                     kEvery = L::kDistributionEveryPage, kDark = L::kDistributionDarker,
                     kMedium = L::kDistributionMedium, kLight = L::kDistributionLighter;
  const struct {
    const char* why;
    uint32_t before, after;
  } cases[] = {
      {"off: medium rests", kDark | kLight | kEvery | 7, kMedium | kEvery | 7},
      {"off, no density", 0, kMedium},
      {"on, no density: medium", kOn, kOn | kEvery | kMedium},
      {"on, darker and medium: darker", kOn | kDark | kMedium, kOn | kEvery | kDark},
      {"on, all three: darker", kOn | kDark | kMedium | kLight, kOn | kEvery | kDark},
      {"on, medium and lighter: medium", kOn | kMedium | kLight, kOn | kEvery | kMedium},
      {"on, lighter", kOn | kLight, kOn | kEvery | kLight},
      {"first page only clears every page", kOn | kFirst | kEvery | kLight, kOn | kFirst | kLight},
  };
  for (const auto& c : cases) {
    DevmodeBytes dm;
    FakeWorld world(dm);
    dm.Set(L::kMdmDistribution, c.before);
    ASSERT_TRUE(NormaliseSettings(world.context, settings::kCtlDensity, false));
    EXPECT_EQ(dm.Get(L::kMdmDistribution), c.after) << c.why;
  }
  // Other controls leave it alone.
  DevmodeBytes dm;
  FakeWorld world(dm);
  dm.Set(L::kMdmDistribution, kOn);
  // Only the density edit applies the distribution rule.
  NormaliseSettings(world.context, settings::kCtlNup, false);
  EXPECT_EQ(dm.Get(L::kMdmDistribution), kOn);
}

// The password becomes -1 when the lock-job bit is off and the edit is lock job, password or a
// full update. It is kept while lock job is on, or when another control is edited.
TEST(NormaliseSettings, LockJobOffDropsThePassword) {
  const struct {
    uint32_t control;
    bool full;
    uint32_t security;
    int32_t password;
  } cases[] = {
      {settings::kCtlLockJob, false, 0, -1},
      {settings::kCtlPassword, false, L::kSecurityAccount, -1},
      {kNoControl, true, 0, -1},
      {settings::kCtlLockJob, false, L::kSecurityLockJob, 4321},
      {settings::kCtlNup, false, 0, 4321},
  };
  for (const auto& c : cases) {
    DevmodeBytes dm;
    FakeWorld world(dm);
    dm.Set(L::kMdmSecurity, c.security);
    dm.Set(L::kMdmJobPassword, 4321);
    NormaliseSettings(world.context, c.control, c.full);
    EXPECT_EQ(dm.GetSigned(L::kMdmJobPassword), c.password) << c.control;
  }
}

// A private part shorter than kMdmOffsetY + 4 makes NormaliseSettings and StartSheet return false.
// PickDefaultOutputBin then stores nothing and no halftone is selected. Exactly kMdmOffsetY + 4 is
// enough.
TEST(NormaliseSettings, ShortDevmodesAreLeftAlone) {
  // Too short for mdmOffsetY: the rules refuse and write nothing.
  for (uint32_t extra : {0u, 0x100u, L::kMdmOffsetY, L::kMdmOffsetY + 3}) {
    DevmodeBytes dm(extra);
    FakeWorld world(dm);
    const std::vector<uint8_t> before = dm.bytes;
    EXPECT_FALSE(NormaliseSettings(world.context, kNoControl, true)) << extra;
    EXPECT_FALSE(settings::StartSheet(world.context)) << extra;
    settings::PickDefaultOutputBin(world.context);
    EXPECT_EQ(dm.bytes, before) << extra;
    EXPECT_EQ(world.halftone_selections, 0);
  }
  DevmodeBytes dm(L::kMdmOffsetY + 4);
  FakeWorld world(dm);
  EXPECT_TRUE(NormaliseSettings(world.context, kNoControl, true));
}

// The current bin stays if its item is shown. Otherwise the first shown bin is taken: the top
// tray, or the elevator when a single-staple finisher is installed, then the elevator. Choosing
// the sorter also sets kMailBinsSorter. With none shown, the bin stays 0x99.
TEST(PickDefaultOutputBin, MovesToAnOfferedBin) {
  const struct {
    const char* why;
    std::set<std::string> hidden;
    uint32_t options, out_bin;
    uint32_t out_bin_after, mail_bins_after;
  } cases[] = {
      {"current offered", {}, 0, L::kOutBinMailBin1, L::kOutBinMailBin1, 0},
      {"first offered", {}, 0, 0x99, L::kOutBinTopTray, 0},
      {"finisher: elevator", {}, L::kOptionSingleStaple, 0x99, L::kOutBinElevatorTray, 0},
      {"hidden current",
       {"OutBinTopOutput", "OutBinTopOffset"},
       0,
       L::kOutBinTopTray,
       L::kOutBinElevatorTray,
       0},
      {"only the sorter",
       {"OutBinTopOutput", "OutBinTopOffset", "OutBinElevator", "OutBinMailbin1"},
       0,
       L::kOutBinTopTray,
       L::kOutBinSorter,
       L::kMailBinsSorter},
      {"none offered: unchanged",
       {"OutBinTopOutput", "OutBinTopOffset", "OutBinElevator", "OutBinMailbin1", "OutBinMailbin"},
       L::kOptionMultiStaple,
       0x99,
       0x99,
       0},
  };
  for (const auto& c : cases) {
    DevmodeBytes dm;
    FakeWorld world(dm);
    world.hidden_keys = c.hidden;
    dm.Set(L::kMdmInstalledOptions, c.options);
    dm.Set(L::kMdmOutBin, c.out_bin);
    settings::PickDefaultOutputBin(world.context);
    EXPECT_EQ(dm.Get(L::kMdmOutBin), c.out_bin_after) << c.why;
    EXPECT_EQ(dm.Get(L::kMdmMailBins), c.mail_bins_after) << c.why;
  }
}

// After the core defaults are applied, the installed options and mailbox assignment are put back,
// and kOtherColorJob is added to the 0x11 fill. When the core fails or its service is null, the
// call returns false and nothing is put back.
TEST(ResetToStandardDefaults, KeepsOptionsAndMailboxes) {
  DevmodeBytes dm;
  FakeWorld world(dm);
  dm.Set(L::kMdmInstalledOptions, L::kOptionMailbox10 | L::kOptionTray2);
  dm.Set(L::kMdmMailBinAssign, 0x7F0);
  dm.Set(L::kMdmNup, 4);
  ASSERT_TRUE(settings::ResetToStandardDefaults(world.context));
  EXPECT_EQ(dm.Get(L::kMdmInstalledOptions), L::kOptionMailbox10 | L::kOptionTray2);
  EXPECT_EQ(dm.Get(L::kMdmMailBinAssign), 0x7F0u);
  EXPECT_EQ(dm.Get(L::kMdmNup), 0x11111111u);
  EXPECT_EQ(dm.Get(L::kMdmOtherSettings), 0x11111111u | L::kOtherColorJob);

  // A failing core: nothing is put back and failure is reported.
  DevmodeBytes dm2;
  FakeWorld failing(dm2);
  failing.std_defaults_succeed = false;
  dm2.Set(L::kMdmInstalledOptions, L::kOptionTray3);
  EXPECT_FALSE(settings::ResetToStandardDefaults(failing.context));
  EXPECT_EQ(dm2.Get(L::kMdmOtherSettings), 0u);
  EXPECT_EQ(failing.std_default_calls, 1);
  failing.context.services.defaults = nullptr;
  EXPECT_FALSE(settings::ResetToStandardDefaults(failing.context));
}

// CustomPaperUnit 2 gives A4 and 1 gives Letter, whatever the locale. A unit of 0 or no key falls
// back to the locale: iMeasure 1 or no iMeasure gives Letter; metric gives A4, except country 2,
// which gives Letter.
TEST(DefaultPaperCode, ByPrinterUnitThenLocale) {
  const struct {
    const char* why;
    int unit;              // -1: no key
    int country, measure;  // -1: not in the profile
    int16_t paper;
  } cases[] = {
      {"unit millimetres", 2, -1, -1, L::kPaperA4},
      {"unit inches", 1, 1, 0, L::kPaperLetter},
      {"unit 0 falls back to the locale", 0, 1, 0, L::kPaperA4},
      {"metric, country 1", -1, 1, 0, L::kPaperA4},
      {"metric, country 2", -1, 2, 0, L::kPaperLetter},
      {"imperial", -1, 86, 1, L::kPaperLetter},
      {"no country: 0", -1, -1, 0, L::kPaperA4},
      {"no measure: imperial", -1, 86, -1, L::kPaperLetter},
  };
  for (const auto& c : cases) {
    DevmodeBytes dm;
    FakeWorld world(dm);
    if (c.unit >= 0) world.keys["CustomPaperUnit"] = c.unit;
    if (c.country >= 0) world.profile["intl/iCountry"] = c.country;
    if (c.measure >= 0) world.profile["intl/iMeasure"] = c.measure;
    EXPECT_EQ(settings::DefaultPaperCode(world.context), c.paper) << c.why;
  }
}

// Stored values run from -50 to 50 and map linearly onto min..max. For example, 25 on 0..20 gives
// 20 * 75 / 100 = 15, and 15 maps back to 25. A stored value outside the range clamps to an end.
// An empty range gives min and stored 0, and the full int32 range does not overflow.
TEST(Sliders, StoredAndShownValues) {
  const struct {
    int32_t stored, position;
  } round_trips[] = {{-50, 0}, {0, 50}, {50, 100}, {-17, 33}};
  for (const auto& c : round_trips) {
    EXPECT_EQ(settings::SliderPosition(c.stored, 0, 100), c.position) << c.stored;
    EXPECT_EQ(settings::SliderStored(c.position, 0, 100), c.stored) << c.position;
  }
  EXPECT_EQ(settings::SliderStored(33, 0, 100), -17);
  EXPECT_EQ(settings::SliderPosition(25, 0, 20), 15);
  EXPECT_EQ(settings::SliderStored(15, 0, 20), 25);
  // A garbled devmode or slider record gives a value, never a fault.
  EXPECT_EQ(settings::SliderPosition(0, 5, 5), 5);
  EXPECT_EQ(settings::SliderStored(3, 5, 5), 0);
  EXPECT_EQ(settings::SliderPosition(51, 0, 100), 100);
  EXPECT_EQ(settings::SliderPosition(INT32_MIN, 0, 100), 0);
  EXPECT_EQ(settings::SliderPosition(INT32_MAX, INT32_MIN, INT32_MAX), INT32_MAX);
  EXPECT_EQ(settings::SliderStored(INT32_MAX, INT32_MIN, INT32_MAX), 50);
}

// mdmScaleSize takes Scale unless Scale is 0, in which case 80 stays. mdmNup takes nUp unless a
// booklet is set, in which case 9 stays. kOtherColorJob follows dmColor: set for colour, cleared
// for monochrome and none. The overlay path is loaded from the store.
TEST(StartSheet, TakesBackWhatTheCoreApplied) {
  const struct {
    uint32_t scale, n_up, duplex_mode;
    int16_t color;
    uint32_t scale_size_after, nup_after;
    bool color_job;
  } cases[] = {
      {150, 4, L::kDuplexOff, L::kColorColor, 150, 4, true},
      {0, 2, L::kDuplexLongEdge, L::kColorMonochrome, 80, 2, false},
      {100, 2, L::kDuplexBookletLeft, L::kColorNone, 100, 9, false},
  };
  for (const auto& c : cases) {
    DevmodeBytes dm;
    FakeWorld world(dm);
    dm.Set(L::kPrivScale, c.scale);
    dm.Set(L::kPrivNUp, c.n_up);
    dm.Set(L::kMdmScaleSize, 80);
    dm.Set(L::kMdmNup, 9);
    dm.Set(L::kMdmDuplexMode, c.duplex_mode);
    dm.SetPublic(L::kAnsiColor, c.color);
    // The non-colour cases start with ColorJob set, so clearing it shows.
    dm.Set(L::kMdmOtherSettings, c.color_job ? 0 : L::kOtherColorJob | L::kOtherLineArt);
    dm.Set(L::kMdmOverlay, 3);
    world.overlays[3] = "form.ovl";
    ASSERT_TRUE(settings::StartSheet(world.context));
    EXPECT_EQ(dm.Get(L::kMdmScaleSize), c.scale_size_after);
    EXPECT_EQ(dm.Get(L::kMdmNup), c.nup_after);
    EXPECT_EQ(dm.Get(L::kMdmOtherSettings) & L::kOtherColorJob,
              c.color_job ? L::kOtherColorJob : 0);
    EXPECT_EQ(world.context.overlay_path, "form.ovl");
  }
  DevmodeBytes dm;
  FakeWorld world(dm);
  for (uint32_t matching : {0u, 1u, 2u, 3u}) {
    dm.Set(L::kMdmColorMatching, matching);
    EXPECT_TRUE(settings::SyncColorMatching(world.context));
    // The core colour-matching word is 1 only for mdmColorMatching 2, and 0 for 0, 1 and 3.
    EXPECT_EQ(dm.Get(L::kPrivColorMatching), matching == 2 ? 1u : 0u) << matching;
  }
}

TEST(BlankSecrets, SharedCopiesLoseTheAccessCodeAndPassword) {
  DevmodeBytes job;
  job.Set(L::kMdmSecurity, L::kSecurityAccount | L::kSecurityLockJob);
  job.Set(L::kMdmAccessNumber, 482);
  job.Set(L::kMdmJobPassword, 9071);
  DevmodeBytes preset = job;
  // Blanking zeroes the access number and sets the password to -1, but keeps the security bits.
  // The copy made from the job is separate, so the job keeps its own values.
  settings::BlankSecrets(preset.View());
  EXPECT_EQ(preset.Get(L::kMdmAccessNumber), 0u);
  EXPECT_EQ(preset.GetSigned(L::kMdmJobPassword), -1);
  EXPECT_EQ(preset.Get(L::kMdmSecurity), L::kSecurityAccount | L::kSecurityLockJob);
  EXPECT_EQ(job.Get(L::kMdmAccessNumber), 482u) << "the job's own devmode keeps them";

  // A copy cut inside the password still loses the access code.
  DevmodeBytes cut(L::kMdmJobPassword + 2);
  cut.Set(L::kMdmAccessNumber, 482);
  settings::BlankSecrets(cut.View());
  EXPECT_EQ(cut.Get(L::kMdmAccessNumber), 0u);
}

}  // namespace
