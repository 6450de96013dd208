// DDMUIX03: devmode calls without windows, property sheets built from an
// extension's page table and run as a real sheet, the install step, and
// device capabilities.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core_test_support.h"
#include "devmode_layout.h"

namespace {

using coretest::Block;

// A model description naming the fake extension, one per test.
class UiTest : public ::testing::Test {
 protected:
  // Each test writes its own model file, named after the test. Its text is the shared model with a
  // UIExtension key inserted just behind "[Keys]\n", which is 7 characters, so the model file must
  // contain that header. model_ is declared before block_, so block_ is built from the finished
  // path; the file itself is written only afterwards.
  UiTest()
      : model_(coretest::ExeDir() + "fakext-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat"),
        block_(model_) {
    std::string text = coretest::ReadFile(coretest::ModelPath());
    const size_t keys = text.find("[Keys]\n");
    text.insert(keys + 7, "UIExtension=text:FAKEXT03.DLL\n");
    coretest::WriteFile(model_, text);
  }
  ~UiTest() override { DeleteFileA(model_.c_str()); }

  // Returns the extension's whole log so far, or an empty string when FAKEXT03.DLL is not loaded.
  // Tests take its size before an action and keep only the text after that point.
  std::string Log() {
    HMODULE fake = GetModuleHandleA("FAKEXT03.DLL");
    if (fake == nullptr) return "";
    using LogFn = const char*(WINAPI*)();
    return reinterpret_cast<LogFn>(reinterpret_cast<void (*)()>(GetProcAddress(fake, "FakeExtensionLog")))();
  }

