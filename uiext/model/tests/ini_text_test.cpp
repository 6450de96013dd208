/*
 * These tests cover three things. IniPath picks the rules file from the platform major version, or
 * uses the bare file name once it has been copied. FixIniPath reads the CopySUINI printer key,
 * calls the installer only when the key is 1, and stores the result in the context. IniText parses
 * profile-style text: sections and keys match regardless of case, the first occurrence wins, a BOM
 * and CR, LF or CRLF endings are accepted, and integers are read from their leading digits with
 * clamping.
 */
#include "ini_text.h"

#include <gtest/gtest.h>

#include "devmode_fixture.h"
#include "ini_location.h"

namespace {

using settings::IniPath;
using settings::IniText;

// Major 3 maps to subdirectory 1, major 4 to 2, and 5 or later to 3. Below 3 there is no path.
// When the file was copied, the bare name is used whatever the version.
TEST(IniPath, ByPlatformVersion) {
  const struct {
    bool copied;
    uint32_t major;
    const char* path;  // nullptr: none
  } cases[] = {
      {false, 4, "C:\\drv\\2\\UIEXTN03.ini"},  // NT 4.0
      {false, 5, "C:\\drv\\3\\UIEXTN03.ini"},  // NT 5
      {false, 6, "C:\\drv\\3\\UIEXTN03.ini"},  // NT 6 and later: 3
      {false, 10, "C:\\drv\\3\\UIEXTN03.ini"},
      {false, 3, "C:\\drv\\1\\UIEXTN03.ini"},
      {false, 2, nullptr},
      {false, 0, nullptr},
      {true, 10, "UIEXTN03.ini"},  // copied into the Windows directory just now
      {true, 0, "UIEXTN03.ini"},
  };
  for (const auto& c : cases) {
    const auto path = IniPath(c.copied, "C:\\drv", c.major);
    if (c.path == nullptr) {
      EXPECT_FALSE(path.has_value()) << c.major;
    } else {
      EXPECT_EQ(path.value_or("(none)"), c.path) << c.major;
    }
  }
}

// Only a key value of 1 calls the installer, once. If the copy fails, the driver directory's path
// is kept.
TEST(IniPath, FixedOncePerSheetFromThePrinterKey) {
  struct Installer : settings::IniInstaller {
    bool CopyIniToWindowsDirectory() override {
      ++calls;
      return copies;
    }
    bool copies = true;
    int calls = 0;
  };
  const struct {
    int key;  // -1: no key
    bool copies;
    const char* path;
    int calls;
  } cases[] = {
      {-1, true, "D:\\drivers\\3\\UIEXTN03.ini", 0},
      {0, true, "D:\\drivers\\3\\UIEXTN03.ini", 0},
      {1, true, "UIEXTN03.ini", 1},
      // A copy already there: the driver directory's file is read.
      {1, false, "D:\\drivers\\3\\UIEXTN03.ini", 1},
  };
  for (const auto& c : cases) {
    settings_test::DevmodeBytes dm;
    settings_test::FakeWorld world(dm);
    if (c.key >= 0) world.keys["CopySUINI"] = c.key;
    Installer installer;
    installer.copies = c.copies;
    EXPECT_EQ(settings::FixIniPath(world.context, &installer, "D:\\drivers", 6), c.path);
    EXPECT_EQ(world.context.ini_path, c.path);
    EXPECT_EQ(installer.calls, c.calls);
  }
  settings_test::DevmodeBytes dm;
  settings_test::FakeWorld world(dm);
  // Major 2 has no path, so FixIniPath returns an empty string.
  EXPECT_EQ(settings::FixIniPath(world.context, nullptr, "D:\\drivers", 2), "");
}

TEST(IniText, ReadsSectionsAsTheProfileFunctionsDo) {
  // The text mixes CRLF, bare LF and bare CR endings. It includes a line with no '=', a repeated
  // section name in other case, and a final line with no newline.
  const IniText ini(
      "\xEF\xBB\xBF; rules\r\n"
      "orphan=before any section\n"
      "[ShowItemAccordingToOption]\r\n"
      "  OutBinMailbin = 10,0,0,0  \r\n"
      "ChkProofPrint=\"NON\"\r"
      "; a comment=not a key\n"
      "no equals sign\n"
      "ComboNup=\n"
      "OUTBINMAILBIN=shadowed\n"
      "[ KeepSettings ]\n"
      "Count=3\n"
      "Neg=-12abc\n"
      "Big=99999999999\n"
      "Word=abc\n"
      "Quote='one'\"\n"
      "[showitemaccordingtooption]\n"
      "Late=ignored\n"
      "[Unclosed\n"
      "x=1");
  EXPECT_EQ(ini.GetString("ShowItemAccordingToOption", "OutBinMailbin", "NON"), "10,0,0,0");
  EXPECT_EQ(ini.GetString("showitemaccordingtooption", "outbinmailbin", "NON"), "10,0,0,0");
  // Surrounding double quotes are removed. A value whose quotes do not pair, such as 'one'", is
  // kept as written.
  EXPECT_EQ(ini.GetString("ShowItemAccordingToOption", "ChkProofPrint", ""), "NON");
  EXPECT_EQ(ini.GetString("ShowItemAccordingToOption", "ComboNup", "NON"), "");
  EXPECT_EQ(ini.GetString("ShowItemAccordingToOption", "Late", "NON"), "NON");
  EXPECT_EQ(ini.GetString("ShowItemAccordingToOption", "; a comment", "NON"), "NON");
  EXPECT_EQ(ini.GetString("ShowItemAccordingToOption", "orphan", "NON"), "NON");
  EXPECT_EQ(ini.GetString("Missing", "x", "dflt"), "dflt");
  // A section header with no closing bracket still opens the section Unclosed.
  EXPECT_EQ(ini.GetString("Unclosed", "x", ""), "1");
  ASSERT_NE(ini.Section("ShowItemAccordingToOption"), nullptr);
  // The section stores four keys, including the shadowed OUTBINMAILBIN. Lookups return the first
  // occurrence, and the later section of the same name adds nothing.
  EXPECT_EQ(ini.Section("ShowItemAccordingToOption")->size(), 4u);
  EXPECT_EQ(ini.Section("Missing"), nullptr);

  EXPECT_EQ(ini.GetInt("KeepSettings", "Count", 0), 3);
  // A value like "-12abc" reads its leading number, -12. 99999999999 clamps to INT32_MAX. A
  // non-numeric value gives 0 rather than the default; only a missing key gives the default.
  EXPECT_EQ(ini.GetInt("KeepSettings", "Neg", 0), -12);
  EXPECT_EQ(ini.GetInt("KeepSettings", "Big", 0), INT32_MAX);
  EXPECT_EQ(ini.GetInt("KeepSettings", "Word", 7), 0);
  EXPECT_EQ(ini.GetInt("KeepSettings", "Missing", 7), 7);
  EXPECT_EQ(ini.GetString("KeepSettings", "Quote", ""), "'one'\"");
}

TEST(IniText, AnyBytesAreText) {
  // Embedded NULs are ordinary bytes, so k reads as the three bytes "v\0w". The trailing 100000
  // '[' characters check that long malformed input is parsed without trouble.
  static const char kText[] = "[A]\nk=v\0w\n[B\0]\n=\n[]\nk2=\xFF\xFE\n";
  std::string text(kText, sizeof kText - 1);
  text += std::string(100000, '[');
  const IniText ini(std::string_view(text.data(), text.size()));
  EXPECT_EQ(ini.GetString("A", "k", "").size(), 3u);
  EXPECT_EQ(IniText("").Section("A"), nullptr);
}

}  // namespace
