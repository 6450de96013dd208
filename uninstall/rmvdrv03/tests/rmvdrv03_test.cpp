// RMVDRV03.EXE end to end: the real program on the scenario of
// scenario.h, driven through its windows like a user would, and the Wine
// prefix checked afterwards for what is gone and what is still there.
#include <windows.h>
#include <shlobj.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "dialog_robot.h"
#include "test_screenshot.h"
#include "fixture.h"
#include "scenario.h"

namespace {

using fixture::Join;
using robot::Program;

// Upper bound in milliseconds, one minute, for each wait on a window, message box, condition or
// process exit; most results are checked with ASSERT, so a wait that runs out ends the test
// instead of hanging it.
constexpr DWORD kWait = 60000;
// Control IDs looked up with GetDlgItem: kUninstall and kExit are buttons of the main window, and
// kPrinterList is the list on the pick page, which PageWith also uses to find that page.
constexpr int kUninstall = 1080, kExit = 1052, kPrinterList = 1012;

// GetModuleFileNameA with a null module gives this process's own path, and everything from the
// last backslash on is cut, so C:\b\t\x.exe becomes C:\b\t.
std::string BuiltDir() {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string path(exe);
  return path.substr(0, path.rfind('\\'));
}

std::string UninstallerPath() { return Join(fixture::kProgramFolder, "RMVDRV03.EXE"); }

// A top-level window of the test process that records what the uninstaller
// sends to the package's other programs.
class OtherProgram {
 public:
  // Creates a small top-level window without WS_VISIBLE that the uninstaller can find by class; if
  // the class is already registered in this process, RegisterClassW fails but CreateWindowW still
  // uses the earlier class, whose procedure is the same Proc.
  explicit OtherProgram(const wchar_t* window_class) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = window_class;
    RegisterClassW(&wc);
    window_ = CreateWindowW(window_class, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                            wc.hInstance, nullptr);
  }
  // Proc swallows WM_CLOSE, so the window survives the uninstaller's close request and is
  // destroyed here; IsWindow skips a handle that was never created.
  ~OtherProgram() {
    if (IsWindow(window_)) DestroyWindow(window_);
  }
  // Static because Proc is a static callback with no instance; they add up over every object and
  // every test, which is why SetUp zeroes them.
  static int closes, close_broadcasts;

 private:
  // WM_CLOSE is counted and answered with 0 without reaching DefWindowProcW, so the window stays
  // open; RegisterWindowMessageW gives the same ID for the same string in every process, so a
  // message registered under that name elsewhere is counted too.
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CLOSE) {
      ++closes;
      return 0;
    }
    if (m == RegisterWindowMessageW(L"RMVDRVClose03")) ++close_broadcasts;
    return DefWindowProcW(w, m, wp, lp);
  }
  HWND window_;
};
int OtherProgram::closes = 0, OtherProgram::close_broadcasts = 0;

// Returns the first direct child of the main window that has a child with this control ID, or
// nullptr; only one level is searched, so a control nested deeper is not found.
HWND PageWith(HWND main, int control) {
  for (HWND child = GetWindow(main, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetDlgItem(child, control) != nullptr) return child;
  }
  return nullptr;
}

