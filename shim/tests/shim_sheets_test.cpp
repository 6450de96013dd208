// The property sheet procedures of UISHIM03 with a fake common property
// sheet UI: the pages the UI core builds (from the fake extension FAKEXT03)
// are added through the callback, run behind the shim's page wrapper, and
// the working devmode reaches the caller's output.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devmode_layout.h"
#include "shim_test_support.h"

namespace {

namespace layout = devmode_layout;
using shimtest::AsDevmode;

// The core's ANSI devmode is DEVMODEA (156 bytes) plus the private part; the shim reports 64 more
// bytes because DEVMODEW's device and form names take twice the space.
constexpr LONG kWideSize = 156 + layout::kPrivMinSize + 64;

// The common UI's side of the callback: every call recorded, pages kept,
// and refusals on request.
struct FakeCommonUi {
  struct Call {
    LONG_PTR function;
    LPARAM first;
    LPARAM second;
  };
  std::vector<Call> calls;
  std::vector<PROPSHEETPAGEA> pages;
  // SIZE_MAX refuses nothing. Any other value refuses the add that arrives when that many pages
  // are already kept, so 0 refuses the very first page.
  size_t refuse_page = SIZE_MAX;

  // The sheet handle is the FakeCommonUi itself, because Info sets hComPropSheet to &ui_. An
  // accepted page gets the new page count as its handle (1, 2, ...), which is never 0. A refused
  // page gets 0, and every other function gets 1.
  static LONG_PTR CALLBACK Callback(HANDLE sheet, UINT function, LPARAM first, LPARAM second) {
    auto* self = static_cast<FakeCommonUi*>(sheet);
    self->calls.push_back({function, first, second});
    if (function == CPSFUNC_ADD_PROPSHEETPAGEA) {
      if (self->pages.size() == self->refuse_page) return 0;
      // Keeps a copy of the page structure, so the tests can later call the dialog procedure the
      // shim put there.
      self->pages.push_back(*reinterpret_cast<PROPSHEETPAGEA*>(first));
      return static_cast<LONG_PTR>(self->pages.size());
    }
    return 1;
  }
  // The calls store the function as LONG_PTR, so the UINT is widened before the compare.
  size_t Count(UINT function) const {
    size_t n = 0;
    for (const Call& c : calls) n += c.function == LONG_PTR(function);
    return n;
  }
};

// Puts the extension key just after the "[Keys]\n" line; the 7 is that line's length including its
// newline.
std::string ModelWithFakeExtension() {
  std::string text = shimtest::ReadText(shimtest::ExeDir() + "T7110DN.DAT");
  text.insert(text.find("[Keys]\n") + 7, "UIExtension=text:FAKEXT03.DLL\n");
  return text;
}

class ShimSheets : public ::testing::Test {
 protected:
  // Reason is left unset here; each call to Reason fills it in before the sheet procedure runs.
  PROPSHEETUI_INFO Info(LPARAM header) {
    PROPSHEETUI_INFO info = {};
    info.cbSize = sizeof info;
    info.Version = PROPSHEETUI_INFO_VERSION;
    info.hComPropSheet = &ui_;
    info.pfnComPropSheet = &FakeCommonUi::Callback;
    info.lParamInit = header;
    return info;
  }
  // The same info goes through INIT, GET_INFO_HEADER, SET_RESULT and DESTROY in turn. It carries
  // the UserData that INIT stored on to the later reasons.
  LONG Reason(decltype(&DrvDocumentPropertySheets) sheets, PROPSHEETUI_INFO& info, WORD reason, LPARAM param = 0) {
    info.Reason = reason;
    return sheets(&info, param);
  }

