// Document properties, devmode conversion, device capabilities and the
// localised model file, by direct calls of UISHIM03 on printers of the
// test prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devmode_layout.h"
#include "shim_test_support.h"

namespace {

namespace layout = devmode_layout;
using shimtest::AsDevmode;

// The core stand-in's ANSI devmode: DEVMODEA and the private part.
constexpr LONG kAnsiSize = 156 + layout::kPrivMinSize;
constexpr LONG kWideSize = kAnsiSize + 64;

class ShimExports : public ::testing::Test {
 protected:
  std::string Name() const {
    return std::string("shim ") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  shimtest::CoreTrace trace_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  shimtest::TestPrinter printer_{Name()};
  shimtest::Shim shim_;
};

TEST_F(ShimExports, TheSizeQueryIsTheCoresSizePlus64) {
  shimtest::PrinterHandle printer(printer_.Open());
  EXPECT_EQ(shim_.DocumentProperties(nullptr, printer.get(), nullptr, nullptr, nullptr, 0), kWideSize);
  // By name, the shim opens the printer itself.
  std::wstring name = printer_.wide_name();
  EXPECT_EQ(shim_.DocumentProperties(nullptr, nullptr, name.data(), nullptr, nullptr, 0), kWideSize);
  EXPECT_EQ(shim_.DocumentProperties(nullptr, nullptr, const_cast<wchar_t*>(L"no such printer"), nullptr,
                                     nullptr, 0), -1);
  EXPECT_EQ(trace_.Count("CDDMLoadDriver"), 2u) << "no core call without a driver context";
}

TEST_F(ShimExports, DevmodesGoToTheCoresAsAnsiAndComeBackWide) {
  shimtest::PrinterHandle printer(printer_.Open());
  std::vector<uint8_t> dm = shimtest::DefaultDevmode(shim_, printer.get());
  ASSERT_EQ(dm.size(), size_t(kWideSize));
  const DEVMODEW* wide = AsDevmode(dm);
  EXPECT_STREQ(wide->dmDeviceName, L"tintora 7110DN");
  EXPECT_EQ(wide->dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(wide->dmDriverExtra, layout::kPrivMinSize);
  EXPECT_EQ(wide->dmOrientation, DMORIENT_PORTRAIT);
  uint32_t version = 0;
  std::memcpy(&version, &dm[wide->dmSize + layout::kPrivVersion], 4);
  EXPECT_EQ(version, 0x300u) << "the private part came through unchanged";

  // Settings in a wide input reach the core and come back in the output.
  AsDevmode(dm)->dmCopies = 5;
  AsDevmode(dm)->dmOrientation = DMORIENT_LANDSCAPE;
  std::vector<uint8_t> out(kWideSize + 16, 0xEE);
  EXPECT_EQ(shim_.DocumentProperties(nullptr, printer.get(), nullptr, AsDevmode(out), AsDevmode(dm),
                                     DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(AsDevmode(out)->dmCopies, 5);
  EXPECT_EQ(AsDevmode(out)->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(std::memcmp(&out[kWideSize], std::vector<uint8_t>(16, 0xEE).data(), 16), 0)
      << "nothing written past the size the query gave";

  // An input whose sizes cannot hold is refused before the core sees it.
  AsDevmode(dm)->dmSize = 120;  // ends inside the form name
  trace_.Clear();
  EXPECT_EQ(shim_.DocumentProperties(nullptr, printer.get(), nullptr, AsDevmode(out), AsDevmode(dm),
                                     DM_IN_BUFFER | DM_OUT_BUFFER), -1);
  EXPECT_EQ(trace_.Count("CDDMExtDeviceMode"), 1u) << "only the size query";
}

TEST_F(ShimExports, ConvertDevModeGivesTheDriversDevmode) {
  std::wstring name = printer_.wide_name();
  shimtest::PrinterHandle printer(printer_.Open());
  std::vector<uint8_t> input = shimtest::DefaultDevmode(shim_, printer.get());
  AsDevmode(input)->dmCopies = 9;

  // CDM_CONVERT: the input over the driver's devmode.
  std::vector<uint8_t> out(kWideSize);
  LONG size = kWideSize;
  ASSERT_TRUE(shim_.ConvertDevMode(name.data(), AsDevmode(input), AsDevmode(out), &size, CDM_CONVERT));
  EXPECT_EQ(size, kWideSize);
  EXPECT_EQ(AsDevmode(out)->dmCopies, 9);
  EXPECT_EQ(std::memcmp(out.data(), input.data(), kWideSize), 0);

  // In place: the input is read before the output is written.
  size = kWideSize;
  AsDevmode(out)->dmCopies = 11;
  ASSERT_TRUE(shim_.ConvertDevMode(name.data(), AsDevmode(out), AsDevmode(out), &size, CDM_CONVERT));
  EXPECT_EQ(AsDevmode(out)->dmCopies, 11);

  // CDM_DRIVER_DEFAULT: the defaults, whatever the output held.
  size = kWideSize;
  ASSERT_TRUE(shim_.ConvertDevMode(name.data(), nullptr, AsDevmode(out), &size, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(AsDevmode(out)->dmCopies, 1);
  EXPECT_EQ(AsDevmode(out)->dmDriverExtra, layout::kPrivMinSize);

  // Too small a buffer: the size needed.
  for (DWORD mode : {CDM_CONVERT, CDM_DRIVER_DEFAULT}) {
    size = kWideSize - 1;
    SetLastError(0);
    EXPECT_FALSE(shim_.ConvertDevMode(name.data(), AsDevmode(input), AsDevmode(out), &size, mode));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, kWideSize);
    size = kWideSize;
    EXPECT_FALSE(shim_.ConvertDevMode(name.data(), AsDevmode(input), nullptr, &size, mode));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  }
}

TEST_F(ShimExports, ConvertDevModeErrors) {
  std::wstring name = printer_.wide_name();
  shimtest::PrinterHandle printer(printer_.Open());
  std::vector<uint8_t> input = shimtest::DefaultDevmode(shim_, printer.get());
  std::vector<uint8_t> out(kWideSize);
  const HANDLE next = shimtest::NextPrinterHandle(printer_);
  const struct {
    const wchar_t* printer;
    bool size;
    uint16_t input_size;
    DWORD mode;
    DWORD error;
  } cases[] = {
      {name.c_str(), false, sizeof(DEVMODEW), CDM_CONVERT, ERROR_INVALID_PARAMETER},
      {L"no such printer", true, sizeof(DEVMODEW), CDM_CONVERT, ERROR_INVALID_PARAMETER},
      {L"", true, sizeof(DEVMODEW), CDM_CONVERT, ERROR_INVALID_PARAMETER},
      {name.c_str(), true, 40, CDM_CONVERT, ERROR_INVALID_PARAMETER},   // dmSize below its own words
      {name.c_str(), true, 140, CDM_CONVERT, ERROR_INVALID_PARAMETER},  // inside the form name
      {name.c_str(), true, sizeof(DEVMODEW), CDM_CONVERT351, ERROR_INVALID_PARAMETER},
      {name.c_str(), true, sizeof(DEVMODEW), 0x10, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    AsDevmode(input)->dmSize = c.input_size;
    LONG size = kWideSize;
    SetLastError(0);
    EXPECT_FALSE(shim_.ConvertDevMode(const_cast<wchar_t*>(c.printer), AsDevmode(input), AsDevmode(out),
                                      c.size ? &size : nullptr, c.mode))
        << c.input_size << " " << c.mode;
    EXPECT_EQ(GetLastError(), c.error) << c.input_size << " " << c.mode;
  }
  AsDevmode(input)->dmSize = sizeof(DEVMODEW);
  LONG size = kWideSize;
  EXPECT_FALSE(shim_.ConvertDevMode(name.data(), nullptr, AsDevmode(out), &size, CDM_CONVERT))
      << "CDM_CONVERT needs an input";
  EXPECT_EQ(shimtest::NextPrinterHandle(printer_), next) << "every printer opened was closed";
}

TEST_F(ShimExports, ConvertDevModeNeverReadsPastAShortInput) {
  // An input with a smaller private part (another version of the driver)
  // ends right before a page that cannot be read.
  std::wstring name = printer_.wide_name();
  shimtest::PrinterHandle printer(printer_.Open());
  std::vector<uint8_t> full = shimtest::DefaultDevmode(shim_, printer.get());
  const size_t short_size = sizeof(DEVMODEW) + 16;
  shimtest::FenceBuffer fenced(short_size);
  std::memcpy(fenced.data(), full.data(), short_size);
  auto* input = reinterpret_cast<DEVMODEW*>(fenced.data());
  input->dmDriverExtra = 16;
  input->dmCopies = 3;
  std::memset(fenced.data() + sizeof(DEVMODEW), 0x5A, 16);

  std::vector<uint8_t> out(kWideSize);
  LONG size = kWideSize;
  ASSERT_TRUE(shim_.ConvertDevMode(name.data(), input, AsDevmode(out), &size, CDM_CONVERT));
  EXPECT_EQ(size, kWideSize);
  EXPECT_EQ(AsDevmode(out)->dmCopies, 3);
  EXPECT_EQ(AsDevmode(out)->dmDriverExtra, layout::kPrivMinSize) << "the driver's size, not the input's";
  EXPECT_EQ(out[sizeof(DEVMODEW) + 15], 0x5A);
  EXPECT_EQ(std::memcmp(&out[sizeof(DEVMODEW) + 16], &full[sizeof(DEVMODEW) + 16], layout::kPrivMinSize - 16), 0)
      << "the rest of the private part is the driver's default";
}

// Names in the application's buffer: `count` entries of `chars` UTF-16 units.
std::vector<std::wstring> Names(const std::vector<uint8_t>& buffer, DWORD count, size_t chars) {
  std::vector<std::wstring> names;
  for (DWORD i = 0; i < count; ++i) {
    const auto* at = reinterpret_cast<const wchar_t*>(buffer.data()) + i * chars;
    names.emplace_back(at, wcsnlen(at, chars));
  }
  return names;
}

TEST_F(ShimExports, CapabilityNamesAreWidenedInTheCallersBuffer) {
  shimtest::PrinterHandle printer(printer_.Open());
  const struct {
    WORD capability;
    size_t chars;
    DWORD count;
    const wchar_t* first;
    const wchar_t* last;
  } cases[] = {
      {DC_PAPERNAMES, 64, 8, L"Letter", L"Envelope #10"},
      {DC_BINNAMES, 24, 6, L"Auto select", L"Tray 4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shim_.DeviceCapabilities(printer.get(), nullptr, c.capability, nullptr, nullptr), c.count);
    // The buffer holds exactly the wide answer and ends at a page that
    // cannot be touched.
    shimtest::FenceBuffer fenced(c.count * c.chars * 2);
    std::memset(fenced.data(), 0xEE, fenced.size());
    ASSERT_EQ(shim_.DeviceCapabilities(printer.get(), nullptr, c.capability, fenced.data(), nullptr), c.count);
    const std::vector<uint8_t> buffer(fenced.data(), fenced.data() + fenced.size());
    const std::vector<std::wstring> names = Names(buffer, c.count, c.chars);
    EXPECT_EQ(names.front(), c.first);
    EXPECT_EQ(names.back(), c.last);
  }
  // Other capabilities pass through as the core gives them.
  std::vector<WORD> papers(8);
  EXPECT_EQ(shim_.DeviceCapabilities(printer.get(), nullptr, DC_PAPERS, papers.data(), nullptr), 8u);
  EXPECT_EQ(papers.front(), DMPAPER_LETTER);
  // A devmode whose sizes cannot hold is refused; with a good one the
  // answer is the same.
  std::vector<uint8_t> dm = shimtest::DefaultDevmode(shim_, printer.get());
  EXPECT_EQ(shim_.DeviceCapabilities(printer.get(), nullptr, DC_PAPERS, nullptr, AsDevmode(dm)), 8u);
  AsDevmode(dm)->dmSize = 10;
  EXPECT_EQ(shim_.DeviceCapabilities(printer.get(), nullptr, DC_PAPERS, nullptr, AsDevmode(dm)), GDI_ERROR);
}

// The model file with its first paper renamed, as a language variant.
std::string Variant(const std::string& paper_name) {
  std::string text = shimtest::ReadText(shimtest::ExeDir() + "T7110DN.DAT");
  const size_t at = text.find("1=Letter,");
  text.replace(at, 9, "1=" + paper_name + ",");
  return text;
}

TEST_F(ShimExports, TheModelFileFollowsTheUsersLanguage) {
  // The test rig's user language is Chinese (PRC), 0x0804: X.204, else
  // X.104, else X.DAT. The variant's first paper names it (in code page
  // 936: "信纸 204").
  ASSERT_EQ(GetUserDefaultLangID(), 0x0804);
  const std::string data_file = printer_.InstalledDataFile();
  const std::string stem = data_file.substr(0, data_file.rfind('.'));
  shimtest::WriteText(stem + ".204", Variant("\xD0\xC5\xD6\xBD 204"));
  shimtest::WriteText(stem + ".104", Variant("\xD0\xC5\xD6\xBD 104"));
  shimtest::PrinterHandle printer(printer_.Open());
  auto first_paper = [&] {
    std::vector<uint8_t> buffer(8 * 64 * 2);
    EXPECT_EQ(shim_.DeviceCapabilities(printer.get(), nullptr, DC_PAPERNAMES, buffer.data(), nullptr), 8u);
    return Names(buffer, 8, 64).front();
  };
  EXPECT_EQ(first_paper(), L"\x4FE1\x7EB8 204");
  DeleteFileA((stem + ".204").c_str());
  EXPECT_EQ(first_paper(), L"\x4FE1\x7EB8 104");
  DeleteFileA((stem + ".104").c_str());
  EXPECT_EQ(first_paper(), L"Letter");
  // Document properties without a prompt keep the model file itself.
  shimtest::WriteText(stem + ".204", Variant("variant"));
  trace_.Clear();
  std::vector<uint8_t> dm = shimtest::DefaultDevmode(shim_, printer.get());
  EXPECT_EQ(trace_.Text().find(".204"), std::string::npos);
  DeleteFileA((stem + ".204").c_str());
}

TEST_F(ShimExports, AdvancedPropertiesWorkInPlace) {
  shimtest::PrinterHandle printer(printer_.Open());
  std::vector<uint8_t> in = shimtest::DefaultDevmode(shim_, printer.get());
  AsDevmode(in)->dmCopies = 4;
  std::vector<uint8_t> out(kWideSize);
  EXPECT_EQ(shim_.AdvancedDocumentProperties(nullptr, printer.get(), nullptr, AsDevmode(out), AsDevmode(in)), IDOK);
  EXPECT_EQ(AsDevmode(out)->dmCopies, 4);
  // Without an output the input gets the result.
  AsDevmode(in)->dmCopies = 6;
  EXPECT_EQ(shim_.AdvancedDocumentProperties(nullptr, printer.get(), nullptr, nullptr, AsDevmode(in)), IDOK);
  EXPECT_EQ(AsDevmode(in)->dmCopies, 6);
  EXPECT_EQ(AsDevmode(in)->dmDriverExtra, layout::kPrivMinSize);
  // A shorter input cannot take the core's whole devmode back: refused.
  std::vector<uint8_t> small(sizeof(DEVMODEW));
  std::memcpy(small.data(), in.data(), small.size());
  AsDevmode(small)->dmDriverExtra = 0;
  EXPECT_EQ(shim_.AdvancedDocumentProperties(nullptr, printer.get(), nullptr, nullptr, AsDevmode(small)), 0);
  EXPECT_EQ(shim_.AdvancedDocumentProperties(nullptr, printer.get(), nullptr, AsDevmode(out), nullptr), 0)
      << "no input, nothing to do";
  EXPECT_EQ(trace_.Count("CDDMAdvancedSetupDialog"), 3u);
}

TEST_F(ShimExports, PrinterPropertiesGrantThePermissionAndOpenTheDeviceSettings) {
  shimtest::PrinterHandle printer(printer_.Open(PRINTER_ALL_ACCESS));
  EXPECT_EQ(printer_.Data("Permission"), "(missing)");
  EXPECT_EQ(shim_.PrinterPropertiesFn(nullptr, printer.get()), IDOK);
  HANDLE handle = printer.get();
  DWORD type = 0, value = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataA(handle, const_cast<char*>("Permission"), &type, reinterpret_cast<BYTE*>(&value),
                            sizeof value, &needed), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_DWORD));
  EXPECT_EQ(value, 1u);
  EXPECT_NE(trace_.Text().find("CDDMExtDeviceMode 0000000000000000 0000000000000000 0000000000000000 0000000000000000 32768"),
            std::string::npos) << trace_.Text();
  EXPECT_EQ(shim_.PrinterPropertiesFn(nullptr, nullptr), -1) << "no printer to read";
  EXPECT_TRUE(shim_.QueryPrint(nullptr));
}

TEST(ShimModule, TheCoresGoWithTheShim) {
  ASSERT_EQ(GetModuleHandleA("DDMCORE03.DLL"), nullptr);
  {
    shimtest::Shim shim;
    ASSERT_NE(shim.module(), nullptr);
    EXPECT_NE(GetModuleHandleA("DDMCORE03.DLL"), nullptr);
    EXPECT_NE(GetModuleHandleA("DDMUIX03.DLL"), nullptr);
  }
  EXPECT_EQ(GetModuleHandleA("DDMCORE03.DLL"), nullptr);
  EXPECT_EQ(GetModuleHandleA("DDMUIX03.DLL"), nullptr);
}

TEST(ShimModule, WithoutItsCoresTheShimDoesNotLoad) {
  // A copy of the shim in a folder of its own: the cores are neither
  // beside it nor on the safe search path... except the application's
  // folder, which holds them; the copy's folder holds a UI core without
  // CDDMExtDeviceMode, which is found first and refused.
  const std::string folder = shimtest::ExeDir() + "ddmuix03-no-extdevicemode\\";
  ASSERT_TRUE(CopyFileA((shimtest::ExeDir() + "UISHIM03.DLL").c_str(), (folder + "UISHIM03.DLL").c_str(), FALSE));
  HMODULE shim = LoadLibraryA((folder + "UISHIM03.DLL").c_str());
  EXPECT_EQ(shim, nullptr);
  if (shim != nullptr) FreeLibrary(shim);
  EXPECT_EQ(GetModuleHandleA("DDMUIX03.DLL"), nullptr) << "nothing stays loaded";
  DeleteFileA((folder + "UISHIM03.DLL").c_str());
}

// The probe program and the shim copied into a folder of their own, run
// with `current` as the current directory; the probe's exit code (3 when
// the shim would not load).
DWORD RunAlone(const std::string& folder, const std::string& current) {
  const std::string exe = shimtest::ExeDir();
  CreateDirectoryA(folder.c_str(), nullptr);
  CopyFileA((exe + "shim_event_probe.exe").c_str(), (folder + "shim_event_probe.exe").c_str(), FALSE);
  CopyFileA((exe + "UISHIM03.DLL").c_str(), (folder + "UISHIM03.DLL").c_str(), FALSE);
  return shimtest::RunProgram("\"" + folder + "shim_event_probe.exe\" \"no such printer\" 3", current.c_str());
}

TEST(ShimModule, TheCoresAreNeverTakenFromTheCurrentDirectory) {
  // The current directory holds the cores; neither the shim's folder nor
  // the program's does: the shim refuses to load.
  const std::string folder = shimtest::ExeDir() + "shim-alone\\";
  EXPECT_EQ(RunAlone(folder, shimtest::ExeDir()), 3u);
  // Beside the shim they are found, wherever the current directory is.
  for (const char* core : {"DDMCORE03.DLL", "DDMUIX03.DLL"}) {
    CopyFileA((shimtest::ExeDir() + core).c_str(), (folder + core).c_str(), FALSE);
  }
  EXPECT_EQ(RunAlone(folder, "C:\\"), DWORD(FALSE)) << "loaded; the unknown printer fails the event";
  for (const char* f : {"DDMCORE03.DLL", "DDMUIX03.DLL", "UISHIM03.DLL", "shim_event_probe.exe"}) {
    DeleteFileA((folder + f).c_str());
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

namespace {

TEST(ShimThroughWine, AddingAPrinterStoresTheShimsDevmode) {
  // A printer whose configuration file is the shim: Wine's spooler loads
  // it and asks it for the default devmode the printer keeps.
  shimtest::CoreTrace trace("AddingAPrinterStoresTheShimsDevmode");
  shimtest::TestPrinter printer("shim through wine", "JSPGDI_U.DLL", "", true);
  HANDLE handle = printer.Open();
  DWORD needed = 0;
  GetPrinterW(handle, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed + 1);
  ASSERT_TRUE(GetPrinterW(handle, 2, info.data(), needed, &needed));
  ClosePrinter(handle);
  const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode;
  ASSERT_NE(dm, nullptr) << trace.Text();
  EXPECT_EQ(dm->dmDriverExtra, layout::kPrivMinSize) << trace.Text();
  uint32_t version = 0;
  std::memcpy(&version, reinterpret_cast<const uint8_t*>(dm) + dm->dmSize + layout::kPrivVersion, 4);
  EXPECT_EQ(version, 0x300u) << "the core's private part";
  EXPECT_STREQ(dm->dmDeviceName, L"shim through wine") << "the spooler names it after the printer";
}

}  // namespace