bool Contains(const std::vector<std::wstring>& texts, const std::wstring& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

using robot::TakeScreenshot;

// Compares case-insensitively, as Windows paths are, so a pending entry differing from the built
// path only in letter case still counts.
bool InPending(const std::string& path) {
  for (const std::string& p : fixture::PendingDeletes()) {
    if (lstrcmpiA(p.c_str(), path.c_str()) == 0) return true;
  }
  return false;
}

// Each test starts from InstallScenario run with the test executable's folder, and Reset runs
// afterwards whether the test passed or failed.
class Uninstaller : public ::testing::Test {
 protected:
  void SetUp() override {
    OtherProgram::closes = OtherProgram::close_broadcasts = 0;
    fixture::InstallScenario(BuiltDir());
  }
  void TearDown() override { fixture::Reset(); }

  // Uses EXPECT, not ASSERT, because ASSERT only works in functions returning void; callers
  // therefore ASSERT on the returned handle themselves.
  HWND WaitForMain(Program& program) {
    HWND main = robot::WaitForClass(program.id(), L"MRXUninstallWindowClass__", kWait);
    EXPECT_NE(main, nullptr) << "the main window did not appear";
    return main;
  }
  // Waits for a message box, checks it and presses a button.
  void Answer(Program& program, const std::wstring& expected_start, int button) {
    std::wstring text, caption;
    HWND box = robot::WaitForMessageBox(program.id(), kWait, &text, &caption);
    // A failed ASSERT returns from Answer only, not from the test, so the calling test goes on and
    // its next wait is what times out.
    ASSERT_NE(box, nullptr) << "no message box";
    // substr compares only the beginning, so callers can pass a prefix; a text shorter than the
    // prefix stays whole and the comparison fails.
    EXPECT_EQ(text.substr(0, expected_start.size()), expected_start);
    EXPECT_EQ(caption, L"卸载");
    robot::Dismiss(box, button);
  }
};

// Picks one model from the pick list and checks the list, the plan viewer, the two message boxes
// and, after exit, what went and what stayed.
TEST_F(Uninstaller, RemovingOneModelKeepsWhatItsSisterModelAndOtherPrintersNeed) {
  // Created before the program starts so the close request and the registered broadcast can reach
  // it during startup; both counts are checked as soon as the main window is up.
  OtherProgram status(L"MRXStatusClass_03");
  Program program(UninstallerPath(), "");
  ASSERT_TRUE(program.started());
  HWND main = WaitForMain(program);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(robot::TextOf(main), L"卸载");
  EXPECT_EQ(robot::TextOf(GetDlgItem(main, kUninstall)), L"卸载(&U)");
  EXPECT_EQ(robot::TextOf(GetDlgItem(main, kExit)), L"取消");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, kUninstall)));
  EXPECT_GE(OtherProgram::closes, 1) << "the status monitor was asked to close";
  EXPECT_GE(OtherProgram::close_broadcasts, 1);

  HWND page = PageWith(main, kPrinterList);
  ASSERT_TRUE(IsWindowVisible(page));
  HWND list_window = GetDlgItem(page, kPrinterList);
  // The list belongs to the uninstaller's process, so it is read through RemoteListView with that
  // process's ID.
  robot::RemoteListView list(list_window, program.id());
  const std::vector<std::wstring> names = list.Column(0);
  // Four printers are checked later, but only three rows are expected: "Shadow of Office" is left
  // out of the list.
  EXPECT_EQ(names.size(), 3u) << "the alias of another product is not offered";
  EXPECT_TRUE(Contains(names, L"Office 7110"));
  EXPECT_TRUE(Contains(names, L"Lab 5110"));
  EXPECT_TRUE(Contains(names, L"Acme Front Desk"));
  // Row indexes are looked up by name, since the row order is not checked.
  const int office = list.Find(L"Office 7110");
  const int acme = list.Find(L"Acme Front Desk");
  EXPECT_EQ(list.Text(office, 1), L"tintora 7110DN");
  EXPECT_EQ(list.Text(office, 2), L"本地");
  EXPECT_EQ(list.Text(office, 3), L"是");
  EXPECT_EQ(list.Text(office, 4), L"是");
  EXPECT_EQ(list.Text(office, 5), L"（不适用）");
  EXPECT_EQ(list.Text(acme, 3), L"否");
  EXPECT_EQ(list.Text(acme, 4), L"否");
  EXPECT_TRUE(list.Selected(0)) << "the first row starts selected";
  TakeScreenshot(main, "pick_list.png");

  // Clears the selection, then selects only the first model's row, so the plan viewer and the
  // removal cover that printer alone.
  list.Select(-1, false);
  list.Select(office, true);

  // The plan viewer shows what removing "Office 7110" alone would remove.
  PostMessageW(page, WM_COMMAND, 40012, 0);
  // The viewer is recognised by its file list control, and its caption is checked separately.
  HWND details = robot::WaitForWindow(
      program.id(), [](HWND w) { return GetDlgItem(w, 1120) != nullptr; }, kWait);
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(robot::TextOf(details), L"Extra Info - Printer: Office 7110");
  SendMessageW(GetDlgItem(details, 1103), BM_CLICK, 0, 0);  // "Files"
  // Gives the uninstaller time to switch the viewer to its file list before the rows are read.
  robot::Pump(200);
  {
    // Scoped so this reader is gone before the viewer closes.
    robot::RemoteListView files(GetDlgItem(details, 1120), program.id());
    const std::vector<std::wstring> planned = files.Column(0);
    EXPECT_TRUE(Contains(planned, L"T7110.GPD"));
    EXPECT_FALSE(Contains(planned, L"JSPGDI_U.DLL")) << "\"Lab 5110\" still needs it";
    EXPECT_FALSE(Contains(planned, L"SHARED.DLL")) << "catch-all files stay";
  }
  robot::Press(details, IDOK);
  // The viewer must be gone before Uninstall is pressed on the main window.
  robot::WaitUntil([details] { return !IsWindow(details); }, kWait);

  robot::Press(main, kUninstall);
  std::wstring text;
  HWND box = robot::WaitForMessageBox(program.id(), kWait, &text);
  ASSERT_NE(box, nullptr);
  // The box names the new default after this fixed beginning; either remaining printer may be
  // chosen, and the name is kept to compare with the default printer after exit.
  const std::wstring moved = L"已删除默认打印机。\n新的默认打印机是 ";
  ASSERT_EQ(text.substr(0, moved.size()), moved);
  const std::wstring new_default = text.substr(moved.size());
  EXPECT_TRUE(new_default == L"Lab 5110" || new_default == L"Acme Front Desk") << new_default.c_str();
  // Leaves the box time to paint before the screenshot.
  robot::Pump(3000);
  TakeScreenshot(box, "new_default_message.png");
  robot::Dismiss(box, IDOK);

  // The service went, so a restart is asked for; behind the question the
  // pick list is back with the printers that stay.
  box = robot::WaitForMessageBox(program.id(), kWait, &text);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(text, L"打印机卸载即将完成。\n请重新启动以完成卸载过程。\n\n是否要立即重新启动？");
  // Checked while the restart question is still open: the main window behind it already shows the
  // close button and the pick list with the two remaining printers.
  EXPECT_EQ(robot::TextOf(GetDlgItem(main, kExit)), L"关闭(&C)");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, kExit)));
  EXPECT_TRUE(IsWindowVisible(page));
  const std::vector<std::wstring> remaining = list.Column(0);
  EXPECT_EQ(remaining.size(), 2u);
  EXPECT_TRUE(Contains(remaining, L"Lab 5110"));
  EXPECT_TRUE(Contains(remaining, L"Acme Front Desk"));
  robot::Dismiss(box, IDNO);
  ASSERT_TRUE(program.WaitForExit(kWait));

  // Gone.
  EXPECT_FALSE(fixture::PrinterExists("Office 7110"));
  // The alias is not offered in the pick list, yet goes with the printer it points to.
  EXPECT_FALSE(fixture::PrinterExists("Shadow of Office")) << "the alias follows its target";
  EXPECT_FALSE(fixture::DriverInstalled("tintora 7110DN"));
  EXPECT_FALSE(fixture::FileExists(Join(fixture::DriverDir(), "T7110.GPD")));
  EXPECT_FALSE(fixture::ServiceExists("MrxStatus03"));
  EXPECT_FALSE(fixture::KeyExists(HKEY_CLASSES_ROOT, "{7110-unique}"));
  EXPECT_FALSE(fixture::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX\\tintora 7110DN"));
  EXPECT_FALSE(fixture::ValueExists(HKEY_LOCAL_MACHINE, fixture::kRunKey, "TintoraStatus"));
  EXPECT_FALSE(fixture::DeviceExists(fixture::kUsbPrinterId));
  EXPECT_FALSE(fixture::FileExists(Join(fixture::SpecialFolder(CSIDL_STARTUP), "Status Monitor.lnk")));
  const std::string chinese_lnk = fixture::Ansi(fixture::kChineseShortcut) + ".lnk";
  EXPECT_FALSE(fixture::FileExists(Join(fixture::SpecialFolder(CSIDL_STARTUP), chinese_lnk)));
  EXPECT_FALSE(fixture::FileExists(
      Join(fixture::SpecialFolder(CSIDL_COMMON_PROGRAMS), "TARVIN MOREX\\" + chinese_lnk)));
  // The whole file is compared, so every entry the package owned must be gone while the other keys
  // and their order remain.
  EXPECT_EQ(fixture::ReadFile(Join(fixture::WindowsDir(), "TARVIN.INI")),
            "[Programs]\r\nOther=keep\r\n[Options]\r\nStatus=keep\r\n");
  EXPECT_EQ(fixture::StandInRecord("HookFolder"), fixture::kProgramFolder);
  EXPECT_EQ(fixture::StandInRecord("AliasToolStarted"), "") << "printers stay: no alias tool";
  // Narrows the wide name by casting each character, which only round-trips ASCII names such as
  // the two candidates.
  EXPECT_EQ(fixture::DefaultPrinter(), std::string(new_default.begin(), new_default.end()));

  // Still there: what the sister model and the other printers use.
  EXPECT_TRUE(fixture::PrinterExists("Lab 5110"));
  EXPECT_TRUE(fixture::PrinterExists("Acme Front Desk"));
  EXPECT_TRUE(fixture::DriverInstalled("tintora 5110DN"));
  EXPECT_TRUE(fixture::DriverInstalled("Acme Laser 4"));
  for (const char* file : {"JSPGDI_U.DLL", "UISHIM03.DLL", "T5110.GPD", "ACME4.DLL"}) {
    EXPECT_TRUE(fixture::FileExists(Join(fixture::DriverDir(), file))) << file;
  }
  for (const char* file : {"STWTCH03.EXE", "JSPOOL03.DLL", "SHARED.DLL", "OTHER.DLL", "Rmlog_03.unm"}) {
    EXPECT_TRUE(fixture::FileExists(Join(fixture::SystemDir(), file))) << file;
  }
  EXPECT_TRUE(fixture::FileExists(Join(fixture::kPackageFolder, "Help\\TINTORA.HLP")));
  EXPECT_TRUE(fixture::MonitorInstalled("tintora 7110DN TCP/IP Port"));
  EXPECT_TRUE(fixture::PrintProcessorInstalled("JPPROC03"));
  EXPECT_TRUE(fixture::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX\\tintora 5110DN"));
  EXPECT_TRUE(fixture::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX\\RIPENG03"));
  EXPECT_TRUE(fixture::ValueExists(HKEY_LOCAL_MACHINE, fixture::kRunKey, "OtherVendor"));
  EXPECT_TRUE(fixture::DeviceExists("USBPRINT\\AcmeLaser_4F00"));
  // No file was held open in this run, so nothing is left for deletion at restart.
  EXPECT_TRUE(fixture::PendingDeletes().empty());
}

// Selects all printers while one system file is held open and the started helper is made to wait,
// so the progress page can be inspected mid-run.
TEST_F(Uninstaller, RemovingEveryPrinterRemovesThePackageAndItsTraces) {
  const std::string locked = Join(fixture::SystemDir(), "JSPOOL03.DLL");
  // Kept open for the whole test; the file cannot be deleted during the run and is expected to be
  // queued for deletion at restart instead.
  fixture::LockedFile in_use(locked);  // another process keeps it open
  // While this value is set the uninstaller stays waiting once the helper has started; it is
  // deleted after the progress checks to let the run finish.
  fixture::SetString(HKEY_CURRENT_USER, "Software\\UninstallRig", "AliasToolHold", "1");
  Program program(UninstallerPath(), "");
  ASSERT_TRUE(program.started());
  HWND main = WaitForMain(program);
  ASSERT_NE(main, nullptr);
  HWND page = PageWith(main, kPrinterList);
  // Posted, then polled, because the selection changes in the other process; all three rows must
  // be selected before Uninstall is pressed.
  PostMessageW(page, WM_COMMAND, 40010, 0);  // "Select All"
  robot::RemoteListView list(GetDlgItem(page, kPrinterList), program.id());
  ASSERT_TRUE(robot::WaitUntil([&list] { return list.Selected(0) && list.Selected(1) && list.Selected(2); }, kWait));
  robot::Press(main, kUninstall);

  // The alias tool's files go, so it runs first; the window waits for it.
  ASSERT_TRUE(robot::WaitUntil([] { return fixture::StandInRecord("AliasToolStarted") == "1"; }, kWait));
  HWND progress = PageWith(main, 1020);
  robot::Pump(500);
  EXPECT_TRUE(IsWindowVisible(progress));
  EXPECT_FALSE(IsWindowVisible(page));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main, kExit)));
  EXPECT_EQ(robot::TextOf(GetDlgItem(progress, 1020)), L"正在构建卸载配置文件");
  EXPECT_EQ(robot::TextOf(GetDlgItem(progress, 1028)), L"删除文件");
  TakeScreenshot(main, "progress.png");
  RegDeleteKeyValueA(HKEY_CURRENT_USER, "Software\\UninstallRig", "AliasToolHold");

  // The boxes come in this order: the default printer notice, then the restart question, answered
  // No so the program exits.
  Answer(program, L"警告：已删除默认打印机。\n您的计算机上没有安装任何打印机。", IDOK);
  Answer(program, L"打印机卸载即将完成。", IDNO);  // the locked file needs a restart
  ASSERT_TRUE(program.WaitForExit(kWait));

  for (const char* name : {"Office 7110", "Lab 5110", "Shadow of Office", "Acme Front Desk"}) {
    EXPECT_FALSE(fixture::PrinterExists(name)) << name;
  }
  for (const char* name : {"tintora 7110DN", "tintora 5110DN", "Acme Laser 4", "Veil Printer (PSCRIPT)"}) {
    EXPECT_FALSE(fixture::DriverInstalled(name)) << name;
  }
  EXPECT_EQ(fixture::StandInRecord("AliasToolFolder"), fixture::kProgramFolder);
  EXPECT_FALSE(fixture::MonitorInstalled("tintora 7110DN TCP/IP Port"));
  EXPECT_FALSE(fixture::PrintProcessorInstalled("JPPROC03"));
  EXPECT_FALSE(fixture::FileExists(Join(fixture::ProcessorDir(), "JPPROC03.DLL")));
  for (const char* file : {"STWTCH03.EXE", "MONCTR03.EXE", "TAGLIB03.DLL", "Rmlog_03.unm"}) {
    EXPECT_FALSE(fixture::FileExists(Join(fixture::SystemDir(), file))) << file;
  }
  EXPECT_FALSE(fixture::FileExists(Join(fixture::SystemDir(), "spool\\drivers\\color\\TINTORA.ICM")));
  // The package folder itself is gone, not just its files.
  EXPECT_FALSE(fixture::FileExists(fixture::kPackageFolder));
  // Still on disk because it is held open, but listed for deletion at the next restart.
  EXPECT_TRUE(fixture::FileExists(locked));
  EXPECT_TRUE(InPending(locked)) << "deleted at the next restart";
  EXPECT_FALSE(fixture::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX"));
  EXPECT_FALSE(fixture::FileExists(Join(fixture::SpecialFolder(CSIDL_COMMON_PROGRAMS), "TARVIN MOREX\\Status Monitor.lnk")));

  // Not the package's: stays.
  EXPECT_TRUE(fixture::FileExists(Join(fixture::SystemDir(), "OTHER.DLL")));
  EXPECT_TRUE(fixture::FileExists(Join(fixture::SystemDir(), "SHARED.DLL"))) << "catch-all";
  EXPECT_TRUE(fixture::FileExists(Join(fixture::DriverDir(), "ACME4.DLL")));
  EXPECT_TRUE(fixture::ValueExists(HKEY_LOCAL_MACHINE, fixture::kRunKey, "OtherVendor"));
  EXPECT_TRUE(fixture::DeviceExists("USBPRINT\\AcmeLaser_4F00"));
  // The uninstaller's own folder is none of the directories files are
  // deleted from (unless "OEMPaths" names it).
  EXPECT_TRUE(fixture::FileExists(Join(fixture::kProgramFolder, "Rmlog_03.unm")));
  EXPECT_TRUE(fixture::FileExists(Join(fixture::kProgramFolder, "VEILER32.EXE")));
}

