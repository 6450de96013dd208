// The package's printer interface DLL through a real printer of the Wine
// prefix, installed as the installer does it. Wine's winspool routes two
// application calls to the driver's configuration file: DocumentPropertiesW
// (to DrvDocumentPropertySheets without a sheet) and DeviceCapabilitiesW
// (to DrvDeviceCapabilities). Everything else an application or the
// graphics system would raise (sheets, document events) is called on the
// configuration file the installed driver names, loaded from the driver
// directory like the spooler loads it; the sheets run through the sheet host.
//
// The model file of this printer names the fake settings extension, so the
// sheets carry its two pages.
#include <windows.h>

#include <compstui.h>
#include <gtest/gtest.h>
#include <winddiui.h>
#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devmode_layout.h"
#include "dialog_robot.h"
#include "package_printer.h"
#include "sheet_host.h"
#include "ui_interface.h"  // the sheet headers MinGW does not declare

namespace {

namespace layout = devmode_layout;

const wchar_t kPrinter[] = L"tintora 7110DN interface test";
// The ANSI devmode of the core stand-in: the public part and its private part.
const LONG kAnsiSize = sizeof(DEVMODEA) + layout::kPrivMinSize;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The printer, installed once for the program and removed at its end.
class InstalledPrinter : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string folder = Narrow(installer::ProgramFolder());
    // The model description with the fake extension named, as a data file
    // of its own beside the real one.
    std::string model = ReadFile(folder + "T7110DN.DAT");
    const size_t keys = model.find("[Keys]\n");
    ASSERT_NE(keys, std::string::npos);
    model.insert(keys + 7, "UIExtension=text:FAKEXT03.DLL\n");
    std::ofstream(folder + "T7110FX.DAT", std::ios::binary | std::ios::trunc) << model;
    printer_.printer_name = kPrinter;
    printer_.driver_name = L"TARVIN MOREX tintora 7110DN interface test";
    printer_.data_file = L"T7110FX.DAT";
    printer_.dependent_files.push_back(L"FAKEXT03.DLL");
    std::string error;
    ASSERT_TRUE(installer::Install(printer_, &error)) << error;
  }
  void TearDown() override {
    std::string error;
    EXPECT_TRUE(installer::Remove(printer_, &error)) << error;
  }

 private:
  installer::PackagePrinter printer_;
};
const auto* const installed = ::testing::AddGlobalTestEnvironment(new InstalledPrinter);

// The configuration file of the installed driver, loaded for one test.
class InterfaceDll {
 public:
  InterfaceDll() {
    path_ = installer::ConfigFilePath(kPrinter);
    module_ = path_.empty() ? nullptr : LoadLibraryW(path_.c_str());
  }
  ~InterfaceDll() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  template <typename F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
  }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
  HMODULE module_ = nullptr;
};

