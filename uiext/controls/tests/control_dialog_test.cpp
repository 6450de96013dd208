// The engine on a real dialog under Wine: a page captioned as the settings
// page, with the real control ids, filled from UIEXTN03.DLL's strings.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "conflict_dialogs.h"
#include "control_engine.h"
#include "devmode_fixture.h"
#include "dialog_robot.h"
#include "test_screenshot.h"
#include "ini_text.h"
#include "sheet_rules.h"
#include "win_dialog_surface.h"
#include "win_text.h"

namespace {

namespace L = devmode_layout;
using settings_test::DevmodeBytes;
using settings_test::FakeWorld;

using robot::TakeScreenshot;

// Returns every combo item's text, in list order.
std::vector<std::wstring> ComboTexts(HWND combo) {
  std::vector<std::wstring> texts;
  const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t text[128] = {};
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    texts.push_back(text);
  }
  return texts;
}

// Bare Xvfb has no window manager: Wine draws the captions itself when
// its windows are not decorated by one. Read when Wine's display driver
// starts in this process, so it is set for this program alone before the
// first window.
void DrawOwnCaptions() {
  HKEY key = nullptr;
  // The key is scoped to this executable's name under Wine's AppDefaults, so no other program's
  // caption drawing changes. A failure to create it is ignored and only affects how the windows
  // look.
  if (RegCreateKeyExA(HKEY_CURRENT_USER,
                      "Software\\Wine\\AppDefaults\\control_dialog_tests.exe\\X11 Driver", 0,
                      nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    // Length 2 counts the terminating NUL of "N".
    RegSetValueExA(key, "Decorated", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
    RegCloseKey(key);
  }
}

// The extension's module and a page of the test's own resources.
struct RealPage {
  // DrawOwnCaptions must run before the first window is created. The page comes from the test
  // executable's own resources as a modeless dialog with no owner, and its procedure returns FALSE
  // for every message.
  explicit RealPage(const wchar_t* page_template = L"SETTINGS_PAGE", const char* ini_text = "")
      : ini(ini_text) {
    DrawOwnCaptions();
    module = LoadLibraryA("UIEXTN03.DLL");
    page = CreateDialogParamW(GetModuleHandleW(nullptr), page_template, nullptr,
                              [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    // The engine's context reads INI rules through this pointer, so ini must outlive every use of
    // world.
    world.context.services.ini = &ini;
  }
  ~RealPage() {
    // Each handle is released only if it was obtained, so a failed load or create still tears down
    // cleanly.
    if (page != nullptr) DestroyWindow(page);
    if (module != nullptr) FreeLibrary(module);
  }
  // PageDialog matches this narrow caption against the module's page captions.
  std::string Caption() const {
    wchar_t text[128] = {};
    GetWindowTextW(page, text, 128);
    return wintext::ToNarrow(text);
  }

  HMODULE module = nullptr;
  HWND page = nullptr;
  DevmodeBytes dm;
  // Depends on dm being declared before world.
  FakeWorld world{dm};
  settings::IniText ini;
};

// The stored codes set the selections: duplex mode 3 selects entry 1 of the duplex combo and N-up
// 4 selects entry 2, whose text is the 4-page entry.
TEST(ControlDialog, ThePageCaptionedAsTheSettingsPageIsFilledFromTheTable) {
  RealPage real;
  ASSERT_NE(real.module, nullptr) << GetLastError();
  ASSERT_NE(real.page, nullptr) << GetLastError();
  controls::ModuleTexts texts(real.module);
  controls::WinDialogSurface surface(real.page, real.module, {}, 0);
  real.dm.Set(L::kMdmNup, 4);
  real.dm.Set(L::kMdmDuplexMode, 3);
  real.dm.Set(L::kMdmNupStyle, 4);
  controls::EngineEnvironment env;
  env.context = &real.world.context;
  env.surface = &surface;
  env.texts = &texts;
  controls::ControlEngine engine(env);

  const std::string dialog = controls::PageDialog(&texts, real.Caption());
  ASSERT_EQ(dialog, "DLGTAB0");
  engine.InitPageControls(dialog);

  EXPECT_EQ(robot::TextOf(GetDlgItem(real.page, 1400)), L"单面 N 页(&N)");
  EXPECT_EQ(robot::TextOf(GetDlgItem(real.page, 1500)), L"双面打印／小册子(&D)");
  EXPECT_EQ(robot::TextOf(GetDlgItem(real.page, 1420)), L"边框线(&B)");
  EXPECT_EQ(ComboTexts(GetDlgItem(real.page, 1510)),
            (std::vector<std::wstring>{L"关闭", L"短边装订", L"长边装订", L"小册子左边装订",
                                       L"小册子右边装订"}));
  EXPECT_EQ(SendDlgItemMessageW(real.page, 1510, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendDlgItemMessageW(real.page, 1410, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(robot::TextOf(GetDlgItem(real.page, 1410)), L"单面 4 页");
  EXPECT_EQ(IsDlgButtonChecked(real.page, 1420), BST_CHECKED);
  // Lets the page paint before the screenshot.
  robot::Pump(300);
  TakeScreenshot(real.page, "controls-settings-page.png");

  // A user's choice goes through the engine into the devmode.
  SendDlgItemMessageW(real.page, 1510, CB_SETCURSEL, 2, 0);
  // CB_SETCURSEL sends no notification, so the test dispatches the selection itself. Entry 2 then
  // stores duplex mode 2.
  EXPECT_TRUE(engine.DispatchControlCommand(controls::ControlEngine::kComboSelEndOk, 1510));
  EXPECT_EQ(real.dm.Get(L::kMdmDuplexMode), 2u);
}

// The page of a test with the engine and the option rules of its INI text,
// the conflict dialogs shown from UIEXTN03's templates over the page.
struct RuledPage : RealPage {
  // Members are built in declaration order, so Environment() already sees world, surface and
  // texts. The rules take the engine, and set_rules closes the loop once both exist.
  RuledPage(const wchar_t* page_template, const char* ini_text)
      : RealPage(page_template, ini_text),
        texts(module),
        surface(page, module, {}, 0),
        engine(Environment()),
        presenter(module, page),
        rules(&ini, controls::ControlTable(), &engine, &presenter, nullptr) {
    engine.set_rules(&rules);
  }
  // Leaves media and rules unset; rules arrive through set_rules.
  controls::EngineEnvironment Environment() {
    controls::EngineEnvironment env;
    env.context = &world.context;
    env.surface = &surface;
    env.texts = &texts;
    return env;
  }

  controls::ModuleTexts texts;
  controls::WinDialogSurface surface;
  controls::ControlEngine engine;
  uiext::DialogConflictPresenter presenter;
  rules::SheetRules rules;
};

// What the watcher read of a conflict dialog.
struct Seen {
  // Both maps are keyed by control id of the conflict dialog.
  std::map<int, std::wstring> texts;
  std::map<int, std::vector<std::wstring>> lists;
};

// An item of 128 or more characters is read as an empty string, so the count still matches the
// list.
std::vector<std::wstring> ListTexts(HWND list) {
  std::vector<std::wstring> texts;
  const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t text[128] = {};
    if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < 128) {
      SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    }
    texts.push_back(text);
  }
  return texts;
}

// A watcher for the next "冲突" dialog: reads its texts and lists, saves a
// screenshot and presses `button`.
std::unique_ptr<robot::ModalWatcher> AnswerConflict(Seen* seen, std::vector<int> texts,
                                                    std::vector<int> lists, int button,
                                                    const char* shot) {
  // Pump lets the dialog fill its controls before they are read. Pressing `button` closes it and
  // lets the blocked dispatch return. `seen` must outlive the dialog.
  return std::make_unique<robot::ModalWatcher>(
      robot::DialogCaptioned(L"冲突"), [=](HWND dialog) {
        robot::Pump(300);
        for (int id : texts) seen->texts[id] = robot::TextOf(GetDlgItem(dialog, id));
        for (int id : lists) seen->lists[id] = ListTexts(GetDlgItem(dialog, id));
        if (shot != nullptr) TakeScreenshot(dialog, shot);
        robot::Press(dialog, button);
      });
}

// The tests below depend on this row: a booklet choice with N-up 4 set asks before committing.
const char kBookletAgainstNup[] =
    "[ConflictConditions]\n"
    "ComboDuplexBooklet0=(4-5),0,0,(ComboNup,0,0,(2-16),0)\n";

// Answering with 9416 takes the resolved configuration: duplex mode 4 is stored and N-up is set to
// 0, the "关闭" shown in 9415.
TEST(ControlDialog, ABookletAgainstNupAsksAndResolveTurnsNupOff) {
  RuledPage real(L"SETTINGS_PAGE", kBookletAgainstNup);
  ASSERT_NE(real.page, nullptr);
  real.dm.Set(L::kMdmNup, 4);
  real.dm.Set(L::kMdmDuplexMode, 1);
  const std::string dialog = controls::PageDialog(&real.texts, real.Caption());
  ASSERT_EQ(dialog, "DLGTAB0");
  real.engine.InitPageControls(dialog);

  SendDlgItemMessageW(real.page, 1510, CB_SETCURSEL, 3, 0);  // booklet, left binding
  Seen seen;
  auto watcher = AnswerConflict(&seen, {9401, 9410, 9411, 9412, 9413, 9414, 9415}, {}, 9416,
                                "controls-conflicts.png");
  const bool changed =
      real.engine.DispatchControlCommand(controls::ControlEngine::kComboSelEndOk, 1510);
  ASSERT_TRUE(watcher->Answered());
  EXPECT_TRUE(changed);
  EXPECT_EQ(seen.texts[9401], L"您当前所作的选择导致下列项目相互冲突。");
  EXPECT_EQ(seen.texts[9410], L"双面打印／小册子(D)");
  EXPECT_EQ(seen.texts[9411], L"小册子左边装订");
  EXPECT_EQ(seen.texts[9412], L"单面 N 页(N)");
  EXPECT_EQ(seen.texts[9413], L"单面 4 页");
  EXPECT_EQ(seen.texts[9415], L"关闭");
  EXPECT_EQ(real.dm.Get(L::kMdmDuplexMode), 4u);
  EXPECT_EQ(real.dm.Get(L::kMdmNup), 0u);

  // The refresh shows the resolved N-up.
  real.engine.RefreshPage(changed, dialog);
  EXPECT_EQ(robot::TextOf(GetDlgItem(real.page, 1410)), L"关闭");
}

// Cancelling leaves duplex mode 1 and N-up 4, and the refresh shows the combo at mode 1 again.
TEST(ControlDialog, CancellingTheConflictPutsTheBookletChoiceBack) {
  RuledPage real(L"SETTINGS_PAGE", kBookletAgainstNup);
  ASSERT_NE(real.page, nullptr);
  real.dm.Set(L::kMdmNup, 4);
  real.dm.Set(L::kMdmDuplexMode, 1);
  real.engine.InitPageControls("DLGTAB0");
  SendDlgItemMessageW(real.page, 1510, CB_SETCURSEL, 4, 0);  // booklet, right binding
  Seen seen;
  auto watcher = AnswerConflict(&seen, {9411}, {}, IDCANCEL, nullptr);
  const bool changed =
      real.engine.DispatchControlCommand(controls::ControlEngine::kComboSelEndOk, 1510);
  ASSERT_TRUE(watcher->Answered());
  EXPECT_EQ(seen.texts[9411], L"小册子右边装订");
  EXPECT_EQ(real.dm.Get(L::kMdmDuplexMode), 1u);
  EXPECT_EQ(real.dm.Get(L::kMdmNup), 4u);
  real.engine.RefreshPage(changed, "DLGTAB0");
  EXPECT_EQ(robot::TextOf(GetDlgItem(real.page, 1510)), L"关闭");
}

// The multi-staple finisher needs the duplex unit; the option lists split
// by their show-item rows.
const char kFinisherNeedsDuplex[] =
    "[OptionDependence]\n"
    "19=7\n"
    "[ShowItemAccordingToOption]\n"
    "UnInstTray2=0,2,0,0\nInstTray2=0,0,0,2\n"
    "UnInstTray3=0,3,0,0\nInstTray3=0,0,0,3\n"
    "UnInstTray4=0,4,0,0\nInstTray4=0,0,0,4\n"
    "UnInstLCC=0,14,0,0\nInstLCC=0,0,0,14\n"
    "UnInst2Cabinet=0,23,0,0\nInst2Cabinet=0,0,0,23\n"
    "UnInstDuplex=0,7,0,0\nInstDuplex=0,0,0,7\n"
    "UnInstMSFinisher=0,19,0,0\nInstMSFinisher=0,0,0,19\n"
    "UnInstSSFinisher=0,20,0,0\nInstSSFinisher=0,0,0,20\n"
    "UnInstMailbin10=0,10,0,0\nInstMailbin10=0,0,0,10\n";

// Each pass builds a fresh page, so accepting with 9458 and cancelling start from the same state:
// only tray 2 (bit 2) installed. Its Inst/UnInst rows move tray 2 from the installable list 4003
// into the installed list 4007. OptionDependence 19=7 makes adding the finisher (bit 19) pull in
// duplex (bit 7).
TEST(ControlDialog, AddingAnOptionWithoutItsDependenceAsksWithBothConfigurations) {
  for (const int button : {9458, IDCANCEL}) {
    RuledPage real(L"OPTIONS_PAGE", kFinisherNeedsDuplex);
    ASSERT_NE(real.page, nullptr);
    real.dm.Set(L::kMdmInstalledOptions, 1u << 2);  // tray 2
    const std::string dialog = controls::PageDialog(&real.texts, real.Caption());
    ASSERT_EQ(dialog, "DLGTAB3");
    real.engine.InitPageControls(dialog);
    const std::vector<std::wstring> installable = ListTexts(GetDlgItem(real.page, 4003));
    const auto finisher = std::find(installable.begin(), installable.end(), L"多钉装订器");
    ASSERT_NE(finisher, installable.end());
    EXPECT_EQ(std::count(installable.begin(), installable.end(), L"纸盘 2"), 0);
    EXPECT_EQ(ListTexts(GetDlgItem(real.page, 4007)), (std::vector<std::wstring>{L"纸盘 2"}));
    // The list index is the iterator's distance from the start.
    SendDlgItemMessageW(real.page, 4003, LB_SETCURSEL, finisher - installable.begin(), 0);
    if (button == 9458) {
      robot::Pump(300);
      TakeScreenshot(real.page, "controls-options-page.png");
    }

    Seen seen;
    auto watcher = AnswerConflict(&seen, {9451}, {9453, 9457}, button,
                                  button == 9458 ? "controls-option-conflict.png" : nullptr);
    real.engine.DispatchControlCommand(controls::ControlEngine::kButtonClicked, 4004);
    ASSERT_TRUE(watcher->Answered());
    EXPECT_EQ(seen.texts[9451], L"您的当前选择已造成配置错误，如下表所示。");
    EXPECT_EQ(seen.lists[9453], (std::vector<std::wstring>{L"纸盘 2"}));
    EXPECT_EQ(seen.lists[9457],
              (std::vector<std::wstring>{L"纸盘 2", L"双面打印部件", L"多钉装订器"}));
    if (button == 9458) {
      // Accepting installs the dependency along with the finisher; cancelling leaves only tray 2.
      EXPECT_EQ(real.dm.Get(L::kMdmInstalledOptions), (1u << 2) | (1u << 7) | (1u << 19));
    } else {
      EXPECT_EQ(real.dm.Get(L::kMdmInstalledOptions), 1u << 2);
    }
  }
}

TEST(ModalWatcher, AnswersAMessageBoxOfThisProcess) {
  std::wstring text;
  // The box's icon is a static without text, so only the non-empty static, the message, is kept.
  robot::ModalWatcher watcher(robot::DialogCaptioned(L"接入码错误"), [&text](HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (robot::ClassOf(child) == L"Static" && !robot::TextOf(child).empty()) {
        text = robot::TextOf(child);
      }
    }
    robot::Press(box, IDOK);
  });
  // MessageBoxW blocks until the watcher presses OK, and its return value shows which button
  // closed it.
  EXPECT_EQ(MessageBoxW(nullptr, L"请输入四位数的接入码。", L"接入码错误", MB_OK | MB_ICONWARNING),
            IDOK);
  EXPECT_TRUE(watcher.Answered());
  EXPECT_EQ(text, L"请输入四位数的接入码。");
}

}  // namespace
