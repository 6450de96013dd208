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

// The queue name the installer registers and every test passes to OpenPrinterW,
// DocumentPropertiesW, DeviceCapabilitiesW and ConfigFilePath, so all tests share the one printer
// that InstalledPrinter sets up.
const wchar_t kPrinter[] = L"tintora 7110DN interface test";
// The ANSI devmode of the core stand-in: the public part and its private part.
const LONG kAnsiSize = sizeof(DEVMODEA) + layout::kPrivMinSize;

// Reads the whole file in binary mode, so line endings stay as stored; a file that cannot be
// opened yields an empty string, which the trace checks then report as missing lines.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Copies each wide character into a char, which keeps ASCII paths and names intact; characters
// above 255 keep only their low byte.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The printer, installed once for the program and removed at its end.
class InstalledPrinter : public ::testing::Environment {
 public:
  // Runs once before any test: it writes a modified copy of the model description, then installs
  // the queue and driver through the package installer.
  void SetUp() override {
    const std::string folder = Narrow(installer::ProgramFolder());
    // The model description with the fake extension named, as a data file
    // of its own beside the real one.
    std::string model = ReadFile(folder + "T7110DN.DAT");
    // The search needs a line feed right after the section header; a file without "[Keys]" on a
    // line of its own fails setup here, before anything is installed.
    const size_t keys = model.find("[Keys]\n");
    ASSERT_NE(keys, std::string::npos);
    // 7 is the length of "[Keys]\n", so the extension line becomes the first key of that section.
    model.insert(keys + 7, "UIExtension=text:FAKEXT03.DLL\n");
    // Truncating lets a later run overwrite the copy that an earlier run left behind.
    std::ofstream(folder + "T7110FX.DAT", std::ios::binary | std::ios::trunc) << model;
    printer_.printer_name = kPrinter;
    printer_.driver_name = L"TARVIN MOREX tintora 7110DN interface test";
    // The data file is the copy, so the installed driver reads the model with the extension named.
    printer_.data_file = L"T7110FX.DAT";
    // As a dependent file, the extension is copied into the driver directory, where the first test
    // looks for it.
    printer_.dependent_files.push_back(L"FAKEXT03.DLL");
    std::string error;
    ASSERT_TRUE(installer::Install(printer_, &error)) << error;
  }
  // Runs after the last test; EXPECT rather than ASSERT, so a failed removal is reported with the
  // installer's error text.
  void TearDown() override {
    std::string error;
    EXPECT_TRUE(installer::Remove(printer_, &error)) << error;
  }

 private:
  installer::PackagePrinter printer_;
};
// Registered during static initialisation, so gtest runs SetUp before the first test and TearDown
// after the last.
const auto* const installed = ::testing::AddGlobalTestEnvironment(new InstalledPrinter);

// The configuration file of the installed driver, loaded for one test.
class InterfaceDll {
 public:
  // Resolves the configuration file the installed driver names; when the installer reports none,
  // the module stays null and the tests' null checks on Get's result fail.
  InterfaceDll() {
    path_ = installer::ConfigFilePath(kPrinter);
    module_ = path_.empty() ? nullptr : LoadLibraryW(path_.c_str());
  }
  ~InterfaceDll() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // The caller chooses the export's signature through F; it must match the export, since the
  // returned pointer is called as F.
  template <typename F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
  }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
  HMODULE module_ = nullptr;
};

// Opens the printer with default access for one test and closes it when the test ends.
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

// Uses the two-call pattern: fMode 0 returns the size needed, then DM_OUT_BUFFER fills a buffer of
// that size.
std::vector<uint8_t> DefaultDevmode(HANDLE printer) {
  const LONG size = DocumentPropertiesW(nullptr, printer, const_cast<wchar_t*>(kPrinter), nullptr, nullptr, 0);
  std::vector<uint8_t> devmode(size > 0 ? static_cast<size_t>(size) : 0);
  if (devmode.empty() ||
      DocumentPropertiesW(nullptr, printer, const_cast<wchar_t*>(kPrinter),
                          reinterpret_cast<DEVMODEW*>(devmode.data()), nullptr, DM_OUT_BUFFER) != IDOK) {
    // Either failure gives an empty vector, which callers check before reading a DEVMODEW from it.
    return {};
  }
  return devmode;
}

