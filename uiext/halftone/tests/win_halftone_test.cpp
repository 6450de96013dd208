// The halftone code against real modules and the prefix's registry: the
// extension's own halftone list (UIEXTN03.DLL), a model module with
// threshold tables (HTMODEL.DLL) and the renderer's registry key.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halftone_devmode.h"
#include "win_halftone.h"

namespace {

using halftone::WinModuleResources;
using halftone::WinThresholdTables;

// The core's answers: no printer keys, a fixed dot gain.
class FixedCore final : public halftone::CoreCalls {
 public:
  // Every key, string and enumeration call reports nothing, and ProfileNumber answers 10 for any
  // ids.
  bool KeyNumbers(const std::string&, uint32_t, std::vector<int32_t>*) override { return false; }
  bool KeyExists(const std::string&) override { return false; }
  bool CoreString(uint32_t, std::string*) override { return false; }
  std::vector<std::string> EnumerateKeys(const std::string&) override { return {}; }
  int32_t ProfileNumber(uint32_t, uint32_t) override { return 10; }
};

// The four value names that each test clears before and after it runs, and that the selection test
// reads back.
const char* const kNames[] = {"dCDTAC880_D10_A100", "dCDTAC881_D10_A100", "dCDTAC882_D10_A100",
                              "dCDTAC883_D10_A100"};

// Each word is written little-endian in `width` bytes: Words({0x0100}, 4) gives 00 01 00 00.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words, int width) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return bytes;
}

class WinHalftone : public ::testing::Test {
 protected:
  void SetUp() override {
    // The modules are loaded by name through the usual search path. If either is missing, the
    // ASSERTs end the test, and TearDown frees whatever did load.
    extension = LoadLibraryA("UIEXTN03.DLL");
    model = LoadLibraryA("HTMODEL.DLL");
    ASSERT_NE(extension, nullptr);
    ASSERT_NE(model, nullptr);
    // Clears values left by earlier runs, so a stale value cannot make `found` true.
    DeleteTables();
  }
  void TearDown() override {
    DeleteTables();
    if (model != nullptr) FreeLibrary(model);
    if (extension != nullptr) FreeLibrary(extension);
  }

  static void DeleteTables() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, WinThresholdTables::kKeyPath, 0, KEY_ALL_ACCESS,
                      &key) != ERROR_SUCCESS) {
      return;
    }
    // Deleting a value that is not there fails quietly.
    for (const char* name : kNames) RegDeleteValueA(key, name);
    RegCloseKey(key);
  }

  // The registry value's bytes; "missing" when there is none.
  static std::vector<uint8_t> Stored(const char* name, bool* found) {
    HKEY key = nullptr;
    *found = false;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, WinThresholdTables::kKeyPath, 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
      return {};
    }
    DWORD type = 0, size = 0;
    std::vector<uint8_t> bytes;
    // The first query passes no buffer and only learns the size. Only a REG_BINARY value counts as
    // found.
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_BINARY) {
      bytes.resize(size);
      *found = RegQueryValueExA(key, name, nullptr, &type, bytes.data(), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return bytes;
  }

  HMODULE extension = nullptr;
  HMODULE model = nullptr;
};

TEST_F(WinHalftone, TheExtensionsHalftoneListNamesItsMembers) {
  FixedCore core;
  // No UI core handle and an empty driver directory, so UiCoreString and DriverFileExists both
  // fail.
  WinModuleResources resources(extension, nullptr, model, "");
  const std::vector<std::string> list = halftone::BuildHalftoneList(core, resources);
  ASSERT_EQ(list.size(), 3u);
  for (const std::string& entry : list) {
    EXPECT_TRUE(halftone::MembersFromFilePart(halftone::HalftoneFilePart(entry)).has_value())
        << entry;
  }
  wchar_t name[16] = {};
  LoadStringW(extension, 3501, name, 16);
  EXPECT_EQ(std::wstring(name).substr(0, 3), L"精细=");
}

TEST_F(WinHalftone, TheChosenHalftonesTablesReachTheRegistryByteForByte) {
  // An ANSI devmode choosing the second entry of the extension's list
  // (12, 8, 8) at 600 x 600 dpi.
  std::vector<uint8_t> devmode(156 + 0x3F0, 0);
  devmode[36] = 156;                          // dmSize
  devmode[38] = 0xF0, devmode[39] = 0x03;     // dmDriverExtra
  devmode[0x3A] = 0x58, devmode[0x3B] = 0x02; // dmPrintQuality 600
  devmode[0x40] = 0x58, devmode[0x41] = 0x02; // dmYResolution 600
  devmode[156 + 0x248] = 1;                   // mdmDitherPattern
  FixedCore core;
  WinModuleResources resources(extension, nullptr, model, "");
  WinThresholdTables tables;
  halftone::Environment environment{core, resources, tables};
  ASSERT_TRUE(halftone::SelectHalftone(devmode.data(), devmode.size(), environment));

  // Reads a 16-bit little-endian field of the private part, which starts after the 156-byte public
  // part.
  auto member = [&](uint32_t offset) {
    return devmode[156 + offset] | devmode[156 + offset + 1] << 8;
  };
  EXPECT_EQ(member(0x048), 12);  // Dither
  EXPECT_EQ(member(0x0B8), 8);   // nGrayBits
  EXPECT_EQ(member(0x0A4), 8);   // CellSize
  EXPECT_EQ(member(0x0F8), 40);  // GCR
  EXPECT_EQ(member(0x0FC), 70);  // BlackGeneration

  bool found = false;
  EXPECT_EQ(Stored(kNames[0], &found), Words({0x0100, 0x0302, 0xFFFE}, 4));
  EXPECT_TRUE(found);
  EXPECT_EQ(Stored(kNames[1], &found), Words({0x1110, 0x1312, 0x1514}, 2));
  EXPECT_TRUE(found) << "found by its short name, stored under the full one";
  EXPECT_EQ(Stored(kNames[2], &found), Words({0x2120}, 4));
  EXPECT_TRUE(found);
  Stored(kNames[3], &found);
  EXPECT_FALSE(found) << "no resource, no value";
}

}  // namespace
