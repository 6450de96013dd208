// What every Windows test relies on from the rig: the Chinese ANSI code page
// and a display that windows can be shown on.
#include <windows.h>

#include <gtest/gtest.h>

TEST(Rig, AnsiCodePageIs936) {
  EXPECT_EQ(GetACP(), 936u);
  // "端口" in GBK, as the package's ANSI code handles it.
  const char gbk[] = "\xB6\xCB\xBF\xDA";
  wchar_t wide[8] = {};
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, gbk, -1, wide, 8), 3);
  EXPECT_STREQ(wide, L"\u7AEF\u53E3");
}

TEST(Rig, WindowsCanBeShown) {
  HWND window = CreateWindowExA(0, "STATIC", "rig", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr) << GetLastError();
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
  DestroyWindow(window);
}
