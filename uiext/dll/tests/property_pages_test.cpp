// The property pages of UIEXTN03 as a user meets them: the UI core
// stand-in DDMUIX03 builds the sheet from the page table, the sheet runs
// as a real window, and the robot reads, clicks and photographs it.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core_test_support.h"
#include "devmode_layout.h"
#include "dialog_robot.h"
#include "test_screenshot.h"

namespace {

using robot::TakeScreenshot;

// One document sheet of a printer: its devmode, the UI core's pages and
// the sheet window over them.
class Sheet {
 public:
  // The first call, without an output buffer, returns the devmode size, and the second fills the
  // buffer. `adjust` runs before given_ is copied, so given() includes the adjustment. If the
  // sheet cannot be created, the constructor returns with window_ null, which the tests check.
  Sheet(const coretest::Module& ui, PCDDM_DEVICE_INFO block, BOOL allow_changes,
        void (*adjust)(DEVMODEA*) = nullptr)
      : destroy_(ui.Get<PFN_CDDMDestroyPropertySheet>("CDDMDestroyPropertySheet")) {
    auto ext = ui.Get<PFN_CDDMExtDeviceMode>("CDDMExtDeviceMode");
    auto create = ui.Get<PFN_CDDMCreatePropertySheet>("CDDMCreatePropertySheet");
    devmode_.resize(static_cast<size_t>(ext(nullptr, block, nullptr, nullptr, nullptr, 0, nullptr)));
    EXPECT_EQ(ext(nullptr, block, nullptr, devmode(), nullptr, DM_OUT_BUFFER, nullptr), IDOK);
    if (adjust != nullptr) adjust(devmode());
    given_ = devmode_;
    if (!create(0, block, devmode(), allow_changes, 0, &data_)) return;
    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof header;
    // PSH_MODELESS makes PropertySheetA return the sheet window instead of running its own loop.
    // Pump then handles the queued messages so the first page can initialise.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS;
    header.pszCaption = block->pPrinterName;
    header.nPages = data_.cPages;
    header.ppsp = data_.pPages;
    window_ = reinterpret_cast<HWND>(PropertySheetA(&header));
    robot::Pump(100);
  }
  // The window is destroyed first, then the UI core's sheet data, and the data only if creation
  // filled pSheet.
  ~Sheet() {
    if (window_ != nullptr) DestroyWindow(window_);
    if (data_.pSheet != nullptr) destroy_(&data_);
  }
  // A copy would hand the same sheet data to destroy_ twice.
  Sheet(const Sheet&) = delete;

  HWND window() const { return window_; }
  DEVMODEA* devmode() { return reinterpret_cast<DEVMODEA*>(devmode_.data()); }
  // devmode_ is the buffer passed to the sheet at creation, so bytes() sees what the pages store,
  // as a copy taken at the moment of the call.
  std::vector<uint8_t> bytes() const { return devmode_; }
  // The devmode as the caller handed it to the sheet.
  std::vector<uint8_t> given() const { return given_; }
  HWND Page(int tab) {
    robot::SelectTab(window_, tab);
    return robot::CurrentPage(window_);
  }

 private:
  PFN_CDDMDestroyPropertySheet destroy_;
  std::vector<uint8_t> devmode_;
  std::vector<uint8_t> given_;
  CDDM_SHEET_DATA data_ = {};
  HWND window_ = nullptr;
};

class PagesTest : public ::testing::Test {
 protected:
  coretest::Block block_{coretest::ModelPath()};
  coretest::Module ui_{"DDMUIX03.DLL"};
};

// Reads every tab label through the sheet's tab control, at most 63 characters each.
std::vector<std::wstring> TabTexts(HWND sheet) {
  HWND tabs = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
  std::vector<std::wstring> texts;
  const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t text[64] = {};
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
    texts.push_back(text);
  }
  return texts;
}

// Tests only the control's own WS_VISIBLE bit, so it also works on pages that are not showing. A
// missing control counts as hidden.
bool Visible(HWND page, int id) {
  HWND control = GetDlgItem(page, id);
  return control != nullptr && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

// Every child of the page except the shared common area.
std::vector<HWND> Controls(HWND page) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(page, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    // Only direct children are walked, so a child dialog of class "#32770" (the common area) is
    // skipped together with its own controls.
    if (robot::ClassOf(child) != L"#32770") children.push_back(child);
  }
  return children;
}

