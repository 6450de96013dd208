// The conflict dialogs as UIEXTN03.DLL shows them: its templates, its
// strings and its exported DlgProcConflicts, modal on the test thread while
// a second thread reads them through the W functions, takes a screenshot
// and presses a button.
#include "conflict_dialogs.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dialog_robot.h"
#include "test_screenshot.h"

namespace {

// The first call measures the string including its terminator, so the result is sized n-1 and the
// second call puts the terminator in the string's trailing null slot. If n is 0 the result is
// empty.
std::string Ansi(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(n > 0 ? n - 1 : 0, '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, text.data(), n, nullptr, nullptr);
  return text;
}

using robot::TakeScreenshot;

// What the answering thread saw of a dialog.
struct Seen {
  std::wstring caption;
  std::map<int, std::wstring> texts;
  std::map<int, std::vector<std::wstring>> lists;
  bool resolve_enabled = false;
};

// A row of 256 or more characters is stored as an empty string, so the vector still holds one
// entry per row and its indexes match the list box.
std::vector<std::wstring> ListItems(HWND list) {
  std::vector<std::wstring> items;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < 256) SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}

// Runs `show` (a modal dialog captioned "冲突") on this thread while the
// robot's watcher reads the dialog, saves a screenshot and presses `button`.
Seen ShowAndAnswer(const std::function<void()>& show, const std::vector<int>& texts,
                   const std::vector<int>& lists, int resolve, int button, const char* shot) {
  Seen seen;
  // The watcher's callback runs while show() blocks this thread. It fills `seen` by reference, and
  // `seen` is returned only after show() has come back.
  robot::ModalWatcher watcher(robot::DialogCaptioned(L"冲突"), [&](HWND dialog) {
    // Above any other test's window on the shared display, and painted,
    // before the picture.
    SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Sleep(300);
    seen.caption = robot::TextOf(dialog);
    for (int id : texts) seen.texts[id] = robot::TextOf(GetDlgItem(dialog, id));
    for (int id : lists) seen.lists[id] = ListItems(GetDlgItem(dialog, id));
    // Read before the button press, so this records the state the dialog opened with.
    seen.resolve_enabled = IsWindowEnabled(GetDlgItem(dialog, resolve)) != FALSE;
    TakeScreenshot(dialog, shot);
    robot::Press(dialog, button);
  });
  show();
  // Answered tells whether the callback ran. The screenshot name shows which case failed.
  EXPECT_TRUE(watcher.Answered()) << shot;
  return seen;
}

class ConflictDialogs : public ::testing::Test {
 protected:
  // Each test loads the DLL fresh and looks up DlgProcConflicts. An ASSERT in SetUp ends the test
  // when either step fails.
  void SetUp() override {
    module_ = LoadLibraryA("UIEXTN03.DLL");
    ASSERT_NE(module_, nullptr) << GetLastError();
    proc_ = reinterpret_cast<DLGPROC>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DlgProcConflicts")));
    ASSERT_NE(proc_, nullptr);
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // Runs the "_CONFLICTS" template from the DLL's resources with no owner, passing the context's
  // address as the init parameter, and returns the value the dialog ends with.
  INT_PTR ShowConflicts(settings::ExtensionContext& context) {
    return DialogBoxParamA(module_, "_CONFLICTS", nullptr, proc_,
                           reinterpret_cast<LPARAM>(&context));
  }

  HMODULE module_ = nullptr;
  DLGPROC proc_ = nullptr;
};

// The five texts map by position: text 0 goes to 9410 and text 2 goes to both 9412 and 9414 (each
// without its "&"), text 1 to 9411, text 3 to 9413 and text 4 to 9415. Pressing 9416 ends the
// dialog with IDOK.
TEST_F(ConflictDialogs, ConflictsShowsTheFiveTextsAndResolve) {
  settings::ExtensionContext context;
  context.conflict_texts = {Ansi(L"双面打印／小册子(&D)"), Ansi(L"小册子左边装订"),
                            Ansi(L"单面 N 页(&N)"), Ansi(L"单面 4 页"), Ansi(L"关闭")};
  INT_PTR result = 0;
  const Seen seen = ShowAndAnswer([&] { result = ShowConflicts(context); },
                                  {9401, 9402, 9403, 9404, 9405, 9406, 9407, 9410, 9411, 9412,
                                   9413, 9414, 9415, 9416, IDCANCEL},
                                  {}, 9416, 9416, "conflicts.png");
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(seen.caption, L"冲突");
  const std::map<int, std::wstring> expected = {
      {9401, L"您当前所作的选择导致下列项目相互冲突。"},
      {9402, L"项目"},
      {9403, L"当前选择"},
      {9404, L"要自动解决下表中所示的冲突，请单击“解决”。"},
      {9405, L"要返回至上一选择，请单击“取消”。"},
      {9406, L"项目"},
      {9407, L"新选择"},
      {9410, L"双面打印／小册子(D)"},  // the first "&" removed
      {9411, L"小册子左边装订"},
      {9412, L"单面 N 页(N)"},
      {9413, L"单面 4 页"},
      {9414, L"单面 N 页(N)"},
      {9415, L"关闭"},
      {9416, L"解决"},
      {IDCANCEL, L"取消"},
  };
  EXPECT_EQ(seen.texts, expected);
  EXPECT_TRUE(seen.resolve_enabled);
}

// With an empty fifth text, 9415 shows a fixed message and Resolve is disabled. "A&&B" loses only
// its first "&" at 9412 but every "&" at 9414.
TEST_F(ConflictDialogs, WithoutANewValueOnlyCancelIsLeft) {
  settings::ExtensionContext context;
  context.conflict_texts = {Ansi(L"装订(&S)"), Ansi(L"边角装订"), Ansi(L"A&&B"), Ansi(L"2"), ""};
  INT_PTR result = 0;
  const Seen seen = ShowAndAnswer([&] { result = ShowConflicts(context); }, {9412, 9414, 9415},
                                  {}, 9416, IDCANCEL, "conflicts-unresolvable.png");
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(seen.texts.at(9412), L"A&B");
  EXPECT_EQ(seen.texts.at(9414), L"AB") << "every \"&\" gone";
  EXPECT_EQ(seen.texts.at(9415), L"这种情况很难解决！");
  EXPECT_FALSE(seen.resolve_enabled);
}

TEST_F(ConflictDialogs, OptionConflictListsBothConfigurations) {
  // Runs the dialog twice: Resolve (9458) must give true and Cancel must give false. The answer
  // starts as the opposite, so an unchanged value fails the check.
  for (const auto& [button, resolved] : {std::pair{9458, true}, std::pair{int{IDCANCEL}, false}}) {
    settings::ExtensionContext context;
    // The first and fifth texts are the decimal forms of the two numbers in `lists`: 0x4 is 4 and
    // 0x8008C is 524428.
    context.conflict_texts = {"4", "", "", "", "524428"};
    const rules::OptionConflictLists lists = {
        0x4, 0x8008C, {Ansi(L"纸盘 2")},
        {Ansi(L"纸盘 2"), Ansi(L"纸盘 3"), Ansi(L"双面打印部件"), Ansi(L"多钉装订器")}};
    uiext::DialogConflictPresenter presenter(module_, nullptr);
    bool answer = !resolved;
    const Seen seen = ShowAndAnswer(
        [&] { answer = presenter.ShowOptionConflict(context, lists); },
        {9451, 9452, 9454, 9455, 9456, 9458}, {9453, 9457}, 9458, button,
        resolved ? "option-conflict.png" : "option-conflict-cancel.png");
    EXPECT_EQ(answer, resolved);
    EXPECT_EQ(seen.caption, L"冲突");
    EXPECT_EQ(seen.texts.at(9451), L"您的当前选择已造成配置错误，如下表所示。");
    EXPECT_EQ(seen.texts.at(9452), L"当前配置");
    EXPECT_EQ(seen.texts.at(9454), L"要自动解决下表中所示的冲突，请单击“解决”。");
    EXPECT_EQ(seen.texts.at(9455), L"要取消当前的选择，请单击“取消”。");
    EXPECT_EQ(seen.texts.at(9456), L"新配置");
    EXPECT_EQ(seen.texts.at(9458), L"解决");
    EXPECT_EQ(seen.lists.at(9453), (std::vector<std::wstring>{L"纸盘 2"}));
    EXPECT_EQ(seen.lists.at(9457),
              (std::vector<std::wstring>{L"纸盘 2", L"纸盘 3", L"双面打印部件", L"多钉装订器"}));
  }
}

}  // namespace
