// UIEXTN03.DLL as the UI core loads it, and the replacement of dialog
// placeholders from a string table.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "dialog_texts.h"

namespace {

// Reads at most 127 characters.
std::wstring Text(HWND window) {
  wchar_t text[128] = {};
  GetWindowTextW(window, text, 128);
  return text;
}

TEST(Uiextn03, LoadsAndCarriesItsVersion) {
  HMODULE module = LoadLibraryA("UIEXTN03.DLL");
  ASSERT_NE(module, nullptr) << GetLastError();
  wchar_t path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(module, path, MAX_PATH), 0u);
  DWORD ignored = 0;
  std::string info(GetFileVersionInfoSizeW(path, &ignored), '\0');
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, static_cast<DWORD>(info.size()), info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // In VS_FIXEDFILEINFO the high word of dwFileVersionMS is the major version and the low word the
  // minor, so this means 1.0, and a zero LS means build and revision 0.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  FreeLibrary(module);
}

TEST(DialogTexts, ControlsWithAStringGetItAndTheOthersKeepTheirPlaceholder) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  HWND dialog = CreateDialogParamW(self, L"PLACEHOLDERS", nullptr,
                                   [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_NE(dialog, nullptr) << GetLastError();
  // For this template exactly 3 controls get a string. A null dialog replaces nothing and returns
  // 0.
  EXPECT_EQ(uiext::LoadChildTexts(dialog, self), 3);
  EXPECT_EQ(Text(GetDlgItem(dialog, 1400)), L"多页合一");
  EXPECT_EQ(Text(GetDlgItem(dialog, 1420)), L"打印页面边框");
  EXPECT_EQ(Text(GetDlgItem(dialog, 1401)), L"IDC_ST_KEEP");
  EXPECT_EQ(Text(dialog), L"IDD_TEST") << "the caption is not a control";
  // The combo box's own edit (id 1001) is not the dialog's control.
  EXPECT_EQ(Text(GetDlgItem(dialog, 1410)), L"组合框");
  EXPECT_EQ(uiext::LoadChildTexts(nullptr, self), 0);
  DestroyWindow(dialog);
}

}  // namespace