class Queue {
 public:
  Queue() { OpenPrinterW(const_cast<wchar_t*>(kPrinter), &handle_, nullptr); }
  ~Queue() {
    if (handle_ != nullptr) ClosePrinter(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

std::vector<uint8_t> DefaultDevmode(HANDLE printer) {
  const LONG size = DocumentPropertiesW(nullptr, printer, const_cast<wchar_t*>(kPrinter), nullptr, nullptr, 0);
  std::vector<uint8_t> devmode(size > 0 ? static_cast<size_t>(size) : 0);
  if (devmode.empty() ||
      DocumentPropertiesW(nullptr, printer, const_cast<wchar_t*>(kPrinter),
                          reinterpret_cast<DEVMODEW*>(devmode.data()), nullptr, DM_OUT_BUFFER) != IDOK) {
    return {};
  }
  return devmode;
}

DEVMODEW* Dm(std::vector<uint8_t>& bytes) { return reinterpret_cast<DEVMODEW*>(bytes.data()); }

TEST(ThroughThePrinter, TheDriverIsInstalledWithTheShimAsItsConfigurationFile) {
  const std::wstring config = installer::ConfigFilePath(kPrinter);
  ASSERT_FALSE(config.empty());
  EXPECT_NE(config.find(L"UISHIM03.DLL"), std::wstring::npos);
  // The cores the shim loads lie beside it in the driver directory.
  const std::wstring folder = config.substr(0, config.find_last_of(L'\\') + 1);
  for (const wchar_t* file : {L"DDMCORE03.DLL", L"DDMUIX03.DLL", L"T7110FX.DAT", L"FAKEXT03.DLL"}) {
    EXPECT_NE(GetFileAttributesW((folder + file).c_str()), INVALID_FILE_ATTRIBUTES) << Narrow(file);
  }
}

TEST(ThroughThePrinter, DocumentPropertiesGivesTheSizeTheDefaultsAndMergesSettings) {
  Queue queue;
  ASSERT_NE(queue.get(), nullptr);
  wchar_t* name = const_cast<wchar_t*>(kPrinter);
  // The size: the core's ANSI devmode plus 64.
  EXPECT_EQ(DocumentPropertiesW(nullptr, queue.get(), name, nullptr, nullptr, 0), kAnsiSize + 64);
  std::vector<uint8_t> defaults = DefaultDevmode(queue.get());
  ASSERT_FALSE(defaults.empty());
  EXPECT_EQ(Dm(defaults)->dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(Dm(defaults)->dmDriverExtra, layout::kPrivMinSize);
  EXPECT_EQ(Dm(defaults)->dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_EQ(Dm(defaults)->dmPrintQuality, 600);
  EXPECT_EQ(std::wstring(Dm(defaults)->dmDeviceName), L"tintora 7110DN");

  std::vector<uint8_t> in = defaults, out(defaults.size());
  Dm(in)->dmOrientation = DMORIENT_LANDSCAPE;
  Dm(in)->dmCopies = 4;
  Dm(in)->dmColor = DMCOLOR_MONOCHROME;
  Dm(in)->dmPrintQuality = Dm(in)->dmYResolution = 1200;
  ASSERT_EQ(DocumentPropertiesW(nullptr, queue.get(), name, Dm(out), Dm(in), DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  EXPECT_EQ(Dm(out)->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(Dm(out)->dmCopies, 4);
  EXPECT_EQ(Dm(out)->dmColor, DMCOLOR_MONOCHROME);
  EXPECT_EQ(Dm(out)->dmPrintQuality, 1200);
}

TEST(ThroughThePrinter, DeviceCapabilitiesWidensPaperAndBinNames) {
  struct Case {
    WORD capability;
    size_t entry;  // characters per name
    int count;
    int index;
    const wchar_t* name;
  };
  const Case cases[] = {
      {DC_PAPERNAMES, 64, 8, 4, L"A4"},
      {DC_BINNAMES, 24, 6, 2, L"Multi-purpose tray"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capability);
    EXPECT_EQ(DeviceCapabilitiesW(kPrinter, L"LPT1:", c.capability, nullptr, nullptr), c.count);
    std::vector<wchar_t> names(c.entry * c.count + 8, L'#');
    ASSERT_EQ(DeviceCapabilitiesW(kPrinter, L"LPT1:", c.capability, names.data(), nullptr), c.count);
    EXPECT_EQ(std::wstring(&names[c.entry * c.index]), c.name);
    EXPECT_EQ(names[c.entry * c.count], L'#') << "nothing written past the last entry";
  }
  std::vector<WORD> papers(16);
  ASSERT_EQ(DeviceCapabilitiesW(kPrinter, L"LPT1:", DC_PAPERS, reinterpret_cast<wchar_t*>(papers.data()),
                                nullptr),
            8);
  EXPECT_EQ(papers[4], DMPAPER_A4);
}

// A create-DC-pre event as CreateDC raises it, for the x64 input layout.
TEST(ThroughThePrinter, CreateDcPreHandsOutTheDevmodeWithTheInformationBlock) {
  Queue queue;
  InterfaceDll dll;
  auto event = dll.Get<int(WINAPI*)(HANDLE, HDC, int, ULONG, PVOID, ULONG, PVOID)>("DrvDocumentEvent");
  ASSERT_NE(event, nullptr);
  std::vector<uint8_t> settings = DefaultDevmode(queue.get());
  ASSERT_FALSE(settings.empty());
  Dm(settings)->dmCopies = 2;
  wchar_t driver[] = L"WINSPOOL";
  for (DEVMODEW* given : {Dm(settings), static_cast<DEVMODEW*>(nullptr)}) {
    SCOPED_TRACE(given != nullptr ? "with a devmode" : "without one: the printer's");
    DOCEVENT_CREATEDCPRE pre = {driver, const_cast<wchar_t*>(kPrinter), given, FALSE};
    DEVMODEW* out = nullptr;
    ASSERT_EQ(event(queue.get(), nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof out, &out), TRUE);
    ASSERT_NE(out, nullptr);
    const auto* bytes = reinterpret_cast<const uint8_t*>(out);
    uint32_t private_length = 0, info_length = 0;
    std::memcpy(&private_length, bytes + out->dmSize + layout::kPrivLength, 4);
    std::memcpy(&info_length, bytes + out->dmSize + private_length + layout::kInfoLength, 4);
    EXPECT_EQ(private_length, layout::kPrivMinSize) << "the old dmDriverExtra";
    EXPECT_EQ(out->dmDriverExtra, layout::kPrivMinSize + info_length);
    EXPECT_GE(info_length, layout::kInfoReadSize);
    EXPECT_EQ(out->dmCopies, given != nullptr ? 2 : 1);
    PVOID post[] = {out};
    EXPECT_EQ(event(queue.get(), nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof post, post, 0, nullptr), TRUE);
  }
}

std::string ScreenshotPath(const char* name) { return std::string(SCREENSHOT_DIR "/") + name; }

void Screenshot(HWND sheet, const char* name) {
  const robot::Shot shot = robot::Screenshot(sheet, ScreenshotPath(name));
  if (shot != robot::Shot::kNoTools) {
    EXPECT_EQ(shot, robot::Shot::kSaved) << name << ": " << robot::ShotText(shot);
  }
}

bool Recorded(const sheethost::SheetHost& host, const std::string& call) {
  return std::find(host.calls().begin(), host.calls().end(), call) != host.calls().end();
}

TEST(ThroughThePrinter, TheDocumentSheetRunsThroughTheHostAndOkWidensTheResult) {
  Queue queue;
  InterfaceDll dll;
  auto sheets = dll.Get<PFNPROPSHEETUI>("DrvDocumentPropertySheets");
  ASSERT_NE(sheets, nullptr);
  std::vector<uint8_t> in = DefaultDevmode(queue.get());
  ASSERT_FALSE(in.empty());
  Dm(in)->dmOrientation = DMORIENT_LANDSCAPE;
  std::vector<uint8_t> out(in.size());
  DOCUMENTPROPERTYHEADER header = {};
  header.cbSize = sizeof header;
  header.hPrinter = queue.get();
  header.pszPrinterName = const_cast<wchar_t*>(kPrinter);
  header.pdmIn = Dm(in);
  header.pdmOut = Dm(out);
  header.cbOut = static_cast<DWORD>(out.size());
  header.fMode = DM_IN_BUFFER | DM_OUT_BUFFER | DM_IN_PROMPT | DM_UPDATE;

  sheethost::SheetHost host;
  sheethost::SheetOptions options;
  options.show = true;
  options.while_shown = [](HWND sheet) {
    robot::Pump(500);
    Screenshot(sheet, "printer-document-sheet.png");
    PropSheet_PressButton(sheet, PSBTN_OK);
    robot::Pump(200);
  };
  const sheethost::SheetOutcome outcome = host.Run(sheets, reinterpret_cast<LPARAM>(&header), options);
  EXPECT_EQ(outcome.init_result, 1);
  EXPECT_TRUE(outcome.shown);
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.title, kPrinter);
  EXPECT_EQ(host.page_count(), 2u);
  EXPECT_TRUE(Recorded(host, "CPSFUNC_ADD_PROPSHEETPAGEA page 2 -> accepted"));
  EXPECT_TRUE(Recorded(host, "reason SET_RESULT 1 -> 1"));
  EXPECT_EQ(host.calls().back(), "reason DESTROY -> 1");
  // OK with DM_UPDATE: the working devmode, the caller's landscape merged in.
  EXPECT_EQ(Dm(out)->dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(Dm(out)->dmOrientation, DMORIENT_LANDSCAPE);
}

TEST(ThroughThePrinter, TheDeviceSheetRunsThroughTheHostAndARefusedPageEndsIt) {
  Queue queue;
  InterfaceDll dll;
  auto sheets = dll.Get<PFNPROPSHEETUI>("DrvDevicePropertySheets");
  ASSERT_NE(sheets, nullptr);
  DEVICEPROPERTYHEADER header = {};
  header.cbSize = sizeof header;
  header.hPrinter = queue.get();
  header.pszPrinterName = const_cast<wchar_t*>(kPrinter);

  sheethost::SheetHost shown;
  sheethost::SheetOptions options;
  options.show = true;
  options.while_shown = [](HWND sheet) {
    robot::Pump(500);
    Screenshot(sheet, "printer-device-sheet.png");
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
    robot::Pump(200);
  };
  const sheethost::SheetOutcome outcome = shown.Run(sheets, reinterpret_cast<LPARAM>(&header), options);
  EXPECT_EQ(outcome.init_result, 1);
  EXPECT_TRUE(outcome.shown);
  EXPECT_FALSE(outcome.ok);
  EXPECT_FALSE(Recorded(shown, "CPSFUNC_SET_RESULT 1"));

  // The first refusal stops the adding: INIT fails, DESTROY still frees.
  sheethost::SheetHost refused;
  sheethost::SheetOptions refuse;
  refuse.refuse_page = 1;
  EXPECT_EQ(refused.Run(sheets, reinterpret_cast<LPARAM>(&header), refuse).init_result, -1);
  EXPECT_EQ(refused.page_count(), 0u);
  EXPECT_FALSE(Recorded(refused, "CPSFUNC_ADD_PROPSHEETPAGEA page 2 -> accepted"));
  EXPECT_EQ(refused.calls().back(), "reason DESTROY -> 1");
}

}  // namespace
