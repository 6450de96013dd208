// Printer events (Windows NT 4.0 and later) and document events, by
// direct calls of UISHIM03 on printers of the test prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devmode_layout.h"
#include "input_checks.h"
#include "shim_test_support.h"

namespace {

namespace layout = devmode_layout;
using shimtest::AsDevmode;

constexpr uint32_t kBlockLength = 0x200;  // what the core stand-in appends
const char kUmpd[] = "SPLUserModePrinterDriver";

// Each test's name gives its own trace and printer names, so tests do not see each other's
// printers or traces.
std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// Runs the event probe under the Windows version `version` ("nt40", or
// empty for the rig's own) and gives its exit code.
DWORD ProbeEvent(const std::string& printer, int event, const std::string& version) {
  // The per-program AppDefaults key under HKCU sets the Windows version Wine reports to the probe
  // alone. The key is deleted after each run so later probes get the rig's own version.
  const char* key = "Software\\Wine\\AppDefaults\\shim_event_probe.exe";
  if (!version.empty()) {
    HKEY handle = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
    RegSetValueExA(handle, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                   static_cast<DWORD>(version.size() + 1));
    RegCloseKey(handle);
  }
  // Both paths are quoted because the test printer names contain spaces.
  std::string command = "\"" + shimtest::ExeDir() + "shim_event_probe.exe\" \"" + printer + "\" " +
                        std::to_string(event);
  const DWORD code = shimtest::RunProgram(command);
  RegDeleteKeyA(HKEY_CURRENT_USER, key);
  return code;
}

TEST(ShimPrinterEvents, LaterSystemsBuildTheContextAndLeaveTheSpoolDriverValueAlone) {
  shimtest::CoreTrace trace(TestName());
  shimtest::TestPrinter printer("shim later events");
  shimtest::Shim shim;
  std::wstring name = printer.wide_name();
  // The handle the next open would get; comparing it at the end shows that no handle opened in
  // between was left open.
  const HANDLE next = shimtest::NextPrinterHandle(printer);
  // Add-connection, initialize and cache-refresh succeed and load the core. Of these, only
  // initialize installs the device on its port.
  const struct {
    int event;
    BOOL result;
    size_t installs;
  } cases[] = {
      {PRINTER_EVENT_ADD_CONNECTION, TRUE, 0},
      {PRINTER_EVENT_INITIALIZE, TRUE, 1},
      {PRINTER_EVENT_CACHE_REFRESH, TRUE, 0},
      {PRINTER_EVENT_DELETE_CONNECTION, FALSE, 0},
      {PRINTER_EVENT_DELETE, FALSE, 0},
      {PRINTER_EVENT_CACHE_DELETE, FALSE, 0},
      {PRINTER_EVENT_ATTRIBUTES_CHANGED, FALSE, 0},
  };
  for (const auto& c : cases) {
    trace.Clear();
    EXPECT_EQ(shim.PrinterEvent(name.data(), c.event, 0, 0), c.result) << c.event;
    // A successful event loads the core driver once; a refused one does not load it at all.
    EXPECT_EQ(trace.Count("CDDMLoadDriver"), c.result ? 1u : 0u) << c.event;
    EXPECT_EQ(trace.Count("CDDMDevInstall 0 0 LPT1:"), c.installs) << c.event;
  }
  // On the rig's own version, none of these events writes the NT 4.0 spool driver value.
  EXPECT_EQ(printer.Data(kUmpd), "(missing)");
  EXPECT_FALSE(shim.PrinterEvent(const_cast<wchar_t*>(L"no such printer"), PRINTER_EVENT_INITIALIZE, 0, 0));
  EXPECT_EQ(shimtest::NextPrinterHandle(printer), next) << "every printer opened was closed";
}

// Wine's spooler opens no connection names ("\\\\server\\printer"), so the
// connection cases of the value are the portable rule's tests alone.
TEST(ShimPrinterEvents, OnNt4TheSpoolDriverValueFollowsTheGraphicsDriverFile) {
  const struct {
    const char* printer;
    const char* driver_file;
    const char* value;
  } cases[] = {
      {"shim nt4 journal", "JSPGDI_U.DLL", ""},
      {"shim nt4 spool driver", "SPLDRVX_U.DLL", "SPLDRV03.DLL"},
      {"shim nt4 other", "OTHERGDI.DLL", ""},
  };
  for (const auto& c : cases) {
    // Each case's printer is made with its own graphics driver file name, which decides the value.
    shimtest::TestPrinter printer(c.printer, c.driver_file);
    // The probe exits with the event's result, so TRUE means the event succeeded under the NT 4.0
    // version.
    EXPECT_EQ(ProbeEvent(c.printer, PRINTER_EVENT_INITIALIZE, "nt40"), DWORD(TRUE)) << c.printer;
    EXPECT_EQ(printer.Data(kUmpd), c.value) << c.printer;
    // The rig's own version leaves a different value alone.
    printer.SetData(kUmpd, REG_SZ, "X", 2);
    EXPECT_EQ(ProbeEvent(c.printer, PRINTER_EVENT_CACHE_REFRESH, ""), DWORD(TRUE)) << c.printer;
    EXPECT_EQ(printer.Data(kUmpd), "X") << c.printer;
    // NT 4.0 puts the value right again, for each of the three events.
    EXPECT_EQ(ProbeEvent(c.printer, PRINTER_EVENT_CACHE_REFRESH, "nt40"), DWORD(TRUE)) << c.printer;
    EXPECT_EQ(printer.Data(kUmpd), c.value) << c.printer;
  }
}

TEST(ShimPrinterEvents, OnNt4AMatchingValueIsNotRewritten) {
  shimtest::TestPrinter printer("shim nt4 kept", "SPLDRVX_U.DLL");
  // 13 bytes hold the 12 characters and the terminating zero, enough for the case-blind match to
  // keep it.
  printer.SetData(kUmpd, REG_SZ, "spldrv03.dll", 13);
  EXPECT_EQ(ProbeEvent(printer.name(), PRINTER_EVENT_ADD_CONNECTION, "nt40"), DWORD(TRUE));
  EXPECT_EQ(printer.Data(kUmpd), "spldrv03.dll") << "the same name in another case stays";
  const DWORD number = 7;
  // A REG_DWORD value is not a string, so it is rewritten whatever it holds.
  printer.SetData(kUmpd, REG_DWORD, &number, sizeof number);
  EXPECT_EQ(ProbeEvent(printer.name(), PRINTER_EVENT_ADD_CONNECTION, "nt40"), DWORD(TRUE));
  EXPECT_EQ(printer.Data(kUmpd), "SPLDRV03.DLL") << "a value that is not a string is replaced";
  // Delete is not among the events that succeed, so the probe exits with FALSE.
  EXPECT_EQ(ProbeEvent(printer.name(), PRINTER_EVENT_DELETE, "nt40"), DWORD(FALSE));
}

// ---- Document events ----

class ShimDocumentEvents : public ::testing::Test {
 protected:
  // Raises create-DC-pre (or reset-DC-pre) with `devmode`; the devmode
  // handed back, or null.
  DEVMODEW* Pre(int event, DEVMODEW* devmode, ULONG input_size = sizeof(DOCEVENT_CREATEDCPRE), int* result = nullptr) {
    // The driver name is fixed and the device is this test's printer. Only the devmode varies
    // between calls.
    DOCEVENT_CREATEDCPRE create = {const_cast<wchar_t*>(L"tintora"), name_.data(), devmode, FALSE};
    // Reset-DC-pre takes the address of the devmode pointer as its input, while create-DC-pre
    // takes the whole structure.
    void* input = event == DOCUMENTEVENT_CREATEDCPRE ? static_cast<void*>(&create) : static_cast<void*>(&devmode);
    // A size left at its default becomes a pointer's size for reset-DC-pre, so only an explicit
    // size tests a short input.
    if (event == DOCUMENTEVENT_RESETDCPRE && input_size == sizeof(DOCEVENT_CREATEDCPRE)) input_size = sizeof devmode;
    DEVMODEW* out = nullptr;
    const int r = shim_.DocumentEvent(printer_handle_.get(), nullptr, event, input_size, input, sizeof out, &out);
    if (result != nullptr) *result = r;
    // Success and a handed-back devmode must go together in every call.
    EXPECT_EQ(r == DOCUMENTEVENT_SUCCESS, out != nullptr);
    return out;
  }
  int Post(int event, void* devmode) {
    // Post events get the devmode pointer by address and produce no output.
    return shim_.DocumentEvent(printer_handle_.get(), nullptr, event, sizeof devmode, &devmode, 0, nullptr);
  }

