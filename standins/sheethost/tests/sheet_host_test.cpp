// The sheet host runs a sheet function as the common UI does: the reasons
// in order, pages added through its callback, a page's result handed back
// as SET_RESULT, the page procedures given their PSPINFO, and a real sheet.
// The fake interface DLL below adds pages made from FAKEXT03's templates.
#include "sheet_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog_robot.h"

namespace {

// What the fake sheet function and its pages saw.
struct FakeDll {
  // The module holding the FAKEPAGE1 and FAKEPAGE2 dialog templates; SetUp loads it and TearDown
  // frees it, so pages can only be created while a test runs.
  HMODULE templates = nullptr;
  // How many pages INIT adds; the templates alternate by index, so a third page would use
  // FAKEPAGE1 again.
  int pages = 2;
  std::vector<std::string> seen;
  ULONG_PTR user_data_at_destroy = 0;
  LPARAM page_lparam_at_init = 0;
  const PSPINFO* info_at_init = nullptr;
  // A copy of the PSPINFO found after the page structure, kept here so that info_at_init still
  // points to valid data after the host's copy is gone.
  PSPINFO info = {};
};
// SetUp points this at the fixture's FakeDll and TearDown clears it.
FakeDll* fake = nullptr;  // the sheet function has no context argument of its own
// Keeps the INIT info so that a test can still call the host's callback after Run has returned.
PROPSHEETUI_INFO captured = {};

INT_PTR CALLBACK FakePageProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    const auto* page = reinterpret_cast<const PROPSHEETPAGEA*>(lparam);
    fake->page_lparam_at_init = page->lParam;
    // The PSPINFO sits dwSize bytes past the page start; since the fake sets dwSize to sizeof
    // PROPSHEETPAGEA, it begins right after the fields it filled.
    fake->info = *reinterpret_cast<const PSPINFO*>(reinterpret_cast<const BYTE*>(page) + page->dwSize);
    fake->info_at_init = &fake->info;
    return TRUE;
  }
  // Only OK applies the pages, so only OK sets the result; the host hands it back as SET_RESULT,
  // which the fake logs as "result 1".
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lparam)->code == PSN_APPLY) {
    fake->info.pfnComPropSheet(fake->info.hComPropSheet, CPSFUNC_SET_RESULT,
                               reinterpret_cast<LPARAM>(fake->info.hCPSUIPage), CPSUI_OK);
    // PSNRET_NOERROR accepts the apply, so OK can close the sheet.
    SetWindowLongPtrA(window, DWLP_MSGRESULT, PSNRET_NOERROR);
    return TRUE;
  }
  return FALSE;
}

LONG FakeSheetFunction(PPROPSHEETUI_INFO info, LPARAM parameter) {
  // Adds "1" when lParamInit equals the parameter, and "0" otherwise.
  fake->seen.push_back("reason " + std::to_string(info->Reason) + " parameter " +
                       std::to_string(info->lParamInit == parameter));
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      // The test expects this value back at DESTROY, so the host must keep the same info structure
      // from INIT to DESTROY.
      info->UserData = 0x5EED;
      const char* templates[] = {"FAKEPAGE1", "FAKEPAGE2"};
      for (int i = 0; i < fake->pages; ++i) {
        PROPSHEETPAGEA page = {};
        page.dwSize = sizeof page;
        page.hInstance = fake->templates;
        page.pszTemplate = templates[i % 2];
        page.pfnDlgProc = FakePageProc;
        page.lParam = 100 + i;
        // A result of 0 means the host refused the page; the fake then fails INIT with -1, and the
        // host goes straight to DESTROY.
        if (info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEA,
                                  reinterpret_cast<LPARAM>(&page), 0) == 0) {
          return -1;
        }
      }
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(parameter);
      header->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      // A wide string behind the LPTSTR cast; outcome.title is compared with the same wide text.
      header->pTitle = reinterpret_cast<LPTSTR>(const_cast<wchar_t*>(L"tintora 7110DN"));
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT:
      fake->seen.push_back("result " + std::to_string(reinterpret_cast<SETRESULT_INFO*>(parameter)->Result));
      return 1;
    case PROPSHEETUI_REASON_DESTROY:
      fake->user_data_at_destroy = info->UserData;
      return 1;
  }
  // Any reason not handled above fails with -1.
  return -1;
}

class SheetHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dll_.templates = LoadLibraryA("FAKEXT03.DLL");
    ASSERT_NE(dll_.templates, nullptr);
    fake = &dll_;
  }
  void TearDown() override {
    FreeLibrary(dll_.templates);
    fake = nullptr;
  }
  FakeDll dll_;
  sheethost::SheetHost host_;
};

std::string ScreenshotPath(const char* name) { return std::string(SCREENSHOT_DIR "/") + name; }

TEST_F(SheetHostTest, WithoutAWindowTheReasonsComeInOrderAndUserDataStays) {
  struct Case {
    const char* name;
    sheethost::SheetOptions options;
    std::vector<std::string> calls;
  };
  sheethost::SheetOptions plain, with_result, refusing;
  with_result.result_without_window = CPSUI_OK;
  refusing.refuse_page = 2;
  const std::vector<Case> cases = {
      {"pages, header, destroy", plain,
       {"reason INIT -> 1", "reason GET_INFO_HEADER -> 1", "reason DESTROY -> 1"}},
      {"a result a page would set", with_result,
       {"reason INIT -> 1", "reason GET_INFO_HEADER -> 1", "CPSFUNC_SET_RESULT 1",
        "reason SET_RESULT 1 -> 1", "reason DESTROY -> 1"}},
      // The DLL gives up at the refusal: no header, but DESTROY still comes.
      {"second page refused", refusing, {"reason INIT -> -1", "reason DESTROY -> 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sheethost::SheetHost host;
    // The fake only compares this with lParamInit and never reads through it.
    const LPARAM header = 0x1234;
    const sheethost::SheetOutcome outcome = host.Run(FakeSheetFunction, header, c.options);
    std::vector<std::string> reasons;
    for (const std::string& call : host.calls()) {
      // Keeps only reasons and SET_RESULT calls, dropping the page additions.
      if (call.rfind("reason", 0) == 0 || call.rfind("CPSFUNC_SET", 0) == 0) reasons.push_back(call);
    }
    EXPECT_EQ(reasons, c.calls);
    // Holds in the refused case too, because UserData is set before the pages are added.
    EXPECT_EQ(dll_.user_data_at_destroy, 0x5EEDu);
    EXPECT_FALSE(outcome.shown);
    // dll_ outlives each case's host, so its log is cleared here.
    dll_.seen.clear();
  }
}

TEST_F(SheetHostTest, AddedPagesAreRecordedAndTheHeaderIsRead) {
  sheethost::SheetOptions refusing;
  refusing.refuse_page = 2;
  host_.Run(FakeSheetFunction, 0, refusing);
  // The additions come before "reason INIT", so the host logs a reason only after the sheet
  // function returns.
  EXPECT_EQ(host_.calls()[0], "CPSFUNC_ADD_PROPSHEETPAGEA page 1 -> accepted");
  EXPECT_EQ(host_.calls()[1], "CPSFUNC_ADD_PROPSHEETPAGEA page 2 -> refused (told to)");
  // Only accepted pages are counted.
  EXPECT_EQ(host_.page_count(), 1u);

  sheethost::SheetHost host;
  const sheethost::SheetOutcome outcome = host.Run(FakeSheetFunction, 0, {});
  ASSERT_EQ(host.page_count(), 2u);
  // Indexes here are 0-based, and an index past the count gives nullptr.
  EXPECT_STREQ(host.page(1)->pszTemplate, "FAKEPAGE2");
  EXPECT_EQ(host.page(1)->lParam, 101);
  EXPECT_EQ(host.page(2), nullptr);
  EXPECT_EQ(outcome.title, L"tintora 7110DN");
  EXPECT_EQ(outcome.header_flags, PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE);
}

TEST_F(SheetHostTest, CallbacksWithABadHandleOrAnUnknownFunctionAreRefused) {
  // The unary plus turns the captureless lambda into a plain function pointer for Run.
  auto* keep = +[](PPROPSHEETUI_INFO info, LPARAM) -> LONG {
    if (info->Reason == PROPSHEETUI_REASON_INIT) {
      // An unknown function, a page without a procedure, then the count.
      info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_DATABLOCK, 0, 0);
      PROPSHEETPAGEA empty = {};
      empty.dwSize = sizeof empty;
      info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEA,
                            reinterpret_cast<LPARAM>(&empty), 0);
      info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_GET_PAGECOUNT, 0, 0);
      captured = *info;
    }
    return 1;
  };
  host_.Run(keep, 0, {});
  // A function the host does not offer is logged by its number and refused.
  EXPECT_EQ(host_.calls()[0], "CPSFUNC 21 -> not offered by this host");
  EXPECT_EQ(host_.calls()[1],
            "CPSFUNC_ADD_PROPSHEETPAGEA page 1 -> refused: no page structure the host can use");
  EXPECT_EQ(host_.calls()[2], "CPSFUNC_GET_PAGECOUNT -> 0");
  int stranger = 0;
  // The callback answers only its own handle; a foreign handle or null gets 0, even after Run.
  EXPECT_EQ(captured.pfnComPropSheet(&stranger, CPSFUNC_GET_PAGECOUNT, 0, 0), 0);
  EXPECT_EQ(captured.pfnComPropSheet(nullptr, CPSFUNC_GET_PAGECOUNT, 0, 0), 0);
}