  // Members are built in declaration order. The trace, the printer, its name and its handle all
  // depend on test_ and printer_, which come first. In destruction, ui_ and shim_ go before the
  // handle is closed and the printer is removed.
  std::string test_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  shimtest::CoreTrace trace_{test_};
  shimtest::TestPrinter printer_{"shim " + test_, "JSPGDI_U.DLL", ModelWithFakeExtension()};
  std::wstring name_ = printer_.wide_name();
  shimtest::PrinterHandle handle_{printer_.Open()};
  shimtest::Shim shim_;
  FakeCommonUi ui_;
};

TEST_F(ShimSheets, ADocumentSheetAddsWrappedPagesAndHandsBackTheDevmode) {
  std::vector<uint8_t> in = shimtest::DefaultDevmode(shim_, handle_.get());
  AsDevmode(in)->dmCopies = 12;
  std::vector<uint8_t> out(kWideSize);
  DOCUMENTPROPERTYHEADER header = {sizeof header, 0, handle_.get(), name_.data(), AsDevmode(in), AsDevmode(out),
                                   kWideSize, DM_IN_BUFFER | DM_OUT_BUFFER | DM_IN_PROMPT};
  PROPSHEETUI_INFO info = Info(reinterpret_cast<LPARAM>(&header));
  // INIT stores the shim's sheet state in info.UserData; DESTROY sets it back to 0.
  ASSERT_EQ(Reason(shim_.DocumentPropertySheets, info, PROPSHEETUI_REASON_INIT), 1);
  EXPECT_NE(info.UserData, 0u);
  ASSERT_EQ(ui_.pages.size(), 2u);
  EXPECT_EQ(ui_.Count(CPSFUNC_ADD_PROPSHEETPAGEA), 2u);
  HMODULE fake = GetModuleHandleA("FAKEXT03.DLL");
  for (const PROPSHEETPAGEA& page : ui_.pages) {
    // The dialog procedure is no longer the extension's FakePage1, so the shim put its wrapper in
    // its place. The page record and the module handle are still the extension's.
    EXPECT_NE(reinterpret_cast<void*>(page.pfnDlgProc), reinterpret_cast<void*>(GetProcAddress(fake, "FakePage1")));
    EXPECT_NE(page.lParam, 0) << "the UI core's page record stays";
    EXPECT_EQ(page.hInstance, fake);
  }
  EXPECT_NE(trace_.Text().find("CDDMCreatePropertySheet 0 "), std::string::npos);
  // Changes allowed (1), the header's mode DM_IN_BUFFER | DM_OUT_BUFFER |
  // DM_IN_PROMPT (0xe).
  EXPECT_NE(trace_.Text().find(" 1 0xe"), std::string::npos) << trace_.Text();

  PROPSHEETUI_INFO_HEADER title = {};
  title.cbSize = sizeof title;
  ASSERT_EQ(Reason(shim_.DocumentPropertySheets, info, PROPSHEETUI_REASON_GET_INFO_HEADER,
                   reinterpret_cast<LPARAM>(&title)), 1);
  EXPECT_EQ(title.Flags, PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE);
  EXPECT_EQ(static_cast<void*>(title.pTitle), static_cast<void*>(name_.data()));
  EXPECT_EQ(title.hInst, shim_.module());

  // Cancel leaves the output alone; OK with DM_OUT_BUFFER fills it.
  SETRESULT_INFO result = {sizeof result, 0, nullptr, CPSUI_CANCEL};
  ASSERT_EQ(Reason(shim_.DocumentPropertySheets, info, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result)), 1);
  // out was zero-filled and cancel wrote nothing, so dmSize is still 0.
  EXPECT_EQ(AsDevmode(out)->dmSize, 0);
  EXPECT_EQ(info.Result, ULONG_PTR(CPSUI_CANCEL));
  result.Result = CPSUI_OK;
  ASSERT_EQ(Reason(shim_.DocumentPropertySheets, info, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result)), 1);
  EXPECT_EQ(info.Result, ULONG_PTR(CPSUI_OK));
  EXPECT_EQ(AsDevmode(out)->dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(AsDevmode(out)->dmCopies, 12) << "the caller's devmode was merged into the working one";
  EXPECT_EQ(AsDevmode(out)->dmDriverExtra, layout::kPrivMinSize);

  ASSERT_EQ(Reason(shim_.DocumentPropertySheets, info, PROPSHEETUI_REASON_DESTROY), 1);
  EXPECT_EQ(info.UserData, 0u);
  EXPECT_EQ(trace_.Count("CDDMDestroyPropertySheet"), 1u);
  // The extension module is unloaded only once the sheet has been destroyed.
  EXPECT_EQ(GetModuleHandleA("FAKEXT03.DLL"), nullptr) << "the UI core let go of the extension";
  EXPECT_EQ(Reason(shim_.DocumentPropertySheets, info, 7), -1) << "an unknown reason";
}

