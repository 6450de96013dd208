// The halftone code's core calls over stand-in functions of the core's
// shapes: what they fill is read within its buffer.
#include "win_core_calls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using halftone::CoreFunctions;
using halftone::WinCoreCalls;

// What the stand-in functions answer, and the block they expect.
struct CoreAnswers {
  // The block carries the signature and its own size. GetPrinterKeyValue answers only for this
  // block's address, so the calls must pass &state.block through as it was given.
  CDDM_DEVICE_INFO block = [] {
    CDDM_DEVICE_INFO signed_block = {};
    signed_block.Signature = CDDM_DEVICE_INFO_SIGNATURE;
    signed_block.Size = sizeof signed_block;
    return signed_block;
  }();
  std::vector<char> key_names;
  DWORD key_count = 0;
  LONG long_list_count = 0;
  std::string last_profile_key;
};
// The core's function types take no context, so the functions reach each test's answers through
// this pointer. SetUp sets it and TearDown clears it.
CoreAnswers* answers = nullptr;

LONG WINAPI GetPrinterKeyValue(PCDDM_DEVICE_INFO block, DWORD source, LPCSTR key, DWORD kind,
                               LPVOID buffer, DWORD size) {
  if (block != &answers->block || source != CDDM_KEYS_PRINTER) return 0;
  auto* numbers = static_cast<LONG*>(buffer);
  // At least 12 bytes are needed, room for three LONGs; the core's sizes are in bytes.
  if (kind == CDDM_KEY_NUMBER_LIST && std::strcmp(key, "DitherList1") == 0 && size >= 12) {
    numbers[0] = 12, numbers[1] = 8, numbers[2] = 8;
    return 3;
  }
  if (kind == CDDM_KEY_NUMBER_LIST && std::strcmp(key, "Long") == 0) {
    // Fills the whole buffer (64 bytes give 16 numbers) and then reports long_list_count, which
    // can exceed what was written.
    for (DWORD i = 0; i < size / 4; ++i) numbers[i] = static_cast<LONG>(i);
    return answers->long_list_count;  // more than fit
  }
  if (kind == CDDM_KEY_NUMBER_LIST && std::strcmp(key, "DotGainKeys") == 0 && size >= 12) {
    numbers[0] = 1, numbers[1] = 2, numbers[2] = 4;
    return 3;
  }
  if (kind == CDDM_KEY_TEXT && std::strcmp(key, "HalftoneResources") == 0 && size >= 2) {
    std::strcpy(static_cast<char*>(buffer), "1");
    return 1;
  }
  return 0;
}

int WINAPI LoadCoreString(HANDLE ui_core, UINT id, LPSTR buffer, int chars) {
  // Answers only for the handle that Calls passes.
  if (ui_core != reinterpret_cast<HANDLE>(0x1234)) return 0;
  const char* text = id == 1122 ? "DotGainKeys" : id == 2269 ? "HalftoneKeys" : nullptr;
  if (id == 2270) {
    // Uses every character with no zero after them. CoreString passes 256, so the test expects 256
    // 'k's.
    std::memset(buffer, 'k', static_cast<size_t>(chars));  // no room left for a zero
    return chars;
  }
  // Fails rather than cut when the text and its zero would not fit.
  if (text == nullptr || static_cast<int>(std::strlen(text)) >= chars) return 0;
  std::strcpy(buffer, text);
  return static_cast<int>(std::strlen(text));
}

DWORD WINAPI EnumerateKeys(PCDDM_DEVICE_INFO, LPCSTR parent, LPSTR buffer, DWORD size) {
  if (std::strcmp(parent, "HalftoneKeys") != 0) return 0;
  // Copies no more than the buffer holds.
  const size_t n = answers->key_names.size() < size ? answers->key_names.size() : size;
  std::memcpy(buffer, answers->key_names.data(), n);
  // The count is returned as set, whatever was copied, so a test can claim more names than the
  // buffer contains.
  return answers->key_count;
}

BOOL WINAPI GetPrinterModelIndex(PCDDM_DEVICE_INFO, LPVOID buffer, DWORD size) {
  if (size < sizeof(LONG)) return FALSE;
  *static_cast<LONG*>(buffer) = 3;
  return TRUE;
}

DWORD WINAPI FindProfileSection(PCDDM_DEVICE_INFO, DWORD id, LPSTR buffer, DWORD size) {
  if (id != 1104 || size < 8) return 0;
  std::strcpy(buffer, "DotGain");
  return 7;
}

DWORD WINAPI CreateProfileKey(PCDDM_DEVICE_INFO, const LONG* values, DWORD count, LPSTR buffer,
                              DWORD size) {
  std::string key;
  // Joins the values with underscores: {600, 600, 3} gives "600_600_3".
  for (DWORD i = 0; i < count; ++i) key += (i ? "_" : "") + std::to_string(values[i]);
  if (key.size() >= size) return 0;
  std::strcpy(buffer, key.c_str());
  return static_cast<DWORD>(key.size());
}