  shimtest::CoreTrace trace_{TestName()};
  shimtest::TestPrinter printer_{"shim " + TestName()};
  std::wstring name_ = printer_.wide_name();
  shimtest::PrinterHandle printer_handle_{printer_.Open()};
  shimtest::Shim shim_;
};

TEST_F(ShimDocumentEvents, APreEventGivesTheDevmodeWithTheInformationBlock) {
  const DWORD debug = 0x1F;
  printer_.SetData("CD_Debug", REG_DWORD, &debug, sizeof debug);
  std::vector<uint8_t> caller = shimtest::DefaultDevmode(shim_, printer_handle_.get());
  AsDevmode(caller)->dmCopies = 3;
  AsDevmode(caller)->dmOrientation = DMORIENT_LANDSCAPE;
  // The handed-back devmode is the caller's size plus the appended block, and that size identifies
  // its heap block.
  const size_t wide_size = caller.size() + kBlockLength;
  const size_t blocks = shimtest::HeapBlocksOfSize(wide_size);
  for (int event : {DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_RESETDCPRE}) {
    DEVMODEW* dm = Pre(event, AsDevmode(caller));
    ASSERT_NE(dm, nullptr) << event;
    // Exactly one new heap block of that size appears for each pre event.
    EXPECT_EQ(shimtest::HeapBlocksOfSize(wide_size), blocks + 1);
    EXPECT_EQ(dm->dmDriverExtra, layout::kPrivMinSize + kBlockLength) << "grew by the block's length";
    EXPECT_EQ(dm->dmCopies, 3);
    EXPECT_STREQ(dm->dmDeviceName, L"tintora 7110DN");
    const auto* bytes = reinterpret_cast<const uint8_t*>(dm);
    uint32_t private_length = 0, trace_flags = 0;
    std::memcpy(&private_length, bytes + dm->dmSize + layout::kPrivLength, 4);
    EXPECT_EQ(private_length, layout::kPrivMinSize) << "the old dmDriverExtra";
    std::memcpy(&trace_flags, bytes + dm->dmSize + layout::kPrivMinSize + layout::kInfoTraceFlags, 4);
    EXPECT_EQ(trace_flags, debug);
    // The graphics driver takes it: the block is found and read.
    driver::DevmodeParts parts = {};
    // The driver:: functions read the devmode as the graphics driver would, and find the block
    // through the grown dmDriverExtra.
    ASSERT_TRUE(driver::LocateDevmodeParts(bytes, dm->dmSize + dm->dmDriverExtra, &parts));
    const driver::DeviceSettings settings = driver::ReadDeviceSettings(bytes, parts);
    EXPECT_EQ(settings.trace_flags & 0xFF, debug);
    EXPECT_GT(settings.width, settings.height) << "landscape";
    // event + 1 is the matching post event, which frees the devmode that was handed out.
    EXPECT_EQ(Post(event + 1, dm), DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(shimtest::HeapBlocksOfSize(wide_size), blocks) << "the post event freed it";
  }
}

TEST_F(ShimDocumentEvents, WithoutADevmodeThePrintersDefaultsAreUsed) {
  for (int event : {DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_RESETDCPRE}) {
    DEVMODEW* dm = Pre(event, nullptr);
    ASSERT_NE(dm, nullptr);
    // With no devmode from the caller, the single copy comes from the printer's defaults.
    EXPECT_EQ(dm->dmCopies, 1);
    EXPECT_EQ(dm->dmDriverExtra, layout::kPrivMinSize + kBlockLength);
    EXPECT_EQ(Post(event + 1, dm), DOCUMENTEVENT_SUCCESS);
  }
  // A public part alone (another driver's devmode) is merged over them.
  DEVMODEW public_only = {};
  // dmDriverExtra stays zero, so this devmode has no private part of its own.
  public_only.dmSize = sizeof public_only;
  public_only.dmFields = DM_COPIES;
  public_only.dmCopies = 8;
  DEVMODEW* dm = Pre(DOCUMENTEVENT_CREATEDCPRE, &public_only);
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(dm->dmCopies, 8);
  EXPECT_EQ(dm->dmDriverExtra, layout::kPrivMinSize + kBlockLength);
  EXPECT_EQ(Post(DOCUMENTEVENT_CREATEDCPOST, dm), DOCUMENTEVENT_SUCCESS);
}

TEST_F(ShimDocumentEvents, BadInputIsRefusedAndTheCallersDevmodeUsed) {
  std::vector<uint8_t> caller = shimtest::DefaultDevmode(shim_, printer_handle_.get());
  int result = -2;
  // Create-DC-pre's input is the whole structure.
  EXPECT_EQ(Pre(DOCUMENTEVENT_CREATEDCPRE, AsDevmode(caller), sizeof(DOCEVENT_CREATEDCPRE) - 1, &result), nullptr);
  EXPECT_EQ(result, FALSE);
  // One byte less than a pointer is refused the same way for reset-DC-pre.
  EXPECT_EQ(Pre(DOCUMENTEVENT_RESETDCPRE, AsDevmode(caller), sizeof(void*) - 1, &result), nullptr);
  // Sizes that cannot hold, and a devmode too large for the conversion
  // buffer with the largest block behind it: the core is not asked.
  trace_.Clear();
  // A 16000-byte private part leaves no room in the conversion buffer for the largest block, so
  // the event fails before the core is called.
  std::vector<uint8_t> large(sizeof(DEVMODEW) + 16000);
  std::memcpy(large.data(), caller.data(), caller.size());
  AsDevmode(large)->dmDriverExtra = 16000;
  EXPECT_EQ(Pre(DOCUMENTEVENT_CREATEDCPRE, AsDevmode(large), sizeof(DOCEVENT_CREATEDCPRE), &result), nullptr);
  EXPECT_EQ(result, FALSE);
  // A dmSize of 130 ends inside the wide form name, a size CheckDevmode refuses.
  AsDevmode(caller)->dmSize = 130;
  EXPECT_EQ(Pre(DOCUMENTEVENT_CREATEDCPRE, AsDevmode(caller), sizeof(DOCEVENT_CREATEDCPRE), &result), nullptr);
  // Neither refused devmode reached the core's information call.
  EXPECT_EQ(trace_.Count("CDDMGetDDMInfo"), 0u);
  // The core refusing the block fails the event too.
  AsDevmode(caller)->dmSize = sizeof(DEVMODEW);
  {
    // With DDMCORE03_FAIL naming CDDMGetDDMInfo, that call fails and the event fails with it.
    shimtest::ScopedEnv fail("DDMCORE03_FAIL", "CDDMGetDDMInfo");
    EXPECT_EQ(Pre(DOCUMENTEVENT_CREATEDCPRE, AsDevmode(caller), sizeof(DOCEVENT_CREATEDCPRE), &result), nullptr);
    EXPECT_EQ(result, FALSE);
  }
  // Other events are not supported.
  for (int event : {DOCUMENTEVENT_STARTDOC, DOCUMENTEVENT_ENDPAGE, DOCUMENTEVENT_DELETEDC, 0, 99}) {
    EXPECT_EQ(shim_.DocumentEvent(printer_handle_.get(), nullptr, event, 0, nullptr, 0, nullptr),
              DOCUMENTEVENT_UNSUPPORTED) << event;
  }
}

TEST_F(ShimDocumentEvents, PostEventsFreeOnlyWhatThePreEventsHandedOut) {
  DEVMODEW* dm = Pre(DOCUMENTEVENT_CREATEDCPRE, nullptr);
  ASSERT_NE(dm, nullptr);
  const size_t size = dm->dmSize + dm->dmDriverExtra;
  // A block of the caller's own, of the same size, is never freed.
  const size_t blocks = shimtest::HeapBlocksOfSize(size);
  // A block from the same heap and of the same size, so only the shim's own record of what it
  // handed out can tell the two apart.
  void* foreign = HeapAlloc(GetProcessHeap(), 0, size);
  // A block that was not handed out gives FALSE and stays allocated.
  EXPECT_EQ(Post(DOCUMENTEVENT_CREATEDCPOST, foreign), FALSE);
  EXPECT_EQ(Post(DOCUMENTEVENT_RESETDCPOST, foreign), FALSE);
  EXPECT_EQ(shimtest::HeapBlocksOfSize(size), blocks + 1);
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, foreign), size) << "still the caller's";
  HeapFree(GetProcessHeap(), 0, foreign);
  // NULL (a pre event that failed) is nothing to free.
  EXPECT_EQ(Post(DOCUMENTEVENT_CREATEDCPOST, nullptr), DOCUMENTEVENT_SUCCESS);
  EXPECT_EQ(shim_.DocumentEvent(printer_handle_.get(), nullptr, DOCUMENTEVENT_CREATEDCPOST, 0, nullptr, 0, nullptr),
            DOCUMENTEVENT_SUCCESS);
  // Ours is freed once; given back again it is no longer ours.
  EXPECT_EQ(Post(DOCUMENTEVENT_RESETDCPOST, dm), DOCUMENTEVENT_SUCCESS);
  // blocks - 1 because the earlier count included the devmode handed out.
  EXPECT_EQ(shimtest::HeapBlocksOfSize(size), blocks - 1);
  // Given back a second time, the devmode is refused, since the record no longer holds it.
  EXPECT_EQ(Post(DOCUMENTEVENT_CREATEDCPOST, dm), FALSE);
}