TEST_F(ShimSheets, ThePageWrapperRunsThePageAndReportsAnApply) {
  // No input or output devmode, and DM_NOPERMISSION, so the sheet is built with changes not
  // allowed.
  DOCUMENTPROPERTYHEADER header = {sizeof header, 0, handle_.get(), name_.data(), nullptr, nullptr, 0,
                                   DM_NOPERMISSION};
  PROPSHEETUI_INFO info = Info(reinterpret_cast<LPARAM>(&header));
  ASSERT_EQ(Reason(shim_.DocumentPropertySheets, info, PROPSHEETUI_REASON_INIT), 1);
  EXPECT_NE(trace_.Text().find(" 0 0x10"), std::string::npos) << "read-only: " << trace_.Text();
  ASSERT_EQ(ui_.pages.size(), 2u);
  // The page as the common UI hands it to WM_INITDIALOG: its structure,
  // then the common UI's data for it.
  struct {
    PROPSHEETPAGEA page;
    PSPINFO common;
  } init = {ui_.pages[0], {sizeof(PSPINFO), 0, &ui_, reinterpret_cast<HANDLE>(0x51), &FakeCommonUi::Callback}};
  // dwSize is set to exactly the structure's size, so the PSPINFO starts right where the size
  // ends.
  init.page.dwSize = sizeof init.page;
  // A plain STATIC window gives the page procedure a real HWND.
  HWND window = CreateWindowExA(0, "STATIC", "page", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(init.page.pfnDlgProc(window, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&init)), TRUE);
  using LogFn = const char*(WINAPI*)();
  // GetProcAddress gives a FARPROC; going through void (*)() converts it to the typed function.
  auto log = reinterpret_cast<LogFn>(reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("FAKEXT03.DLL"), "FakeExtensionLog")));
  EXPECT_NE(std::string(log()).find("page 1: printer " + printer_.name()), std::string::npos) << log();
  EXPECT_NE(std::string(log()).find("flags 0x20"), std::string::npos) << "the page was told it is read-only";
  NMHDR apply = {window, 0, static_cast<UINT>(PSN_APPLY)};
  // With the list emptied, calls[0] is the first callback the apply causes.
  ui_.calls.clear();
  init.page.pfnDlgProc(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&apply));
  ASSERT_EQ(ui_.Count(CPSFUNC_SET_RESULT), 1u);
  EXPECT_EQ(ui_.calls[0].first, 0x51) << "the page's own handle";
  EXPECT_EQ(ui_.calls[0].second, CPSUI_OK);
  // WM_DESTROY goes through the wrapper too; the extension logs the page's destruction and its
  // context.
  init.page.pfnDlgProc(window, WM_DESTROY, 0, 0);
  EXPECT_NE(std::string(log()).find("page 1: destroyed, context 1"), std::string::npos) << log();
  DestroyWindow(window);
  // The page is destroyed, so the sheet can now be torn down.
  EXPECT_EQ(Reason(shim_.DocumentPropertySheets, info, PROPSHEETUI_REASON_DESTROY), 1);
}

