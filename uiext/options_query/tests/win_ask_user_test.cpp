// The question before a reset as a real message box from UIEXTN03's
// strings: a watcher thread reads it through the W functions, saves a
// screenshot and answers OK or Cancel.
#include "win_ask_user.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dialog_robot.h"
#include "test_screenshot.h"

namespace {

TEST(AskBeforeReset, MessageBoxAnsweredOkAndCancel) {
  HMODULE resources = LoadLibraryExA("UIEXTN03.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(resources, nullptr);
  for (int button : {IDOK, IDCANCEL}) {
    std::wstring text, caption;
    robot::ModalWatcher watcher(robot::IsMessageBox, [&](HWND box) {
      SetWindowPos(box, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      Sleep(300);
      text = robot::MessageText(box);
      caption = robot::TextOf(box);
      if (button == IDOK) {
        robot::TakeScreenshot(box, "uiextn03-options-reset-question.png");
      }
      robot::Press(box, button);
    });
    const bool ok = options_query::AskBeforeResetBox(nullptr, resources);
    ASSERT_TRUE(watcher.Answered());
    EXPECT_EQ(ok, button == IDOK);
    EXPECT_EQ(caption, L"警告");
    EXPECT_EQ(text, L"自动配置检测到一套不同的已安装选件！\n所有设置已重置为默认值。");
  }
  // Without the strings nothing is asked and nothing is reset.
  EXPECT_FALSE(options_query::AskBeforeResetBox(nullptr, GetModuleHandleA(nullptr)));
  FreeLibrary(resources);
}

}  // namespace
