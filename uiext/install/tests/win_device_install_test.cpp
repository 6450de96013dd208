// DDMDevInstall of UIEXTN03.DLL on a queue of the spooler host, through
// SPLHLP03 and the core stand-in's key lookup: what the queue and its
// printer data hold afterwards, read back from the spooler.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ddm_core.h"
#include "spooler_client.h"

namespace {

// Each test gets a fresh queue on the spooler host that prints through winprint with RAW data and
// the direct attribute, so every expectation starts from that state.
class WinDeviceInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(spooler.Load()) << "the spooler host's spoolss.dll did not load";
    core = LoadLibraryA("DDMCORE03.DLL");
    extension = LoadLibraryA("UIEXTN03.DLL");
    ASSERT_NE(core, nullptr);
    ASSERT_NE(extension, nullptr);
    install = reinterpret_cast<PFN_DDMDevInstall>(
        reinterpret_cast<void (*)()>(GetProcAddress(extension, "DDMDevInstall")));
    ASSERT_NE(install, nullptr);
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The test name makes the queue name differ per test, so one test never works on a queue that
    // another left.
    name = "tintora 7110DN " + test;
    wide = std::wstring(name.begin(), name.end());
    // The handle returned by adding is closed at once; the tests work through a second handle
    // opened by name and closed in TearDown.
    HANDLE added = spooler.AddPrinter(wide.c_str(), L"FILE:", L"winprint", L"RAW", PRINTER_ATTRIBUTE_DIRECT);
    ASSERT_NE(added, nullptr);
    spooler.ClosePrinter(added);
    ASSERT_TRUE(spooler.OpenPrinterW(wide.data(), &printer, nullptr));
  }
  void TearDown() override {
    if (printer != nullptr) spooler.ClosePrinter(printer);
    if (extension != nullptr) FreeLibrary(extension);
    if (core != nullptr) FreeLibrary(core);
  }

  // Sends the block that DDMDevInstall expects: signature and size set, the given printer handle
  // (which may be null), the queue's name and the install test model as data file; a zero result
  // is expected either way.
  void Install(HANDLE handle) {
    CDDM_DEVICE_INFO block = {};
    block.Signature = CDDM_DEVICE_INFO_SIGNATURE;
    block.Size = sizeof block;
    block.hPrinter = handle;
    block.pPrinterName = name.data();
    block.pDriverName = const_cast<char*>("tintora 7110DN");
    block.pDataFile = const_cast<char*>(INSTALL_MODEL);
    block.pPortName = const_cast<char*>("FILE:");
    EXPECT_EQ(install(0, &block, 0), 0u);
  }

  PRINTER_INFO_2W Queue(std::wstring* processor, std::wstring* datatype) {
    DWORD needed = 0;
    // The first call only reports the needed size; if the second call fails, info stays zeroed and
    // the two strings are left as they were.
    spooler.GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::string buffer(needed, '\0');
    PRINTER_INFO_2W info = {};
    if (spooler.GetPrinterW(printer, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed)) {
      info = *reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
      *processor = info.pPrintProcessor;
      *datatype = info.pDatatype;
    }
    return info;
  }

  std::string Data(const wchar_t* value, DWORD* type) {
    DWORD needed = 0;
    // This uses the same two-call pattern. Any failure of the second call, a value that does not
    // exist included, gives the "(missing)" marker, which no Sz or Dword result can equal.
    spooler.GetPrinterDataW(printer, const_cast<wchar_t*>(value), type, nullptr, 0, &needed);
    std::string bytes(needed, '\0');
    if (spooler.GetPrinterDataW(printer, const_cast<wchar_t*>(value), type,
                                reinterpret_cast<BYTE*>(bytes.data()), needed, &needed) != ERROR_SUCCESS) {
      return "(missing)";
    }
    return bytes;
  }

  // A REG_SZ as the spooler keeps it: UTF-16 with its NUL (the ANSI
  // functions convert it).
  std::string Sz(const std::string& ascii) {
    std::string bytes;
    // Each ASCII byte gains a zero high byte: "AB" becomes A 0 B 0 0 0.
    for (char c : ascii + '\0') bytes += std::string{c, '\0'};
    return bytes;
  }

  // The four bytes of the DWORD in memory order, which is little-endian on Windows, as REG_DWORD
  // data is stored.
  std::string Dword(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

  SpoolerClient spooler;
  HMODULE core = nullptr;
  HMODULE extension = nullptr;
  PFN_DDMDevInstall install = nullptr;
  std::string name;
  std::wstring wide;
  HANDLE printer = nullptr;
};

