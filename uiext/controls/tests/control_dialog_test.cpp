// The engine on a real dialog under Wine: a page captioned as the settings
// page, with the real control ids, filled from UIEXTN03.DLL's strings.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_engine.h"
#include "devmode_fixture.h"
#include "dialog_robot.h"
#include "ini_text.h"
#include "win_dialog_surface.h"
#include "win_text.h"

namespace {

namespace L = devmode_layout;
using settings_test::DevmodeBytes;
using settings_test::FakeWorld;

// Screenshots go to "screenshots" in the build tree, beside the rig whose
// prefix the launcher gave this process.
std::string ScreenshotPath(const char* name) {
  char prefix[MAX_PATH] = {};
  if (GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH) == 0) return {};
  return std::string(prefix) + "/../../screenshots/" + name;
}

void TakeScreenshot(HWND window, const char* name) {
  const std::string png = ScreenshotPath(name);
  const robot::Shot shot = png.empty() ? robot::Shot::kNoTools : robot::Screenshot(window, png);
  if (shot == robot::Shot::kNoTools) {
    std::printf("no screenshot %s (%s)\n", name, robot::ShotText(shot));
  } else {
    EXPECT_EQ(shot, robot::Shot::kSaved) << "screenshot " << name << ": " << robot::ShotText(shot);
  }
}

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
  if (RegCreateKeyExA(HKEY_CURRENT_USER,
                      "Software\\Wine\\AppDefaults\\control_dialog_tests.exe\\X11 Driver", 0,
                      nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    RegSetValueExA(key, "Decorated", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
    RegCloseKey(key);
  }
}

// The extension's module and a page of the test's own resources.
struct RealPage {
  RealPage() {
    DrawOwnCaptions();
    module = LoadLibraryA("UIEXTN03.DLL");
    page = CreateDialogParamW(GetModuleHandleW(nullptr), L"SETTINGS_PAGE", nullptr,
                              [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    world.context.services.ini = &ini;
  }
  ~RealPage() {
    if (page != nullptr) DestroyWindow(page);
    if (module != nullptr) FreeLibrary(module);
  }
  std::string Caption() const {
    wchar_t text[128] = {};
    GetWindowTextW(page, text, 128);
    return wintext::ToNarrow(text);
  }

  HMODULE module = nullptr;
  HWND page = nullptr;
  DevmodeBytes dm;
  FakeWorld world{dm};
  settings::IniText ini;
};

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
  robot::Pump(300);
  TakeScreenshot(real.page, "controls-settings-page.png");

  // A user's choice goes through the engine into the devmode.
  SendDlgItemMessageW(real.page, 1510, CB_SETCURSEL, 2, 0);
  EXPECT_TRUE(engine.DispatchControlCommand(controls::ControlEngine::kComboSelEndOk, 1510));
  EXPECT_EQ(real.dm.Get(L::kMdmDuplexMode), 2u);
}

TEST(ModalWatcher, AnswersAMessageBoxOfThisProcess) {
  std::wstring text;
  robot::ModalWatcher watcher(robot::DialogCaptioned(L"接入码错误"), [&text](HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (robot::ClassOf(child) == L"Static" && !robot::TextOf(child).empty()) {
        text = robot::TextOf(child);
      }
    }
    robot::Press(box, IDOK);
  });
  EXPECT_EQ(MessageBoxW(nullptr, L"请输入四位数的接入码。", L"接入码错误", MB_OK | MB_ICONWARNING),
            IDOK);
  EXPECT_TRUE(watcher.Answered());
  EXPECT_EQ(text, L"请输入四位数的接入码。");
}

}  // namespace