TEST_F(SheetHostTest, AShownSheetGivesPagesTheirInfoAndOkSetsTheResult) {
  // Each button gets a fresh host, and seen is cleared, so neither pass affects the other.
  for (const int button : {PSBTN_OK, PSBTN_CANCEL}) {
    SCOPED_TRACE(button == PSBTN_OK ? "OK" : "Cancel");
    sheethost::SheetHost host;
    dll_.seen.clear();
    sheethost::SheetOptions options;
    options.show = true;
    options.while_shown = [&](HWND sheet) {
      // Pumping lets the sheet create and show its first page before the title is read.
      robot::Pump(500);
      EXPECT_EQ(robot::TextOf(sheet).find(L"tintora 7110DN"), 0u) << "title";
      if (button == PSBTN_OK) {
        const std::string png = ScreenshotPath("sheet-host-fake-pages.png");
        const robot::Shot shot = robot::Screenshot(sheet, png);
        // kNoTools is accepted, so the test still runs where no screenshot tool exists.
        if (shot != robot::Shot::kNoTools) {
          EXPECT_EQ(shot, robot::Shot::kSaved) << robot::ShotText(shot);
        }
      }
      PropSheet_PressButton(sheet, button);
      // Pumping lets the sheet act on the press; if it is still open, the host cancels it.
      robot::Pump(200);
    };
    const sheethost::SheetOutcome outcome = host.Run(FakeSheetFunction, 0, options);
    EXPECT_TRUE(outcome.shown);
    ASSERT_NE(dll_.info_at_init, nullptr);
    // 100 is the first page's lParam, so the procedure saw that page's own copy.
    EXPECT_EQ(dll_.page_lparam_at_init, 100) << "the page's own structure at WM_INITDIALOG";
    EXPECT_EQ(dll_.info.cbSize, sizeof(PSPINFO));
    EXPECT_NE(dll_.info.hCPSUIPage, nullptr);
    EXPECT_EQ(outcome.ok, button == PSBTN_OK);
    const bool set = std::find(dll_.seen.begin(), dll_.seen.end(), "result 1") != dll_.seen.end();
    EXPECT_EQ(set, button == PSBTN_OK);
    // DESTROY is always the last call, whether the sheet closed with OK or Cancel.
    EXPECT_EQ(host.calls().back(), "reason DESTROY -> 1");
  }
}

}  // namespace
