#include "pending_renames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using install::DefusePendingDeletes;
using install::PackageFileNames;

// A value as the registry holds it: the strings of `ops` each with its NUL,
// then the final NUL, as UTF-16LE bytes.
std::vector<uint8_t> MultiString(const std::vector<std::u16string>& strings, bool final_nul = true) {
  std::vector<uint8_t> bytes;
  auto put = [&](char16_t c) {
    bytes.push_back(uint8_t(c & 0xFF));
    bytes.push_back(uint8_t(c >> 8));
  };
  for (const auto& s : strings) {
    for (char16_t c : s) put(c);
    put(0);
  }
  if (final_nul) put(0);
  return bytes;
}

const std::vector<std::u16string> kPackage = {u"Rmlog_03.unm", u"UIEXTN03.DLL", u"YLMON03.dll"};

TEST(PendingRenames, DefusesOnlyThePackagesPendingDeletes) {
  const struct {
    const char* why;
    std::vector<std::u16string> before;
    std::vector<std::u16string> after;
  } cases[] = {
      {"the log's delete loses the u of its extension",
       {u"\\??\\C:\\windows\\system32\\Rmlog_03.unm", u""},
       {u"\\??\\C:\\windows\\system32\\Rmlog_03._nm", u""}},
      {"names compare without case",
       {u"\\??\\C:\\x\\uiextn03.dll", u""},
       {u"\\??\\C:\\x\\uiextn03._ll", u""}},
      {"another package's delete stays",
       {u"\\??\\C:\\x\\other.dll", u""},
       {u"\\??\\C:\\x\\other.dll", u""}},
      {"a rename pair is stepped over whole, even when its source is the package's",
       {u"\\??\\C:\\x\\UIEXTN03.DLL", u"!\\??\\C:\\x\\new.dll", u"\\??\\C:\\x\\YLMON03.dll", u""},
       {u"\\??\\C:\\x\\UIEXTN03.DLL", u"!\\??\\C:\\x\\new.dll", u"\\??\\C:\\x\\YLMON03._ll", u""}},
      {"a path outside the ANSI code page survives unit for unit",
       {u"\\??\\C:\\\u0444\u0430\u0439\u043b\\\u0444.dll", u"", u"C:\\\u0444\\Rmlog_03.unm", u""},
       {u"\\??\\C:\\\u0444\u0430\u0439\u043b\\\u0444.dll", u"", u"C:\\\u0444\\Rmlog_03._nm", u""}},
      {"a bare name without a directory matches",
       {u"Rmlog_03.unm", u""}, {u"Rmlog_03._nm", u""}},
      {"a source shorter than three characters is never written before its start",
       {u"ab", u""}, {u"ab", u""}},
      {"a suffix match is not a name match",
       {u"C:\\xRmlog_03.unm", u""}, {u"C:\\xRmlog_03.unm", u""}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> value = MultiString(c.before);
    const std::vector<uint8_t> expected = MultiString(c.after);
    const bool changed = DefusePendingDeletes(value.data(), value.size(), kPackage);
    EXPECT_EQ(value, expected) << c.why;
    EXPECT_EQ(changed, c.before != c.after) << c.why;
  }
}

TEST(PendingRenames, DamagedValuesEndTheWalkWithoutStrayWrites) {
  const std::vector<std::u16string> later_delete = {u"C:\\a.txt", u"", u"C:\\Rmlog_03.unm", u""};
  // No final NUL: the strings are whole, the walk ends at the value's end.
  std::vector<uint8_t> no_final = MultiString(later_delete, false);
  EXPECT_TRUE(DefusePendingDeletes(no_final.data(), no_final.size(), kPackage));
  EXPECT_EQ(no_final, MultiString({u"C:\\a.txt", u"", u"C:\\Rmlog_03._nm", u""}, false));

  // An odd byte count: the last byte is not half of a unit and stays.
  std::vector<uint8_t> odd = MultiString(later_delete);
  odd.push_back(0x41);
  std::vector<uint8_t> odd_expected = MultiString({u"C:\\a.txt", u"", u"C:\\Rmlog_03._nm", u""});
  odd_expected.push_back(0x41);
  EXPECT_TRUE(DefusePendingDeletes(odd.data(), odd.size(), kPackage));
  EXPECT_EQ(odd, odd_expected);

  // A source cut off by the value's end (no NUL), and a source without destination.
  std::vector<uint8_t> cut_off = MultiString({u"C:\\Rmlog_03.unm"}, false);
  cut_off.resize(cut_off.size() - 2);
  for (std::vector<uint8_t> damaged : {cut_off, MultiString({u"C:\\Rmlog_03.unm"}, false)}) {
    const std::vector<uint8_t> before = damaged;
    EXPECT_FALSE(DefusePendingDeletes(damaged.data(), damaged.size(), kPackage));
    EXPECT_EQ(damaged, before);
  }

  // Empty and one-byte values.
  uint8_t one = 0x55;
  EXPECT_FALSE(DefusePendingDeletes(nullptr, 0, kPackage));
  EXPECT_FALSE(DefusePendingDeletes(&one, 1, kPackage));
  EXPECT_EQ(one, 0x55);
}

TEST(PendingRenames, NoNamesChangeNothing) {
  std::vector<uint8_t> value = MultiString({u"C:\\Rmlog_03.unm", u""});
  const std::vector<uint8_t> before = value;
  EXPECT_FALSE(DefusePendingDeletes(value.data(), value.size(), {}));
  EXPECT_FALSE(DefusePendingDeletes(value.data(), value.size(), {u""}));
  EXPECT_EQ(value, before);
}

TEST(PendingRenames, LogSectionsGiveTheFileNames) {
  using Names = std::vector<std::string>;
  // Lines cut at '=' and stripped of directories, as the uninstaller reads them.
  const std::string files("UIEXTN03.DLL\0C:\\drivers\\JSPOOL03.DLL=1\0sub/TAGLIB03.DLL\0=x\0\0", 60);
  EXPECT_EQ(PackageFileNames(files, "YLMON03", "JPPROC03"),
            (Names{"UIEXTN03.DLL", "JSPOOL03.DLL", "TAGLIB03.DLL", "Rmlog_03.unm", "YLMON03.dll",
                   "JPPROC03.dll"}));
  // An empty log section and empty first lines give only the log itself.
  EXPECT_EQ(PackageFileNames(std::string_view("\0", 1), "", ""), (Names{"Rmlog_03.unm"}));
  EXPECT_EQ(PackageFileNames("", "", ""), (Names{"Rmlog_03.unm"}));
  // A section without its final empty line ends at its size.
  EXPECT_EQ(PackageFileNames("A.DLL", "", ""), (Names{"A.DLL", "Rmlog_03.unm"}));
}

}  // namespace