// With both switches the pick list is skipped and only the named driver's printer goes; the other
// model, its alias and the unrelated printer keep everything they use.
TEST_F(Uninstaller, PrnWithNopickRemovesOnlyThatModelAndKeepsWhatExcludedPrintersUse) {
  Program program(UninstallerPath(), "/PRN:\"tintora 5110DN\" /NOPICK");
  HWND main = WaitForMain(program);
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, kUninstall))) << "enabled at once";
  EXPECT_FALSE(IsWindowVisible(PageWith(main, kPrinterList))) << "no pick list";
  EXPECT_TRUE(IsWindowVisible(PageWith(main, 1020)));
  robot::Press(main, kUninstall);
  Answer(program, L"打印机卸载已完成！", IDOK);
  ASSERT_TRUE(program.WaitForExit(kWait));

  EXPECT_FALSE(fixture::PrinterExists("Lab 5110"));
  EXPECT_FALSE(fixture::DriverInstalled("tintora 5110DN"));
  EXPECT_FALSE(fixture::FileExists(Join(fixture::DriverDir(), "T5110.GPD")));
  EXPECT_FALSE(fixture::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX\\tintora 5110DN"));
  // "Office 7110" was excluded, so it stays with everything it uses.
  for (const char* name : {"Office 7110", "Shadow of Office", "Acme Front Desk"}) {
    EXPECT_TRUE(fixture::PrinterExists(name)) << name;
  }
  EXPECT_TRUE(fixture::DriverInstalled("tintora 7110DN"));
  EXPECT_TRUE(fixture::FileExists(Join(fixture::DriverDir(), "JSPGDI_U.DLL")));
  EXPECT_TRUE(fixture::FileExists(Join(fixture::SystemDir(), "STWTCH03.EXE")));
  EXPECT_TRUE(fixture::MonitorInstalled("tintora 7110DN TCP/IP Port"));
  EXPECT_TRUE(fixture::PrintProcessorInstalled("JPPROC03"));
  EXPECT_TRUE(fixture::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX\\STWTCH03"));
  EXPECT_EQ(fixture::DefaultPrinter(), "Office 7110");
}

// A driver name no printer uses gives an empty list and a disabled Uninstall button; only Exit is
// left, and afterwards every printer is still there.
TEST_F(Uninstaller, PrnNamingNoInstalledDriverOffersNothingAndRemovesNothing) {
  Program program(UninstallerPath(), "/PRN:\"no such driver\"");
  HWND main = WaitForMain(program);
  ASSERT_NE(main, nullptr);
  robot::RemoteListView list(GetDlgItem(PageWith(main, kPrinterList), kPrinterList), program.id());
  EXPECT_EQ(list.Rows(), 0);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main, kUninstall)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, kExit)));

  // The About box from the system menu.
  PostMessageW(main, WM_SYSCOMMAND, 156, 0);
  HWND about = robot::WaitForWindow(
      program.id(), [](HWND w) { return GetDlgItem(w, 1054) != nullptr; }, kWait);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(robot::TextOf(GetDlgItem(about, 1053)), L"版本 3.00.01.00");
  {
    robot::RemoteListView rows(GetDlgItem(about, 1054), program.id());
    EXPECT_EQ(rows.Column(0), (std::vector<std::wstring>{L"版本", L"构建戳记", L"OS 平台"}));
    EXPECT_EQ(rows.Text(0, 1), L"3.00.01.00");
  }
  robot::Dismiss(about, IDOK);

  robot::Press(main, kExit);
  ASSERT_TRUE(program.WaitForExit(kWait));
  for (const char* name : {"Office 7110", "Lab 5110", "Shadow of Office", "Acme Front Desk"}) {
    EXPECT_TRUE(fixture::PrinterExists(name)) << name;
  }
  EXPECT_TRUE(fixture::FileExists(Join(fixture::SystemDir(), "STWTCH03.EXE")));
}