// Views the bytes as a DEVMODEW; the vector keeps ownership and must hold at least
// sizeof(DEVMODEW) bytes.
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
  // dmSize is the wide public part, while dmDriverExtra stays the size of the ANSI core's private
  // part, which is carried over unchanged.
  EXPECT_EQ(Dm(defaults)->dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(Dm(defaults)->dmDriverExtra, layout::kPrivMinSize);
  EXPECT_EQ(Dm(defaults)->dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_EQ(Dm(defaults)->dmPrintQuality, 600);
  EXPECT_EQ(std::wstring(Dm(defaults)->dmDeviceName), L"tintora 7110DN");

  // The output buffer has the same size as the defaults, which is the size DocumentPropertiesW
  // reported.
  std::vector<uint8_t> in = defaults, out(defaults.size());
  Dm(in)->dmOrientation = DMORIENT_LANDSCAPE;
  Dm(in)->dmCopies = 4;
  Dm(in)->dmColor = DMCOLOR_MONOCHROME;
  // The chained assignment sets both fields to 1200, and the merged result is checked only through
  // dmPrintQuality.
  Dm(in)->dmPrintQuality = Dm(in)->dmYResolution = 1200;
  ASSERT_EQ(DocumentPropertiesW(nullptr, queue.get(), name, Dm(out), Dm(in), DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  EXPECT_EQ(Dm(out)->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(Dm(out)->dmCopies, 4);
  EXPECT_EQ(Dm(out)->dmColor, DMCOLOR_MONOCHROME);
  EXPECT_EQ(Dm(out)->dmPrintQuality, 1200);
}

TEST(ThroughThePrinter, DeviceCapabilitiesWidensPaperAndBinNames) {
  // One capability's expected answer: name width, how many names there are, and which index holds
  // a known name.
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
    // A null output buffer asks only for the count.
    EXPECT_EQ(DeviceCapabilitiesW(kPrinter, L"LPT1:", c.capability, nullptr, nullptr), c.count);
    // The buffer is prefilled with '#' and has 8 spare characters; for paper names, 64 × 8 + 8 =
    // 520 characters, with A4 starting at 64 × 4 = 256.
    std::vector<wchar_t> names(c.entry * c.count + 8, L'#');
    ASSERT_EQ(DeviceCapabilitiesW(kPrinter, L"LPT1:", c.capability, names.data(), nullptr), c.count);
    EXPECT_EQ(std::wstring(&names[c.entry * c.index]), c.name);
    // The first character after the last entry must still be the sentinel.
    EXPECT_EQ(names[c.entry * c.count], L'#') << "nothing written past the last entry";
  }
  // DC_PAPERS writes one WORD per paper; 16 slots leave room beyond the 8 expected.
  std::vector<WORD> papers(16);
  ASSERT_EQ(DeviceCapabilitiesW(kPrinter, L"LPT1:", DC_PAPERS, reinterpret_cast<wchar_t*>(papers.data()),
                                nullptr),
            8);
  // Index 4 holds both A4's name and DMPAPER_A4, so the name and id lists line up.
  EXPECT_EQ(papers[4], DMPAPER_A4);
}

// A create-DC-pre event as CreateDC raises it, for the x64 input layout.
TEST(ThroughThePrinter, CreateDcPreHandsOutTheDevmodeWithTheInformationBlock) {
  Queue queue;
  InterfaceDll dll;
  // The x64 signature of DrvDocumentEvent: printer, DC, escape, input size and pointer, output
  // size and pointer.
  auto event = dll.Get<int(WINAPI*)(HANDLE, HDC, int, ULONG, PVOID, ULONG, PVOID)>("DrvDocumentEvent");
  ASSERT_NE(event, nullptr);
  std::vector<uint8_t> settings = DefaultDevmode(queue.get());
  ASSERT_FALSE(settings.empty());
  Dm(settings)->dmCopies = 2;
  wchar_t driver[] = L"WINSPOOL";
  // Two passes: one with the caller's devmode (copies 2) and one with none, where the printer's
  // defaults apply.
  for (DEVMODEW* given : {Dm(settings), static_cast<DEVMODEW*>(nullptr)}) {
    SCOPED_TRACE(given != nullptr ? "with a devmode" : "without one: the printer's");
    // Fields in order: driver name, device name, the devmode, and FALSE for a DC rather than an
    // information context.
    DOCEVENT_CREATEDCPRE pre = {driver, const_cast<wchar_t*>(kPrinter), given, FALSE};
    DEVMODEW* out = nullptr;
    // The driver writes a pointer to its own devmode into out, so cbOut is the size of a pointer.
    ASSERT_EQ(event(queue.get(), nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof out, &out), TRUE);
    ASSERT_NE(out, nullptr);
    const auto* bytes = reinterpret_cast<const uint8_t*>(out);
    uint32_t private_length = 0, info_length = 0;
    // The private part begins at dmSize and stores its own length at kPrivLength.
    std::memcpy(&private_length, bytes + out->dmSize + layout::kPrivLength, 4);
    // The information block follows the private part; for dmSize 220 and private length P, its
    // length is read at 220 + P + kInfoLength.
    std::memcpy(&info_length, bytes + out->dmSize + private_length + layout::kInfoLength, 4);
    EXPECT_EQ(private_length, layout::kPrivMinSize) << "the old dmDriverExtra";
    // dmDriverExtra grows to cover the private part and the information block together.
    EXPECT_EQ(out->dmDriverExtra, layout::kPrivMinSize + info_length);
    EXPECT_GE(info_length, layout::kInfoReadSize);
    EXPECT_EQ(out->dmCopies, given != nullptr ? 2 : 1);
    PVOID post[] = {out};
    // The post event receives the devmode pointer the pre event handed out, as CreateDC passes it
    // after creating the DC.
    EXPECT_EQ(event(queue.get(), nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof post, post, 0, nullptr), TRUE);
  }
}

// SCREENSHOT_DIR comes from the build as a string literal joined to the name.
std::string ScreenshotPath(const char* name) { return std::string(SCREENSHOT_DIR "/") + name; }

void Screenshot(HWND sheet, const char* name) {
  const robot::Shot shot = robot::Screenshot(sheet, ScreenshotPath(name));
  // kNoTools is tolerated, so machines without screenshot tools still pass; any other outcome must
  // be a saved image.
  if (shot != robot::Shot::kNoTools) {
    EXPECT_EQ(shot, robot::Shot::kSaved) << name << ": " << robot::ShotText(shot);
  }
}

// Matches whole entries of the host's call log exactly, not substrings.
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
  // DM_IN_PROMPT makes the sheet appear; DM_UPDATE asks for the result in pdmOut.
  header.fMode = DM_IN_BUFFER | DM_OUT_BUFFER | DM_IN_PROMPT | DM_UPDATE;

  char trace[MAX_PATH];
  GetTempPathA(MAX_PATH, trace);
  std::strcat(trace, "document-sheet-uix.trace");
  // Removing any earlier trace keeps lines from a previous run out of the counts below.
  DeleteFileA(trace);
  // Set before the host runs, so the UI core writes its calls to this file while the sheet is
  // open.
  SetEnvironmentVariableA("DDMUIX03_TRACE", trace);
  sheethost::SheetHost host;
  sheethost::SheetOptions options;
  options.show = true;
  // Pumps messages for 500 ms so the pages paint before the screenshot, presses OK, then pumps
  // again so the sheet can close.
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
  // Cleared before the next test, so later sheets do not append to this trace.
  SetEnvironmentVariableA("DDMUIX03_TRACE", nullptr);
  // The UI core's sheet is destroyed with the host's sheet, and each page
  // ended its dialog.
  const std::string lines = ReadFile(trace);
  DeleteFileA(trace);
  // Counts every occurrence, with each search starting one character past the previous match.
  auto count = [&](const std::string& call) {
    size_t n = 0;
    for (size_t at = lines.find(call); at != std::string::npos; at = lines.find(call, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("CDDMCreatePropertySheet "), 1u) << lines;
  EXPECT_EQ(count("CDDMDestroyPropertySheet "), 1u) << lines;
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
    // Cancel instead of OK, so the outcome is not ok and no result is set.
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
    robot::Pump(200);
  };
  const sheethost::SheetOutcome outcome = shown.Run(sheets, reinterpret_cast<LPARAM>(&header), options);
  EXPECT_EQ(outcome.init_result, 1);
  EXPECT_TRUE(outcome.shown);
  EXPECT_FALSE(outcome.ok);
  EXPECT_FALSE(Recorded(shown, "CPSFUNC_SET_RESULT 1"));

  // A reason the common UI may add later (the icon) is not answered.
  PROPSHEETUI_INFO icon = {};
  // A GET_ICON reason built by hand, with lParamInit pointing to the same header as the earlier
  // run.
  icon.cbSize = sizeof icon;
  icon.Reason = PROPSHEETUI_REASON_GET_ICON;
  icon.lParamInit = reinterpret_cast<LPARAM>(&header);
  PROPSHEETUI_GETICON_INFO icon_info = {};
  EXPECT_EQ(sheets(&icon, reinterpret_cast<LPARAM>(&icon_info)), -1);

  // The first refusal stops the adding: INIT fails, DESTROY still frees.
  sheethost::SheetHost refused;
  sheethost::SheetOptions refuse;
  // The host refuses the first page that is added.
  refuse.refuse_page = 1;
  EXPECT_EQ(refused.Run(sheets, reinterpret_cast<LPARAM>(&header), refuse).init_result, -1);
  EXPECT_EQ(refused.page_count(), 0u);
  // Page 2 is never offered after page 1 is refused.
  EXPECT_FALSE(Recorded(refused, "CPSFUNC_ADD_PROPSHEETPAGEA page 2 -> accepted"));
  EXPECT_EQ(refused.calls().back(), "reason DESTROY -> 1");
}

// DrvConvertDevMode, the printer events and PrinterProperties are not
// routed by Wine; the spooler calls them on the configuration file.
TEST(ThroughThePrinter, ConvertDevModeGivesDefaultsConvertsAndReportsTheSize) {
  InterfaceDll dll;
  auto convert = dll.Get<BOOL(WINAPI*)(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD)>("DrvConvertDevMode");
  ASSERT_NE(convert, nullptr);
  wchar_t* name = const_cast<wchar_t*>(kPrinter);
  // 64 is the extra size of the public part of DEVMODEW over DEVMODEA, from its two 32-character
  // name fields.
  const LONG wide_size = kAnsiSize + 64;
  // A caller's devmode with no private part: it is copied over the defaults.
  std::vector<uint8_t> bare(sizeof(DEVMODEW));
  Dm(bare)->dmSize = sizeof(DEVMODEW);
  Dm(bare)->dmSpecVersion = DM_SPECVERSION;
  // Only DM_COPIES is flagged, so copies is the one field taken over the defaults.
  Dm(bare)->dmFields = DM_COPIES;
  Dm(bare)->dmCopies = 9;
  wchar_t unknown[] = L"no such printer";
  struct Case {
    const char* name;
    wchar_t* printer;
    DEVMODEW* in;
    // size is the output buffer size handed in, and size_after is the value the call leaves in it;
    // for a buffer one byte short the result is FALSE and size becomes wide_size.
    LONG size;  // of the output; -1: no size pointer
    DWORD mode;
    BOOL result;
    DWORD error;
    LONG size_after;
  };
  const Case cases[] = {
      {"defaults", name, nullptr, wide_size, CDM_DRIVER_DEFAULT, TRUE, 0, wide_size},
      {"defaults, one byte short", name, nullptr, wide_size - 1, CDM_DRIVER_DEFAULT, FALSE,
       ERROR_INSUFFICIENT_BUFFER, wide_size},
      {"a short devmode over the defaults", name, Dm(bare), wide_size, CDM_CONVERT, TRUE, 0, wide_size},
      {"convert, one byte short", name, Dm(bare), wide_size - 1, CDM_CONVERT, FALSE, ERROR_INSUFFICIENT_BUFFER,
       wide_size},
      {"the 3.51 conversion", name, Dm(bare), wide_size, CDM_CONVERT351, FALSE, ERROR_INVALID_PARAMETER,
       wide_size},
      {"no size", name, nullptr, -1, CDM_DRIVER_DEFAULT, FALSE, ERROR_INVALID_PARAMETER, 0},
      {"an unknown printer", unknown, nullptr, wide_size, CDM_DRIVER_DEFAULT, FALSE, ERROR_INVALID_PARAMETER,
       wide_size},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 16 spare bytes filled with 0xEE show whether anything is written past wide_size.
    std::vector<uint8_t> out(static_cast<size_t>(wide_size) + 16, 0xEE);
    LONG size = c.size;
    // Cleared so that the error read afterwards comes from this call.
    SetLastError(0);
    // A negative size in the table passes a null size pointer.
    EXPECT_EQ(convert(c.printer, c.in, Dm(out), c.size < 0 ? nullptr : &size, c.mode), c.result);
    if (!c.result) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    if (c.size >= 0) {
      EXPECT_EQ(size, c.size_after);
    }
    if (c.result) {
      EXPECT_EQ(Dm(out)->dmSize, sizeof(DEVMODEW));
      // The wide devmode carries the ANSI private part, so dmDriverExtra is kPrivMinSize.
      EXPECT_EQ(Dm(out)->dmDriverExtra, layout::kPrivMinSize);
      // 9 comes from the bare devmode; the printer's default is 1 copy.
      EXPECT_EQ(Dm(out)->dmCopies, c.in != nullptr ? 9 : 1);
      uint32_t private_length = 0;
      // The private part begins right after the public DEVMODEW, so its length field is at
      // sizeof(DEVMODEW) + kPrivLength.
      std::memcpy(&private_length, &out[sizeof(DEVMODEW) + layout::kPrivLength], 4);
      EXPECT_EQ(private_length, layout::kPrivMinSize) << "the defaults' private part";
      EXPECT_EQ(out[static_cast<size_t>(wide_size)], 0xEE) << "nothing past the devmode";
    }
  }
}

TEST(ThroughThePrinter, TheInitialiseEventRunsTheInstallStepAndPropertiesGrantPermission) {
  InterfaceDll dll;
  auto printer_event = dll.Get<BOOL(WINAPI*)(LPWSTR, INT, DWORD, LPARAM)>("DrvPrinterEvent");
  auto properties = dll.Get<LONG(WINAPI*)(HWND, HANDLE)>("PrinterProperties");
  ASSERT_NE(printer_event, nullptr);
  ASSERT_NE(properties, nullptr);
  char trace[MAX_PATH];
  GetTempPathA(MAX_PATH, trace);
  std::strcat(trace, "printer-event-uix.trace");
  DeleteFileA(trace);
  SetEnvironmentVariableA("DDMUIX03_TRACE", trace);
  wchar_t* name = const_cast<wchar_t*>(kPrinter);
  // Initialise and cache refresh succeed; delete and an unknown printer return FALSE.
  EXPECT_TRUE(printer_event(name, PRINTER_EVENT_INITIALIZE, 0, 0));
  EXPECT_TRUE(printer_event(name, PRINTER_EVENT_CACHE_REFRESH, 0, 0));
  EXPECT_FALSE(printer_event(name, PRINTER_EVENT_DELETE, 0, 0));
  EXPECT_FALSE(printer_event(const_cast<wchar_t*>(L"no such printer"), PRINTER_EVENT_INITIALIZE, 0, 0));
  SetEnvironmentVariableA("DDMUIX03_TRACE", nullptr);
  const std::string lines = ReadFile(trace);
  DeleteFileA(trace);
  // Once, for the initialise event, with the queue's port.
  EXPECT_NE(lines.find("CDDMDevInstall 0 0 LPT1:\n"), std::string::npos) << lines;
  // The first and last match are at the same offset, so together with the check above there is
  // exactly one install call.
  EXPECT_EQ(lines.find("CDDMDevInstall"), lines.rfind("CDDMDevInstall")) << lines;

  Queue queue;
  // Opened with full access, so PrinterProperties is handed a handle it can write printer data
  // through.
  PRINTER_DEFAULTSW all = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  ASSERT_TRUE(OpenPrinterW(name, &admin, &all));
  // A fresh queue has no "Permission" value (Wine lacks DeletePrinterDataW).
  DWORD type = 0, value = 0, needed = 0;
  // Before PrinterProperties runs, the value cannot be read.
  EXPECT_NE(GetPrinterDataW(admin, const_cast<wchar_t*>(L"Permission"), &type, reinterpret_cast<BYTE*>(&value),
                            sizeof value, &needed),
            DWORD(ERROR_SUCCESS));
  // After IDOK, Permission exists as REG_DWORD 1.
  EXPECT_EQ(properties(nullptr, admin), IDOK);
  EXPECT_EQ(GetPrinterDataW(admin, const_cast<wchar_t*>(L"Permission"), &type, reinterpret_cast<BYTE*>(&value),
                            sizeof value, &needed),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(type, DWORD(REG_DWORD));
  EXPECT_EQ(value, 1u);
  ClosePrinter(admin);
}

// Wine deletes a driver that queues still use; the installer keeps it.
TEST(ThroughThePrinter, RemovingAQueueKeepsTheDriverAnotherQueueUses) {
  // A second queue with the same driver name and files as the installed printer.
  installer::PackagePrinter second;
  second.printer_name = L"tintora 7110DN second queue";
  second.driver_name = L"TARVIN MOREX tintora 7110DN interface test";
  second.data_file = L"T7110FX.DAT";
  second.dependent_files.push_back(L"FAKEXT03.DLL");
  std::string error;
  ASSERT_TRUE(installer::Install(second, &error)) << error;
  ASSERT_TRUE(installer::Remove(second, &error)) << error;
  // The first queue still resolves its configuration file after the second queue is removed.
  EXPECT_FALSE(installer::ConfigFilePath(kPrinter).empty()) << "the first queue's driver is gone";
  Queue queue;
  // The driver still loads and answers with the same size as before.
  EXPECT_EQ(DocumentPropertiesW(nullptr, queue.get(), const_cast<wchar_t*>(kPrinter), nullptr, nullptr, 0),
            kAnsiSize + 64);
}

TEST(ThroughThePrinter, AnInstallWhoseFilesAreMissingIsRefusedBeforeTheSpoolerSeesIt) {
  // No data file is set, and the one dependent file does not exist.
  installer::PackagePrinter broken;
  broken.printer_name = L"tintora 7110DN without files";
  broken.driver_name = L"TARVIN MOREX tintora 7110DN without files";
  broken.dependent_files.push_back(L"NOSUCH03.DLL");
  std::string error;
  EXPECT_FALSE(installer::Install(broken, &error));
  // The installer's error names the missing file.
  EXPECT_NE(error.find("NOSUCH03.DLL is missing"), std::string::npos) << error;
  // No configuration file resolves for the queue, so no printer was created.
  EXPECT_TRUE(installer::ConfigFilePath(broken.printer_name).empty());
  // Removing what is not there is no failure (Wine's driver deletion fails
  // without a reason then).
  EXPECT_TRUE(installer::Remove(broken, &error)) << error;
}

}  // namespace
