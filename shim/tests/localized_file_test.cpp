#include "localized_file.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

TEST(LocalizedFile, ExtensionsOfLanguageIds) {
  const struct {
    uint16_t language;
    std::vector<std::string> extensions;
  } cases[] = {
      {0x0804, {"204", "104"}},  // Chinese (PRC)
      {0x0404, {"104"}},         // Chinese (Taiwan): sublanguage 1
      {0x0409, {"109"}},         // English (US)
      {0x0809, {"209", "109"}},  // English (UK)
      {0x0411, {"111"}},         // Japanese: primary 0x11 written plainly
      {0x0C0A, {"30A", "10A"}},  // Spanish (modern)
      {0x7C04, {"V04", "104"}},  // sublanguage 31, the last base-32 digit
      {0x8004, {"104"}},         // sublanguage 32 has no digit
      {0x0000, {"000", "100"}},
      {0x03FF, {"03FF", "13FF"}},
  };
  for (const auto& c : cases) EXPECT_EQ(shim::LanguageExtensions(c.language), c.extensions) << std::hex << c.language;
}

TEST(LocalizedFile, TheFirstReadableVariantWins) {
  const struct {
    const char* data_file;
    uint16_t language;
    std::set<std::string> readable;
    const char* chosen;
  } cases[] = {
      {"C:\\drv\\X.DAT", 0x0804, {"C:\\drv\\X.204", "C:\\drv\\X.104"}, "C:\\drv\\X.204"},
      {"C:\\drv\\X.DAT", 0x0804, {"C:\\drv\\X.104"}, "C:\\drv\\X.104"},
      {"C:\\drv\\X.DAT", 0x0804, {}, "C:\\drv\\X.DAT"},
      {"C:\\drv\\X.DAT", 0x0409, {"C:\\drv\\X.109", "C:\\drv\\X.204"}, "C:\\drv\\X.109"},
      {"C:\\drv\\X.204", 0x0804, {"C:\\drv\\X.104"}, "C:\\drv\\X.204"},  // already a variant
      {"C:\\drv\\x.104", 0x0804, {"C:\\drv\\x.204"}, "C:\\drv\\x.104"},  // either, any case
      {"C:\\drv\\X", 0x0409, {"C:\\drv\\X.109"}, "C:\\drv\\X.109"},     // no extension
      {"C:\\d.rv\\X", 0x0409, {"C:\\d.rv\\X.109"}, "C:\\d.rv\\X.109"},  // a dot in a folder only
      {"X.MODEL.DAT", 0x0409, {"X.MODEL.109"}, "X.MODEL.109"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    const std::string chosen = shim::LocalizedDataFile(c.data_file, c.language, [&](const std::string& path) {
      asked.push_back(path);
      return c.readable.count(path) != 0;
    });
    EXPECT_EQ(chosen, c.chosen) << c.data_file << " " << std::hex << c.language;
    EXPECT_LE(asked.size(), 2u);
  }
}

}  // namespace