TEST_F(PagesTest, TheSheetShowsFourTabsWithTheirTemplatesAndTexts) {
  Sheet sheet(ui_, block_.get(), TRUE);
  ASSERT_NE(sheet.window(), nullptr);
  EXPECT_EQ(TabTexts(sheet.window()),
            (std::vector<std::wstring>{L"设置", L"纸张", L"质量", L"设备选件设置"}));

  struct TabCase {
    int tab;
    int group;             // a group box whose placeholder the string table replaces
    const wchar_t* placeholder;
    const char* shot;
  };
  // Each case checks that a group box's text was replaced from the string table: it must be
  // neither the placeholder nor empty.
  for (const TabCase c : {TabCase{0, 1400, L"IDC_ST_NUP", "uiextn03-page-settings.png"},
                          TabCase{1, 2001, L"IDC_GB_PAPERSIZE", "uiextn03-page-paper.png"},
                          TabCase{2, 3001, L"IDC_GB_RESOLUTION", "uiextn03-page-quality.png"},
                          TabCase{3, 4001, L"IDC_GB_OPTIONS", "uiextn03-page-options.png"}}) {
    SCOPED_TRACE(c.shot);
    HWND page = sheet.Page(c.tab);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(GetDlgItem(page, c.group), nullptr);
    EXPECT_NE(robot::TextOf(GetDlgItem(page, c.group)), c.placeholder);
    EXPECT_FALSE(robot::TextOf(GetDlgItem(page, c.group)).empty());
    TakeScreenshot(sheet.window(), c.shot);
  }
  HWND settings = sheet.Page(0);
  // The guide-paper box starts hidden; this printer's data cannot be
  // written (the queue does not exist), so watermark editing is hidden.
  EXPECT_FALSE(Visible(settings, 1521));
  EXPECT_FALSE(Visible(settings, 1630));
  EXPECT_TRUE(Visible(settings, 1410));
  // The options page starts with Add and Remove disabled.
  HWND options = sheet.Page(3);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(options, 4004)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(options, 4005)));
}

// Picks row 1 of the N-up combo (1410). The devmode bytes must change and the combo must show that
// row.
TEST_F(PagesTest, ChoosingNupThroughItsComboChangesTheDevmode) {
  Sheet sheet(ui_, block_.get(), TRUE);
  ASSERT_NE(sheet.window(), nullptr);
  HWND settings = sheet.Page(0);
  const int rows = static_cast<int>(SendDlgItemMessageW(settings, 1410, CB_GETCOUNT, 0, 0));
  ASSERT_GT(rows, 1);
  const std::vector<uint8_t> before = sheet.bytes();
  robot::ChooseComboRow(settings, 1410, 1);
  EXPECT_NE(sheet.bytes(), before) << "N-up stored nothing";
  EXPECT_EQ(SendDlgItemMessageW(settings, 1410, CB_GETCURSEL, 0, 0), 1);
}

// With changes not allowed, no control of the four tabs outside the common area may be enabled. A
// BN_CLICKED sent to 1420 then checks that handling a command keeps them disabled.
TEST_F(PagesTest, ReadOnlyModeDisablesEveryControlOfEveryPageAlsoAfterACommand) {
  Sheet sheet(ui_, block_.get(), FALSE);
  ASSERT_NE(sheet.window(), nullptr);
  for (int tab = 0; tab < 4; ++tab) {
    HWND page = sheet.Page(tab);
    for (HWND control : Controls(page)) {
      EXPECT_FALSE(IsWindowEnabled(control)) << "tab " << tab << " control " << GetDlgCtrlID(control);
    }
  }
  HWND settings = sheet.Page(0);
  SendMessageW(settings, WM_COMMAND, MAKEWPARAM(1420, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(settings, 1420)));
  for (HWND control : Controls(settings)) {
    EXPECT_FALSE(IsWindowEnabled(control)) << "after a command: control " << GetDlgCtrlID(control);
  }
}

TEST_F(PagesTest, AMonochromeDeviceHidesTheColourControls) {
  // dmColor is cleared before the sheet is created. Each listed colour control must be hidden,
  // while the group box 3001 stays visible.
  Sheet sheet(ui_, block_.get(), TRUE, [](DEVMODEA* dm) { dm->dmColor = 0; });
  ASSERT_NE(sheet.window(), nullptr);
  HWND quality = sheet.Page(2);
  for (int id : {3201, 3202, 3203, 3204, 3205, 3206, 3246, 3209, 3210, 3218}) {
    EXPECT_FALSE(Visible(quality, id)) << id;
  }
  EXPECT_TRUE(Visible(quality, 3001));
  TakeScreenshot(sheet.window(), "uiextn03-page-quality-monochrome.png");
}