TEST_F(WinDeviceInstall, FirstInstallSetsUpTheQueueAndSecondLeavesItsSettings) {
  // The host's count of open handles is taken before and after, so a handle that the install opens
  // and does not close makes the counts differ.
  const DWORD handles = spooler.SplHostOpenHandles();
  Install(printer);
  EXPECT_EQ(spooler.SplHostOpenHandles(), handles) << "the install left a handle open";

  std::wstring processor, datatype;
  PRINTER_INFO_2W info = Queue(&processor, &datatype);
  EXPECT_EQ(processor, L"JPPROC03");
  EXPECT_EQ(datatype, L"IMF");
  // Of the direct and queued bits, only queued may be set afterwards.
  EXPECT_EQ(info.Attributes & (PRINTER_ATTRIBUTE_DIRECT | PRINTER_ATTRIBUTE_QUEUED), PRINTER_ATTRIBUTE_QUEUED);

  DWORD type = 0;
  EXPECT_EQ(Data(L"OrgPrintProcessor", &type), Sz("JPPROC03"));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(Data(L"AppHacks", &type), Sz(INSTALL_MODEL));
  EXPECT_EQ(Data(L"EAIDCDisable", &type), Dword(3));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  // The marker is the DWORD 1, the one form that InstallMarkerSet in the queue rules accepts.
  EXPECT_EQ(Data(L"DDMDevInstall", &type), Dword(1));
  EXPECT_EQ(Data(L"YlmPJL", &type), Dword(2));
  EXPECT_EQ(Data(L"YJSWriteMode", &type), Dword(0));
  EXPECT_EQ(Data(L"YlmCancelAtRecordBreak", &type), "(missing)");

  // The one-time steps stay done: a queue put back by hand is left alone.
  info.pPrintProcessor = const_cast<wchar_t*>(L"winprint");
  info.pDatatype = const_cast<wchar_t*>(L"RAW");
  info.Attributes = PRINTER_ATTRIBUTE_DIRECT;
  ASSERT_TRUE(spooler.SetPrinterW(printer, 2, reinterpret_cast<BYTE*>(&info), 0));
  Install(printer);
  Queue(&processor, &datatype);
  EXPECT_EQ(processor, L"winprint");
  EXPECT_EQ(datatype, L"RAW");
}

TEST_F(WinDeviceInstall, WithoutPrinterHandleTheQueueIsUntouched) {
  // Without a handle HasPrinterHandle is false, so neither the queue nor its printer data are
  // written, and no marker appears.
  Install(nullptr);
  std::wstring processor, datatype;
  Queue(&processor, &datatype);
  EXPECT_EQ(processor, L"winprint");
  DWORD type = 0;
  EXPECT_EQ(Data(L"DDMDevInstall", &type), "(missing)");
}

TEST_F(WinDeviceInstall, ABlockWithoutItsSignatureIsRefusedQuietly) {
  CDDM_DEVICE_INFO block = {};
  block.hPrinter = printer;
  // A zeroed block and no block at all both return 0 yet leave no marker.
  EXPECT_EQ(install(0, &block, 0), 0u);
  EXPECT_EQ(install(0, nullptr, 0), 0u);
  DWORD type = 0;
  EXPECT_EQ(Data(L"DDMDevInstall", &type), "(missing)");
}

// VendorSetup reads "StartPrintingAfterLastPageSpooled" from the data file
// the spooler names for the queue's driver.
class WinVendorSetup : public WinDeviceInstall {
 protected:
  // Writes the data file into version folder 3 of the driver directory, under the driver's name,
  // with the setting in the section named after the driver; the folder is created if it is absent.
  void WriteDataFile(const char* value) {
    auto directory_of = reinterpret_cast<decltype(&::GetPrinterDriverDirectoryW)>(
        reinterpret_cast<void (*)()>(GetProcAddress(spooler.module(), "GetPrinterDriverDirectoryW")));
    ASSERT_NE(directory_of, nullptr);
    wchar_t directory[MAX_PATH] = {};
    DWORD needed = 0;
    ASSERT_TRUE(directory_of(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(directory), sizeof directory, &needed));
    const std::wstring folder = std::wstring(directory) + L"\\3";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = folder + L"\\tintora 7110DN.DAT";
    const std::string text = std::string("[tintora 7110DN]\r\nStartPrintingAfterLastPageSpooled=") + value + "\r\n";
    HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(out);
  }
  DWORD Attributes() {
    std::wstring processor, datatype;
    return Queue(&processor, &datatype).Attributes;
  }
};

TEST_F(WinVendorSetup, SetsTheQueuedBitWhenTheDataFileAsks) {
  auto vendor_setup = reinterpret_cast<DWORD(WINAPI*)(HWND, HINSTANCE, LPSTR, int)>(
      reinterpret_cast<void (*)()>(GetProcAddress(extension, "VendorSetup")));
  ASSERT_NE(vendor_setup, nullptr);
  const struct {
    const char* value;
    DWORD attributes;
  } cases[] = {
      {"0", PRINTER_ATTRIBUTE_DIRECT},
      {"junk", PRINTER_ATTRIBUTE_DIRECT},
      {"0x10", PRINTER_ATTRIBUTE_DIRECT | PRINTER_ATTRIBUTE_QUEUED},  // the direct bit stays
  };
  // The cases run in order on one queue: "0" and "junk" leave it direct, then "0x10" reads as 16
  // and adds the queued bit.
  for (const auto& c : cases) {
    WriteDataFile(c.value);
    std::string upper = name;
    CharUpperA(upper.data());  // the queue is found without regard to case
    // VendorSetup returns 1 whatever it finds.
    EXPECT_EQ(vendor_setup(nullptr, nullptr, upper.data(), SW_SHOW), 1u);
    EXPECT_EQ(Attributes(), c.attributes) << c.value;
  }
  // No name, or a queue that does not exist: nothing changes.
  char unknown[] = "no such queue";
  EXPECT_EQ(vendor_setup(nullptr, nullptr, nullptr, SW_SHOW), 1u);
  EXPECT_EQ(vendor_setup(nullptr, nullptr, unknown, SW_SHOW), 1u);
  // The bits are those the "0x10" case left, so neither call changed the queue.
  EXPECT_EQ(Attributes(), PRINTER_ATTRIBUTE_DIRECT | PRINTER_ATTRIBUTE_QUEUED);
}

}  // namespace