TEST_F(Uninstaller, WithoutAnUninstallLogOnlyPrintersAndDriversGo) {
  // Installs again over SetUp's install with the second argument false, leaving no uninstall log;
  // only the chosen printer and its driver go, while its files, the service and its registry key
  // stay.
  fixture::InstallScenario(BuiltDir(), false);
  Program program(UninstallerPath(), "");
  // The warning comes before the main window, so it is answered first.
  Answer(program, L"警告：卸载程序找不到卸载脚本（*.unm）", IDOK);
  HWND main = WaitForMain(program);
  ASSERT_NE(main, nullptr);
  HWND page = PageWith(main, kPrinterList);
  robot::RemoteListView list(GetDlgItem(page, kPrinterList), program.id());
  list.Select(-1, false);
  list.Select(list.Find(L"Lab 5110"), true);
  robot::Press(main, kUninstall);
  Answer(program, L"打印机卸载已完成！", IDOK);
  ASSERT_TRUE(program.WaitForExit(kWait));
  EXPECT_FALSE(fixture::PrinterExists("Lab 5110"));
  EXPECT_FALSE(fixture::DriverInstalled("tintora 5110DN"));
  EXPECT_TRUE(fixture::FileExists(Join(fixture::DriverDir(), "T5110.GPD")));
  EXPECT_TRUE(fixture::FileExists(Join(fixture::SystemDir(), "STWTCH03.EXE")));
  EXPECT_TRUE(fixture::ServiceExists("MrxStatus03"));
  EXPECT_TRUE(fixture::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARVIN MOREX\\tintora 5110DN"));
}

// Cancel during loading asks first: No lets loading go on, Yes ends the program with nothing
// removed.
TEST_F(Uninstaller, CancelWhileLoadingAsksAndEndsOnYes) {
  Program program(UninstallerPath(), "");
  HWND loading = robot::WaitForWindow(
      program.id(), [](HWND w) { return robot::TextOf(w) == L"正在加载打印机卸载程序..."; }, kWait);
  ASSERT_NE(loading, nullptr);
  EXPECT_EQ(robot::TextOf(GetDlgItem(loading, 1041)), L"正在构建卸载数据库。\n这可能需要一些时间");
  robot::Press(loading, IDCANCEL);
  Answer(program, L"是否要停止卸载？", IDNO);
  // Loading may finish before the answer, so either the loading window still exists or the main
  // window appears; the second cancel is tried only while loading is still going.
  EXPECT_TRUE(IsWindow(loading) || WaitForMain(program) != nullptr) << "loading goes on";
  if (IsWindow(loading)) {
    robot::Press(loading, IDCANCEL);
    Answer(program, L"是否要停止卸载？", IDYES);
    ASSERT_TRUE(program.WaitForExit(kWait));
    EXPECT_TRUE(fixture::PrinterExists("Office 7110"));
  }
}

// The second instance exits with code 0 while the first window stays open; nothing is removed when
// the first is closed with Exit.
TEST_F(Uninstaller, ASecondInstanceHandsOverToTheFirst) {
  Program first(UninstallerPath(), "");
  HWND main = WaitForMain(first);
  ASSERT_NE(main, nullptr);
  Program second(UninstallerPath(), "");
  ASSERT_TRUE(second.WaitForExit(kWait));
  EXPECT_EQ(second.ExitCode(), 0u);
  EXPECT_TRUE(IsWindow(main));
  robot::Press(main, kExit);
  ASSERT_TRUE(first.WaitForExit(kWait));
  EXPECT_TRUE(fixture::PrinterExists("Office 7110"));
}

// The restartspooler switch must show no window, delete its RunOnce value and leave every printer
// in place.
TEST_F(Uninstaller, RestartSpoolerShowsNoWindowAndDeletesTheRunOnceValue) {
  const char kRunOnce[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  fixture::SetString(HKEY_LOCAL_MACHINE, kRunOnce, "tintora7190MF", "RMVDRV03.EXE RestartSpooler");
  Program program(UninstallerPath(), "restartspooler");
  bool window_seen = false;
  const DWORD start = GetTickCount();
  // Polls every 100 ms; WaitForWindow with timeout 0 and a predicate accepting anything asks
  // whether the process has any window at that moment, and the DWORD subtraction stays right
  // across a GetTickCount wraparound.
  while (!program.WaitForExit(100)) {
    window_seen = window_seen ||
                  robot::WaitForWindow(program.id(), [](HWND) { return true; }, 0) != nullptr;
    ASSERT_LT(GetTickCount() - start, kWait);
  }
  EXPECT_EQ(program.ExitCode(), 0u);
  EXPECT_FALSE(window_seen);
  EXPECT_FALSE(fixture::ValueExists(HKEY_LOCAL_MACHINE, kRunOnce, "tintora7190MF"));
  EXPECT_TRUE(fixture::PrinterExists("Office 7110"));
}

}  // namespace