// Two blocks for the same model under different printer names. Changing N-up on the first leaves
// the second's bytes alone, and the second can still store its own change.
TEST_F(PagesTest, TwoSheetsOnTwoPrintersKeepTheirOwnSettings) {
  coretest::Block other(coretest::ModelPath(), "tintora 7110DN second");
  Sheet first(ui_, block_.get(), TRUE);
  Sheet second(ui_, other.get(), TRUE);
  ASSERT_NE(first.window(), nullptr);
  ASSERT_NE(second.window(), nullptr);
  const std::vector<uint8_t> untouched = second.bytes();
  HWND settings = first.Page(0);
  robot::ChooseComboRow(settings, 1410, 1);
  EXPECT_EQ(second.bytes(), untouched);
  // Closing one sheet leaves the other working.
  HWND second_settings = second.Page(0);
  robot::ChooseComboRow(second_settings, 1410, 1);
  EXPECT_NE(second.bytes(), untouched);
}

// Compares against given(), the devmode before the pages opened, after two changes and Cancel.
// Each byte that still differs is listed as "index:old->new", over the shorter of the two lengths.
TEST_F(PagesTest, CancelPutsBackTheSettingsOfTheSheetsStart) {
  Sheet sheet(ui_, block_.get(), TRUE);
  ASSERT_NE(sheet.window(), nullptr);
  HWND settings = sheet.Page(0);
  const std::vector<uint8_t> opened = sheet.given();
  robot::ChooseComboRow(settings, 1410, 1);
  robot::ChooseComboRow(settings, 1410, 2);
  ASSERT_NE(sheet.bytes(), opened);
  SendMessageW(sheet.window(), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  robot::Pump(50);
  const std::vector<uint8_t> now = sheet.bytes();
  std::string differences;
  for (size_t i = 0; i < now.size() && i < opened.size(); ++i) {
    if (now[i] != opened[i]) differences += " " + std::to_string(i) + ":" + std::to_string(opened[i]) + "->" + std::to_string(now[i]);
  }
  EXPECT_TRUE(differences.empty()) << "bytes that stayed changed:" << differences;
}

// The private part starts dmSize bytes into the devmode. memcpy reads the 32-bit N-up there
// without needing alignment.
int32_t Nup(DEVMODEA* dm) {
  int32_t value = 0;
  std::memcpy(&value, reinterpret_cast<uint8_t*>(dm) + dm->dmSize + devmode_layout::kMdmNup, 4);
  return value;
}

// The unknown code 77 is written before the sheet opens. The combo must show no row (CB_ERR) and
// the devmode must still hold 77.
TEST_F(PagesTest, ACodeOutsideTheComboSelectsNothingAndStoresNothing) {
  Sheet sheet(ui_, block_.get(), TRUE, [](DEVMODEA* dm) {
    const int32_t unknown = 77;
    std::memcpy(reinterpret_cast<uint8_t*>(dm) + dm->dmSize + devmode_layout::kMdmNup, &unknown, 4);
  });
  ASSERT_NE(sheet.window(), nullptr);
  HWND settings = sheet.Page(0);
  EXPECT_EQ(SendDlgItemMessageW(settings, 1410, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(Nup(sheet.devmode()), 77);
}

TEST_F(PagesTest, SheetEndDiscardsTheUnchangedMediaLists) {
  const std::string trace = coretest::ExeDir() + "pages-medsrv-trace.txt";
  DeleteFileA(trace.c_str());
  {
    coretest::ScopedEnv env("MEDSRV03_TRACE", trace);
    Sheet sheet(ui_, block_.get(), TRUE);
    ASSERT_NE(sheet.window(), nullptr);
    sheet.Page(1);
  }
  const std::string text = coretest::ReadFile(trace);
  DeleteFileA(trace.c_str());
  for (const char* call : {"CDDMMRXReadPaper", "CDDMMRXReadWatermark", "CDDMMRXReadOUTBin",
                           "CDDMMRXCancelPaper", "CDDMMRXCancelWatermark", "CDDMMRXCancelOUTBin",
                           "CDDMMRXCancelBin"}) {
    EXPECT_NE(text.find(call), std::string::npos) << call << "\n" << text;
  }
  EXPECT_EQ(text.find("CDDMMRXWrite"), std::string::npos) << text;
  // Two tray sets, each discarded once: the second page's end does not end them again.
  size_t cancels = 0;
  // Each search starts one character after the last match, so every occurrence is counted once.
  for (size_t at = text.find("CDDMMRXCancelBin"); at != std::string::npos;
       at = text.find("CDDMMRXCancelBin", at + 1)) {
    ++cancels;
  }
  EXPECT_EQ(cancels, 2u) << text;
}

}  // namespace