TEST_F(ShimDocumentEvents, NothingIsLeftBehind) {
  const HANDLE next = shimtest::NextPrinterHandle(printer_);
  // The size of a devmode built from defaults: public part, kPrivMinSize private bytes and the
  // appended block.
  const size_t size = sizeof(DEVMODEW) + layout::kPrivMinSize + kBlockLength;
  const size_t blocks = shimtest::HeapBlocksOfSize(size);
  for (int i = 0; i < 3; ++i) {
    DEVMODEW* dm = Pre(DOCUMENTEVENT_CREATEDCPRE, nullptr);
    EXPECT_EQ(Post(DOCUMENTEVENT_CREATEDCPOST, dm), DOCUMENTEVENT_SUCCESS);
  }
  // A devmode never given back is freed when the shim is unloaded.
  ASSERT_NE(Pre(DOCUMENTEVENT_RESETDCPRE, nullptr), nullptr);
  EXPECT_EQ(shimtest::HeapBlocksOfSize(size), blocks + 1);
  EXPECT_EQ(shimtest::NextPrinterHandle(printer_), next);
  // Unloading runs process detach, whose FreeAll frees the devmode that was never given back.
  FreeLibrary(shim_.module());
  EXPECT_EQ(shimtest::HeapBlocksOfSize(size), blocks);
  LoadLibraryA((shimtest::ExeDir() + "UISHIM03.DLL").c_str());  // for the fixture's own FreeLibrary
}

}  // namespace
