// The package's one conversion between ANSI (code page 936 on the rig), UTF-8
// and UTF-16.
#include "win_text.h"

#include <gtest/gtest.h>

namespace {

const char kGbkPort[] = "\xB6\xCB\xBF\xDA";      // "端口" in GBK
const char kUtf8Port[] = "\xE7\xAB\xAF\xE5\x8F\xA3";  // "端口" in UTF-8

TEST(WinText, ConvertsBothWaysInTheAnsiCodePage) {
  EXPECT_EQ(wintext::ToWide(kGbkPort), L"\u7AEF\u53E3");
  EXPECT_EQ(wintext::ToNarrow(L"\u7AEF\u53E3"), kGbkPort);
  EXPECT_EQ(wintext::ToWide(kUtf8Port, CP_UTF8), L"\u7AEF\u53E3");
  EXPECT_EQ(wintext::ToNarrow(wintext::ToWide(kUtf8Port, CP_UTF8)), kGbkPort);
}

TEST(WinText, TakesTheWholeViewAndNullAsEmpty) {
  // Counted text without a terminator, and an embedded NUL that survives.
  EXPECT_EQ(wintext::ToWide(std::string_view("abcdef", 3)), L"abc");
  EXPECT_EQ(wintext::ToWide(std::string_view("a\0b", 3)), std::wstring(L"a\0b", 3));
  EXPECT_EQ(wintext::ToNarrow(std::wstring_view(L"x\0y", 3)), std::string("x\0y", 3));
  EXPECT_EQ(wintext::ToWide(static_cast<const char*>(nullptr)), L"");
  EXPECT_EQ(wintext::ToNarrow(static_cast<const wchar_t*>(nullptr)), "");
  EXPECT_EQ(wintext::ToWide(""), L"");
  // A character outside code page 936 becomes its default character.
  EXPECT_EQ(wintext::ToNarrow(L"\u0E01"), "?");
}

}  // namespace