BOOL WINAPI ProfileSearch(PCDDM_DEVICE_INFO, LPCSTR section, LPCSTR key, LPVOID buffer,
                          DWORD size) {
  // The key is recorded before the check, so a test can see the key that was built even when the
  // search fails.
  answers->last_profile_key = std::string(section) + ":" + key;
  if (std::strcmp(key, "600_600_3") != 0 || size < sizeof(LONG)) return FALSE;
  *static_cast<LONG*>(buffer) = 10;
  return TRUE;
}

class WinCoreCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    answers = &state;
    devmode[36] = 156;                          // dmSize
    devmode[0x3A] = 0x58, devmode[0x3B] = 0x02; // dmPrintQuality 600
    devmode[0x40] = 0x58, devmode[0x41] = 0x02; // dmYResolution 600
  }
  void TearDown() override { answers = nullptr; }

  WinCoreCalls Calls(const CoreFunctions& with) {
    return WinCoreCalls(with, &state.block, reinterpret_cast<HANDLE>(0x1234), devmode.data(),
                        devmode.size());
  }

  CoreAnswers state;
  std::vector<uint8_t> devmode = std::vector<uint8_t>(156, 0);
  // The order follows the fields of CoreFunctions.
  CoreFunctions functions = {&GetPrinterKeyValue, &LoadCoreString, &EnumerateKeys,
                             &GetPrinterModelIndex, &FindProfileSection, &CreateProfileKey,
                             &ProfileSearch};
};

TEST_F(WinCoreCallsTest, KeysAndStringsAreReadWithinTheirBuffers) {
  WinCoreCalls core = Calls(functions);
  std::vector<int32_t> numbers;
  // 64 bytes give room for 16 LONGs.
  ASSERT_TRUE(core.KeyNumbers("DitherList1", 64, &numbers));
  EXPECT_EQ(numbers, (std::vector<int32_t>{12, 8, 8}));
  EXPECT_FALSE(core.KeyNumbers("DitherList2", 64, &numbers));
  state.long_list_count = 1000;
  ASSERT_TRUE(core.KeyNumbers("Long", 64, &numbers));
  EXPECT_EQ(numbers.size(), 16u) << "a count beyond the buffer is cut to it";

  EXPECT_TRUE(core.KeyExists("HalftoneResources"));
  EXPECT_FALSE(core.KeyExists("Other"));
  std::string text;
  ASSERT_TRUE(core.CoreString(2269, &text));
  EXPECT_EQ(text, "HalftoneKeys");
  ASSERT_TRUE(core.CoreString(2270, &text));
  EXPECT_EQ(text, std::string(256, 'k')) << "an unterminated string ends with its buffer";
  // Id 1 has no text, so the load returns 0.
  EXPECT_FALSE(core.CoreString(1, &text));
}

TEST_F(WinCoreCallsTest, EnumeratedKeysEndAtAnEmptyNameTheCountOrTheBuffer) {
  WinCoreCalls core = Calls(functions);
  // The explicit length keeps the embedded zeros: "A=HT", "B=HT", an empty name, then "C". With a
  // count of 3 the list still stops at the empty name.
  const std::string names = std::string("A=HT\0B=HT\0\0C\0", 14);
  state.key_names.assign(names.begin(), names.end());
  state.key_count = 3;
  EXPECT_EQ(core.EnumerateKeys("HalftoneKeys"), (std::vector<std::string>{"A=HT", "B=HT"}));
  state.key_count = 1;
  EXPECT_EQ(core.EnumerateKeys("HalftoneKeys"), (std::vector<std::string>{"A=HT"}));
  // With no zero in 64 KiB, the first name runs to the buffer's end, and the list ends there
  // although the count says 5.
  state.key_names.assign(64 * 1024, 'x');  // fills the buffer without a zero
  state.key_count = 5;
  const auto keys = core.EnumerateKeys("HalftoneKeys");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].size(), 64u * 1024);
}

TEST_F(WinCoreCallsTest, TheDotGainComesFromTheProfileOfTheJobsSettings) {
  // The expected search key's 600s match the devmode's resolutions, and "DotGain" is what
  // FindProfileSection gives for 1104.
  EXPECT_EQ(Calls(functions).ProfileNumber(1122, 1104), 10);
  EXPECT_EQ(state.last_profile_key, "DotGain:600_600_3");
  // The key built from 1200 dpi is not the one ProfileSearch answers, so the result is 0.
  devmode[0x3A] = 0xB0, devmode[0x3B] = 0x04;  // 1200 dpi: no such entry
  EXPECT_EQ(Calls(functions).ProfileNumber(1122, 1104), 0);
  // ProfileNumber rejects this dmSize before it calls the core.
  devmode[36] = 0x40;                          // dmSize too short for the resolutions
  EXPECT_EQ(Calls(functions).ProfileNumber(1122, 1104), 0);

  // Without the core's functions every call fails quietly.
  WinCoreCalls none = Calls(CoreFunctions{});
  std::vector<int32_t> numbers;
  std::string text;
  EXPECT_FALSE(none.KeyNumbers("DitherList1", 64, &numbers));
  EXPECT_FALSE(none.KeyExists("HalftoneResources"));
  EXPECT_FALSE(none.CoreString(2269, &text));
  EXPECT_TRUE(none.EnumerateKeys("HalftoneKeys").empty());
  EXPECT_EQ(none.ProfileNumber(1122, 1104), 0);
}

}  // namespace