  std::string model_;
  Block block_;
  coretest::Module ui_{"DDMUIX03.DLL"};
  // Keeps the extension's log alive across the sheets' loads and frees.
  coretest::Module fake_{"FAKEXT03.DLL"};
  // These lookups run after ui_ in declaration order, so the module is already loaded when they
  // look up their exports.
  PFN_CDDMExtDeviceMode ext_ = ui_.Get<PFN_CDDMExtDeviceMode>("CDDMExtDeviceMode");
  PFN_CDDMCreatePropertySheet create_ = ui_.Get<PFN_CDDMCreatePropertySheet>("CDDMCreatePropertySheet");
  PFN_CDDMDestroyPropertySheet destroy_ = ui_.Get<PFN_CDDMDestroyPropertySheet>("CDDMDestroyPropertySheet");
};

// Zeroed buffer of the size ext_ reported.
std::vector<uint8_t> Devmode(LONG size) { return std::vector<uint8_t>(static_cast<size_t>(size)); }
DEVMODEA* Dm(std::vector<uint8_t>& bytes) { return reinterpret_cast<DEVMODEA*>(bytes.data()); }

TEST_F(UiTest, ExtDeviceModeGivesItsSizeDefaultsAndMergesTheCallersSettings) {
  // With no output buffer and mode 0, the call answers the size needed: DEVMODEA plus the minimal
  // private part.
  const LONG size = ext_(nullptr, block_.get(), nullptr, nullptr, nullptr, 0, nullptr);
  ASSERT_EQ(size, LONG(sizeof(DEVMODEA) + devmode_layout::kPrivMinSize));
  std::vector<uint8_t> defaults = Devmode(size), out = Devmode(size);
  ASSERT_EQ(ext_(nullptr, block_.get(), nullptr, Dm(defaults), nullptr, DM_OUT_BUFFER, nullptr), IDOK);
  EXPECT_EQ(Dm(defaults)->dmOrientation, DMORIENT_PORTRAIT);

  // The caller's orientation wins over the printer's paper, which wins over the default.
  std::vector<uint8_t> in = defaults, printer = defaults;
  Dm(in)->dmOrientation = DMORIENT_LANDSCAPE;
  // dmFields marks only the orientation as set, so in's paper size is ignored and the printer
  // devmode's Letter is used instead.
  Dm(in)->dmFields = DM_ORIENTATION;
  Dm(printer)->dmPaperSize = DMPAPER_LETTER;
  Dm(printer)->dmOrientation = DMORIENT_PORTRAIT;
  ASSERT_EQ(ext_(nullptr, block_.get(), Dm(in), Dm(out), nullptr, DM_IN_BUFFER | DM_OUT_BUFFER,
                 Dm(printer)),
            IDOK);
  EXPECT_EQ(Dm(out)->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(Dm(out)->dmPaperSize, DMPAPER_LETTER);

  // A prompt shows nothing here and answers OK.
  EXPECT_EQ(ext_(nullptr, block_.get(), Dm(in), Dm(out), nullptr, DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER,
                 nullptr),
            IDOK);

  // A dmSize of 10 is refused with a negative result, as are an output request with no buffer and
  // a null block.
  Dm(in)->dmSize = 10;
  EXPECT_LT(ext_(nullptr, block_.get(), Dm(in), Dm(out), nullptr, DM_IN_BUFFER | DM_OUT_BUFFER, nullptr), 0);
  EXPECT_LT(ext_(nullptr, block_.get(), nullptr, nullptr, nullptr, DM_OUT_BUFFER, nullptr), 0);
  EXPECT_LT(ext_(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr), 0);
}

// allow_changes passed to the sheet, and the flags text the pages must log for it: TRUE gives 0x0
// and FALSE gives 0x20.
struct SheetCase {
  BOOL allow_changes;
  const char* flags;
};

TEST_F(UiTest, BuildsTheExtensionsPagesAndRunsThemAsASheet) {
  for (const SheetCase c : {SheetCase{TRUE, "flags 0x0"}, SheetCase{FALSE, "flags 0x20"}}) {
    SCOPED_TRACE(c.flags);
    const LONG size = ext_(nullptr, block_.get(), nullptr, nullptr, nullptr, 0, nullptr);
    std::vector<uint8_t> devmode = Devmode(size);
    ASSERT_EQ(ext_(nullptr, block_.get(), nullptr, Dm(devmode), nullptr, DM_OUT_BUFFER, nullptr), IDOK);
    // Set after the defaults are written so the pages' "orientation 2" shows they see this very
    // devmode.
    Dm(devmode)->dmOrientation = DMORIENT_LANDSCAPE;

    CDDM_SHEET_DATA sheet = {};
    // The page table the extension returns holds two entries before its empty terminator, so the
    // sheet has two pages.
    ASSERT_TRUE(create_(0, block_.get(), Dm(devmode), c.allow_changes, 0, &sheet));
    ASSERT_EQ(sheet.cPages, 2u);
    HMODULE fake = GetModuleHandleA("FAKEXT03.DLL");
    EXPECT_STREQ(sheet.pPages[0].pszTemplate, "FAKEPAGE1");
    EXPECT_STREQ(sheet.pPages[1].pszTemplate, "FAKEPAGE2");
    // Each page's instance is the extension module, and its procedure is the extension export
    // named in the table.
    EXPECT_EQ(sheet.pPages[1].hInstance, fake);
    EXPECT_EQ(reinterpret_cast<void*>(sheet.pPages[1].pfnDlgProc),
              reinterpret_cast<void*>(GetProcAddress(fake, "FakePage2")));

    // A modeless sheet creates its first page at once; selecting the
    // second creates that one; destroying the sheet ends both.
    const size_t logged = Log().size();
    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS;
    header.pszCaption = "Fake";
    header.nPages = sheet.cPages;
    header.ppsp = sheet.pPages;
    // PSH_MODELESS makes PropertySheetA return the sheet window instead of running a modal loop.
    HWND window = reinterpret_cast<HWND>(PropertySheetA(&header));
    ASSERT_NE(window, nullptr);
    // Selecting index 1 creates the second page's dialog, so it gets its WM_INITDIALOG.
    SendMessageA(window, PSM_SETCURSEL, 1, 0);
    // Both pages receive WM_DESTROY, check their context and call CDDMEndDialog.
    DestroyWindow(window);
    const std::string log = Log().substr(logged);
    // private 1 means the private pointer equals devmode + dmSize, and resources 1 means the
    // resource module is the extension. The first page sees shared 0 and sets the byte; the second
    // sees 1.
    const std::string page = std::string(" printer tintora 7110DN test orientation 2 private 1 resources 1 ") + c.flags;
    EXPECT_NE(log.find("page 1:" + page + " shared 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("page 2:" + page + " shared 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("page 1: destroyed, context 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("page 2: destroyed, context 1\n"), std::string::npos) << log;

    // The call empties the record, so a second call on it is refused.
    EXPECT_TRUE(destroy_(&sheet));
    EXPECT_EQ(sheet.cPages, 0u);
    EXPECT_FALSE(destroy_(&sheet)) << "destroyed already";
  }
}

TEST_F(UiTest, PageCallsFromWindowsThatAreNoPagesFail) {
  auto info = ui_.Get<PFN_GetCDDMUIInfo>("GetCDDMUIInfo");
  auto crack = ui_.Get<PFN_CDDMCrackInfo>("CDDMCrackInfo");
  auto alloc = ui_.Get<PFN_CDDMDialogAlloc>("CDDMDialogAlloc");
  auto mode = ui_.Get<PFN_CDDMGetMode>("CDDMGetMode");
  auto end = ui_.Get<PFN_CDDMEndDialog>("CDDMEndDialog");
  HWND window = CreateWindowA("STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  PROPSHEETPAGEA stranger = {};
  // lParam points at this page itself, which has no UI core record behind it.
  stranger.lParam = reinterpret_cast<LPARAM>(&stranger);  // no page record of the UI core
  LPVOID context = nullptr;
  DWORD flags = 0;
  EXPECT_EQ(info(window, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&stranger)), nullptr);
  EXPECT_EQ(info(window, WM_COMMAND, 0, 0), nullptr);
  EXPECT_EQ(info(nullptr, WM_INITDIALOG, 0, 0), nullptr);
  EXPECT_FALSE(crack(window, WM_COMMAND, 0, 0, nullptr, nullptr, &context, nullptr, nullptr, nullptr));
  EXPECT_EQ(alloc(window, 64), nullptr);
  EXPECT_FALSE(mode(window, WM_COMMAND, 0, &flags));
  EXPECT_FALSE(end(window, 0));
  DestroyWindow(window);
  EXPECT_FALSE(destroy_(nullptr));
  // A record the UI core did not build must be refused, even though its page count is nonzero.
  CDDM_SHEET_DATA bogus = {1, nullptr, &bogus};
  EXPECT_FALSE(destroy_(&bogus));
}

TEST_F(UiTest, ASheetWhosePageProcedureIsMissingIsNotBuilt) {
  // With "missing", the table names NoSuchPage, which the extension does not export. Creation
  // fails with ERROR_PROC_NOT_FOUND and leaves cPages at 0, so no partly built sheet is returned.
  coretest::ScopedEnv pages("FAKEXT03_PAGES", "missing");
  std::vector<uint8_t> devmode = Devmode(ext_(nullptr, block_.get(), nullptr, nullptr, nullptr, 0, nullptr));
  ASSERT_EQ(ext_(nullptr, block_.get(), nullptr, Dm(devmode), nullptr, DM_OUT_BUFFER, nullptr), IDOK);
  CDDM_SHEET_DATA sheet = {};
  SetLastError(0);
  EXPECT_FALSE(create_(0, block_.get(), Dm(devmode), TRUE, 0, &sheet));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(sheet.cPages, 0u);
  EXPECT_FALSE(create_(0, block_.get(), nullptr, TRUE, 0, &sheet));
  EXPECT_FALSE(create_(0, nullptr, Dm(devmode), TRUE, 0, &sheet));
}

TEST_F(UiTest, DevInstallRunsTheExtensionsInstallStep) {
  auto install = ui_.Get<PFN_CDDMDevInstall>("CDDMDevInstall");
  const size_t logged = Log().size();
  EXPECT_TRUE(install(0, block_.get(), 0, "LPT1:"));
  EXPECT_NE(Log().substr(logged).find("DDMDevInstall tintora 7110DN test LPT1:\n"), std::string::npos);
  // The model file does not exist, so no extension can be named and the call fails; a null block
  // fails too.
  Block no_model(coretest::ExeDir() + "NOSUCH.DAT");
  EXPECT_FALSE(install(0, no_model.get(), 0, "LPT1:"));
  EXPECT_FALSE(install(0, nullptr, 0, "LPT1:"));
}

TEST_F(UiTest, DeviceCapabilitiesCountAndListTheModelsPapersAndBins) {
  auto caps = ui_.Get<PFN_CDDMDeviceCapabilities>("CDDMDeviceCapabilities");
  // Name entries are fixed-width: 64 characters per paper, so "A4" is the fifth paper, and 24 per
  // bin, so the third bin is checked.
  EXPECT_EQ(caps(block_.get(), DC_PAPERS, nullptr, nullptr), 8u);
  std::vector<char> names(8 * 64);
  ASSERT_EQ(caps(block_.get(), DC_PAPERNAMES, names.data(), nullptr), 8u);
  EXPECT_STREQ(&names[4 * 64], "A4");
  std::vector<char> bins(6 * 24);
  ASSERT_EQ(caps(block_.get(), DC_BINNAMES, bins.data(), nullptr), 6u);
  EXPECT_STREQ(&bins[2 * 24], "Multi-purpose tray");
  LONG resolutions[4];
  // Resolutions come as X,Y pairs of LONGs, so index 2 is the second pair's X.
  ASSERT_EQ(caps(block_.get(), DC_ENUMRESOLUTIONS, reinterpret_cast<char*>(resolutions), nullptr), 2u);
  EXPECT_EQ(resolutions[2], 1200);
  EXPECT_EQ(caps(block_.get(), DC_COLORDEVICE, nullptr, nullptr), 1u);
  // An unknown capability, and a null block, both answer GDI_ERROR.
  EXPECT_EQ(caps(block_.get(), 0x7777, nullptr, nullptr), DWORD(GDI_ERROR));
  EXPECT_EQ(caps(nullptr, DC_PAPERS, nullptr, nullptr), DWORD(GDI_ERROR));
}

}  // namespace
