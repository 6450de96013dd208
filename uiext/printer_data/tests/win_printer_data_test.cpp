// The printer data store through the spooler wrapper SPLHLP03 and the
// spooler host: what it writes is what the spooler keeps, byte for byte.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printer_data_store.h"
#include "spooler_client.h"
#include "win_spooler_access.h"

namespace {

using namespace std::string_literals;
using printer_data::PrinterDataStore;
using printer_data::WinSpoolerAccess;

// Each test gets its own queue, added under a name that includes the test's name and opened with
// OpenPrinterW. The fixture records the spooler host's open-handle count so TearDown can see any
// handle the store left open.
class WinPrinterData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(spooler.Load()) << "the spooler host's spoolss.dll did not load";
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    name = "tintora 7110DN " + test;
    const std::wstring wide(name.begin(), name.end());
    HANDLE added = spooler.AddPrinter(wide.c_str(), L"FILE:", L"winprint", L"RAW");
    ASSERT_NE(added, nullptr);
    // The handle from AddPrinter is closed at once; the fixture reads the queue through its own
    // handle.
    spooler.ClosePrinter(added);
    ASSERT_TRUE(spooler.OpenPrinterW(const_cast<wchar_t*>(wide.c_str()), &printer, nullptr));
    // Taken after the fixture's own open, so only handles opened by the store change the count.
    handles = spooler.SplHostOpenHandles();
  }
  void TearDown() override {
    EXPECT_EQ(spooler.SplHostOpenHandles(), handles) << "the store left a handle open";
    // Closed after the count check, which included it in the baseline.
    if (printer != nullptr) spooler.ClosePrinter(printer);
  }

  // The value as the spooler keeps it.
  std::string Raw(const wchar_t* value, DWORD* type) {
    // The first call, with no buffer, only asks for the size; the second call reads the bytes.
    DWORD needed = 0;
    spooler.GetPrinterDataW(printer, const_cast<wchar_t*>(value), type, nullptr, 0, &needed);
    std::string bytes(needed, '\0');
    if (spooler.GetPrinterDataW(printer, const_cast<wchar_t*>(value), type,
                                reinterpret_cast<BYTE*>(bytes.data()), needed,
                                &needed) != ERROR_SUCCESS) {
      // A value that cannot be read gives a text that matches no expected bytes.
      return "(missing)";
    }
    return bytes;
  }

  SpoolerClient spooler;
  WinSpoolerAccess access;
  std::string name;
  HANDLE printer = nullptr;
  DWORD handles = 0;
};

TEST_F(WinPrinterData, TextsAndNumberListsGoThroughTheSpooler) {
  PrinterDataStore by_handle(access, printer, name);
  PrinterDataStore by_name(access, nullptr, name);
  ASSERT_EQ(by_handle.WriteText("YlmPJL", "5;comment"), 0u);
  DWORD type = 0;
  // The text was written through the ANSI call but is kept as wide characters: 9 characters plus
  // the NUL, at 2 bytes each, is 20 bytes.
  EXPECT_EQ(Raw(L"YlmPJL", &type), std::string(reinterpret_cast<const char*>(L"5;comment"), 20));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

  char text[32];
  uint32_t needed = 0;
  ASSERT_EQ(by_handle.ReadText("YlmPJL", text, sizeof text, &needed), 0u);
  EXPECT_STREQ(text, "5");
  // Opened by name, the store reads the text without cutting it at its comment.
  ASSERT_EQ(by_name.ReadText("YlmPJL", text, sizeof text, &needed), 0u);
  EXPECT_STREQ(text, "5;comment");

  const int32_t overlays[] = {128, 130};
  ASSERT_EQ(by_handle.WriteNumberList("FormOverlay", overlays, 2), 0u);
  int32_t read[16] = {};
  EXPECT_EQ(by_handle.ReadNumberList("FormOverlay", read, sizeof read), 2u);
  EXPECT_EQ(read[1], 130);

  ASSERT_EQ(by_handle.WriteText("Cleared", nullptr), 0u);
  // A null text becomes an empty binary value here too.
  EXPECT_EQ(Raw(L"Cleared", &type), "");
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));

  PrinterDataStore unknown(access, nullptr, "no such printer");
  EXPECT_EQ(unknown.WriteText("YlmPJL", "1"), static_cast<uint32_t>(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(WinPrinterData, EntriesAreStoredAsBracketedBinaryValues) {
  PrinterDataStore store(access, printer, name);
  // A value another tool wrote without the NUL of its last entry.
  const std::string foreign = "3=C:\\forms\\a.prn";
  // Written straight through the spooler, with no NUL after the last entry.
  ASSERT_EQ(spooler.SetPrinterDataW(printer, const_cast<wchar_t*>(L"[FormOverlayPath]"),
                                    REG_BINARY, reinterpret_cast<BYTE*>(
                                        const_cast<char*>(foreign.data())),
                                    static_cast<DWORD>(foreign.size())),
            static_cast<DWORD>(ERROR_SUCCESS));
  char path[64];
  // The read returns the length of the path, which is the value minus its "3=" prefix.
  EXPECT_EQ(store.ReadEntry("FormOverlayPath", 3, path, sizeof path), foreign.size() - 2);
  EXPECT_STREQ(path, "C:\\forms\\a.prn");

  ASSERT_EQ(store.WriteEntry("FormOverlayPath", 7, "C:\\forms\\b.prn"), 0u);
  ASSERT_EQ(store.WriteEntry("FormOverlayPath", 3, "C:\\forms\\c.prn"), 0u);
  DWORD type = 0;
  // Entry 3 was rewritten, so it comes after 7, and each entry ends with a NUL.
  EXPECT_EQ(Raw(L"[FormOverlayPath]", &type), "7=C:\\forms\\b.prn\0" "3=C:\\forms\\c.prn\0"s);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));

  // Names are ANSI text of the code page (here 936), kept as they are.
  const std::string name_gbk = "\xCC\xD7\xD3\xA1\xB8\xF1\xCA\xBD -1-";  // 套印格式 -1-
  ASSERT_EQ(store.WriteEntry("FormOverlayName", 128, name_gbk.c_str()), 0u);
  char read[64];
  // The bytes round-trip unchanged, and the count returned is their length.
  EXPECT_EQ(store.ReadEntry("FormOverlayName", 128, read, sizeof read), name_gbk.size());
  EXPECT_EQ(read, name_gbk);
}

}  // namespace