TEST_F(ShimSheets, TheDeviceSheetNeverAllowsDocumentChanges) {
  // A device header carries no devmode and no mode; the trace shows changes not allowed (0) and a
  // mode of 0x8000.
  DEVICEPROPERTYHEADER header = {sizeof header, 0, handle_.get(), name_.data()};
  PROPSHEETUI_INFO info = Info(reinterpret_cast<LPARAM>(&header));
  ASSERT_EQ(Reason(shim_.DevicePropertySheets, info, PROPSHEETUI_REASON_INIT), 1);
  EXPECT_EQ(ui_.pages.size(), 2u);
  EXPECT_NE(trace_.Text().find(" 0 0x8000"), std::string::npos) << trace_.Text();
  PROPSHEETUI_INFO_HEADER title = {};
  title.cbSize = sizeof title;
  ASSERT_EQ(Reason(shim_.DevicePropertySheets, info, PROPSHEETUI_REASON_GET_INFO_HEADER,
                   reinterpret_cast<LPARAM>(&title)), 1);
  EXPECT_EQ(static_cast<void*>(title.pTitle), static_cast<void*>(name_.data()));
  SETRESULT_INFO result = {sizeof result, 0, nullptr, CPSUI_OK};
  // SET_RESULT on the device sheet has no output devmode to fill, but it still returns 1.
  EXPECT_EQ(Reason(shim_.DevicePropertySheets, info, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result)), 1);
  EXPECT_EQ(Reason(shim_.DevicePropertySheets, info, PROPSHEETUI_REASON_DESTROY), 1);
  EXPECT_EQ(trace_.Count("CDDMDestroyPropertySheet"), 1u);
}

TEST_F(ShimSheets, ARefusedPageStopsTheSheet) {
  // The first page add is refused.
  ui_.refuse_page = 0;
  DOCUMENTPROPERTYHEADER header = {sizeof header, 0, handle_.get(), name_.data(), nullptr, nullptr, 0, 0};
  PROPSHEETUI_INFO info = Info(reinterpret_cast<LPARAM>(&header));
  // The refusal makes INIT return -1 and stops it adding more pages. DESTROY still releases the
  // half-built sheet exactly once.
  EXPECT_EQ(Reason(shim_.DocumentPropertySheets, info, PROPSHEETUI_REASON_INIT), -1);
  EXPECT_EQ(ui_.Count(CPSFUNC_ADD_PROPSHEETPAGEA), 1u) << "no page after the refusal";
  EXPECT_EQ(Reason(shim_.DocumentPropertySheets, info, PROPSHEETUI_REASON_DESTROY), 1);
  EXPECT_EQ(trace_.Count("CDDMDestroyPropertySheet"), 1u);
  // The UI core failing to build the sheet fails the initialisation.
  shimtest::ScopedEnv fail("DDMUIX03_FAIL", "CDDMCreatePropertySheet");
  PROPSHEETUI_INFO again = Info(reinterpret_cast<LPARAM>(&header));
  EXPECT_EQ(Reason(shim_.DocumentPropertySheets, again, PROPSHEETUI_REASON_INIT), -1);
  // A failed INIT leaves no sheet state behind in UserData.
  EXPECT_EQ(again.UserData, 0u);
}

TEST_F(ShimSheets, WithoutSheetInfoTheHeaderIsDocumentProperties) {
  DOCUMENTPROPERTYHEADER header = {sizeof header, 0, handle_.get(), name_.data(), nullptr, nullptr, 0, 0};
  // With no sheet info the header is treated as DocumentProperties arguments. fMode 0 with no
  // buffers is the size query, so the result is the wide size.
  EXPECT_EQ(shim_.DocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)), kWideSize);
  std::vector<uint8_t> out(kWideSize);
  header.pdmOut = AsDevmode(out);
  header.fMode = DM_OUT_BUFFER;
  // DM_OUT_BUFFER alone fills the output with the defaults and returns IDOK.
  EXPECT_EQ(shim_.DocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)), IDOK);
  EXPECT_EQ(AsDevmode(out)->dmSize, sizeof(DEVMODEW));
  // Without sheet info or a header there is nothing to read, so both procedures return -1.
  EXPECT_EQ(shim_.DocumentPropertySheets(nullptr, 0), -1);
  EXPECT_EQ(shim_.DevicePropertySheets(nullptr, 0), -1);
}

}  // namespace
