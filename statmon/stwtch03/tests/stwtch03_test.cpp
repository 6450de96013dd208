// STWTCH03.EXE end to end: the program started with a command line in a
// folder of its own (its status data file and the model's resource library
// beside it, with short waits), watching the printer stand-in on a loopback
// address, driven through the dialog robot.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dialog_robot.h"
#include "test_screenshot.h"
#include "printer_standin.h"
#include "private_network.h"

namespace {

constexpr char kPrinterAddress[] = "127.0.0.2";
constexpr char kPrinterName[] = "tintora 7110DN";
constexpr DWORD kWait = 30000;
// The first window of a fresh rig comes only once its display is up.
constexpr DWORD kFirstWindowWait = 90000;
constexpr int kStatusText = 1000, kJobName = 1024;
constexpr int kReduce = 40016, kExpand = 40017, kPrintPrinterStatus = 40033;

std::string BuiltFile(const std::string& name) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  const std::string path = exe;
  return path.substr(0, path.rfind('\\') + 1) + name;
}

using robot::TakeScreenshot;

// The program in a folder of its own: with `library` the resource library
// and the status data file beside it, the data file's [Misc] waits made
// short so that silence shows within seconds.
class ProgramFolder {
 public:
  explicit ProgramFolder(bool library) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "stwtch03-test\\";
    Clear();
    CreateDirectoryA(folder_.c_str(), nullptr);
    CopyFileA(BuiltFile("STWTCH03.EXE").c_str(), exe().c_str(), FALSE);
    if (!library) return;
    CopyFileA(BuiltFile("T7110RES.DLL").c_str(), (folder_ + "T7110RES.DLL").c_str(), FALSE);
    const std::string ini = folder_ + "STWTCH03.ini";
    CopyFileA(BuiltFile("STWTCH03.INI").c_str(), ini.c_str(), FALSE);
    WritePrivateProfileStringA("Misc", "TimeValue", "1", ini.c_str());
    WritePrivateProfileStringA("Misc", "UstatusTimeOut", "4", ini.c_str());
  }
  ~ProgramFolder() { Clear(); }
  std::string exe() const { return folder_ + "STWTCH03.EXE"; }

 private:
  void Clear() {
    for (const char* name : {"STWTCH03.EXE", "T7110RES.DLL", "STWTCH03.ini"}) {
      DeleteFileA((folder_ + name).c_str());
    }
    RemoveDirectoryA(folder_.c_str());
  }
  std::string folder_;
};

bool SharedValueExists(const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\TARVIN MOREX\\STWTCH03", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS) {
    return false;
  }
  const bool found = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
                     ERROR_SUCCESS;
  RegCloseKey(key);
  return found;
}

std::wstring ItemText(HWND dialog, int id) { return robot::TextOf(GetDlgItem(dialog, id)); }

// The PJL commands of the frames the printer received, in order.
std::vector<std::string> Commands(standin::PrinterStandin& printer) {
  std::vector<std::string> commands;
  for (const auto& frame : printer.Frames()) {
    const size_t at = frame.bytes.find("@PJL");
    if (at == std::string::npos) continue;
    const size_t end = frame.bytes.find_first_of("\r\n\x1B", at);
    commands.push_back(frame.bytes.substr(at, end - at));
  }
  return commands;
}

void Close(HWND window) {
  PostMessageA(window, RegisterWindowMessageA("RMVDRVClose03"), 0, 0);
}

TEST(Stwtch03CommandLine, BadFormsEndAtOnceWithoutAWindow) {
  ProgramFolder folder(true);
  const std::string name64(64, 'N');
  const std::string cases[] = {
      "/p", "/p P1", "/t 127.0.0.2", "/p P1 /t 127.0.0.2 /m 3", "/p P1 /t 127.0.0.2 /m",
      "/p " + name64 + " /t 127.0.0.2 /m 2",
      "/p P1 /t NOPORT: /m 1",  // a port that leads to no printer
  };
  for (const std::string& arguments : cases) {
    robot::Program program(folder.exe(), arguments);
    ASSERT_TRUE(program.started()) << arguments;
    ASSERT_TRUE(program.WaitForExit(kWait)) << arguments;
    EXPECT_EQ(program.ExitCode(), 0u) << arguments;
  }
}

TEST(Stwtch03Start, WithoutItsResourceLibraryItSaysSoAndEnds) {
  ProgramFolder folder(false);
  robot::Program program(folder.exe(), "");
  ASSERT_TRUE(program.started());
  std::wstring text, caption;
  HWND box = robot::WaitForMessageBox(program.id(), kWait, &text, &caption);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(text, L"ERROR: Unable to load resource DLL .");
  EXPECT_EQ(caption, L"STWTCH03.EXE");
  robot::Dismiss(box, IDOK);
  ASSERT_TRUE(program.WaitForExit(kWait));
  EXPECT_EQ(program.ExitCode(), 1u);
}

class Stwtch03OnThePrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(printer_.Start());
  }
  void TearDown() override { printer_.Stop(); }

  // Waits for the status text to read `text`.
  bool WaitForStatus(HWND window, const std::wstring& text) {
    return robot::WaitUntil([&] { return ItemText(window, kStatusText) == text; }, kWait);
  }

  standin::PrinterStandin printer_{kPrinterAddress};
  ProgramFolder folder_{true};
};

// Off for now: in the network namespace on the lead's machine its window
// or screenshot failed in the last runs; see the issue.
TEST_F(Stwtch03OnThePrinter, DISABLED_AddressModeSubscribesShowsPushesAndUnsubscribesAtExit) {
  const std::string arguments =
      std::string("/p \"") + kPrinterName + "\" /t " + kPrinterAddress + " /m 2";
  robot::Program program(folder_.exe(), arguments);
  ASSERT_TRUE(program.started());
  HWND window = robot::WaitForClass(program.id(), L"MRXStatusClass_03", kFirstWindowWait);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(robot::TextOf(window), L"tintora 7110DN (127.0.0.2)");
  EXPECT_TRUE(SharedValueExists(std::string(kPrinterName) + " " + kPrinterAddress));
  EXPECT_TRUE(SharedValueExists(std::string(kPrinterName) + " TonerRemain"));

  ASSERT_TRUE(WaitForStatus(window, L"就绪"));
  // The start-up frames in order: status off, the status, the options, the
  // warnings, the supplies, the job, then the subscription.
  ASSERT_TRUE(robot::WaitUntil([&] {
    for (const auto& c : Commands(printer_)) {
      if (c.rfind("@PJL USTATUS DTIMED", 0) == 0) return true;
    }
    return false;
  }, kWait));
  const std::vector<std::string> expected = {
      "@PJL USTATUSOFF",        "@PJL INFO DSTATUS",        "@PJL INFO CONFIG",
      "@PJL INFO WARNINGLIST",  "@PJL INFO DSTATUS",        "@PJL INQUIRE JOB NAME",
      "@PJL USTATUS DDEVICE=ON", "@PJL USTATUS JOB=ON",     "@PJL USTATUS PAGE=ON",
      "@PJL USTATUS DTIMED=20"};
  const std::vector<std::string> commands = Commands(printer_);
  ASSERT_GE(commands.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + expected.size()),
            expected);
  TakeScreenshot(window, "stwtch03-ready.png");

  // A job from start to end shows in the job fields.
  printer_.RunJob("quarterly.xls", 3, "OK");
  EXPECT_TRUE(robot::WaitUntil([&] { return ItemText(window, kJobName) == L"quarterly.xls"; },
                               kWait));

  // The reduced view keeps only the status group; the expanded one all.
  RECT expanded = {}, reduced = {};
  GetWindowRect(window, &expanded);
  SendMessageA(window, WM_COMMAND, kReduce, 0);
  GetWindowRect(window, &reduced);
  EXPECT_LT(reduced.bottom - reduced.top, expanded.bottom - expanded.top);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, kJobName)));
  TakeScreenshot(window, "stwtch03-reduced.png");
  SendMessageA(window, WM_COMMAND, kExpand, 0);
  GetWindowRect(window, &reduced);
  EXPECT_EQ(reduced.bottom - reduced.top, expanded.bottom - expanded.top);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, kJobName)));

  // A pushed status change reaches the window.
  const std::wstring ready = ItemText(window, kStatusText);
  printer_.Update([](standin::PrinterState& s) {
    s.code = 40021;
    s.display = "Cover open";
  });
  ASSERT_TRUE(robot::WaitUntil([&] { return ItemText(window, kStatusText) != ready; }, kWait));
  TakeScreenshot(window, "stwtch03-error.png");

  // The status report asks the printer, then needs the queue for its port:
  // a printer watched by address only has none, which is said in a box.
  PostMessageA(window, WM_COMMAND, kPrintPrinterStatus, 0);
  std::wstring text, caption;
  HWND box = robot::WaitForMessageBox(program.id(), kWait, &text, &caption);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(text, L"ERROR");
  EXPECT_EQ(caption, L"ERROR");
  robot::Dismiss(box, IDOK);
  const std::vector<std::string> asked = Commands(printer_);
  const std::vector<std::string> report_queries = {"@PJL INFO CONFIG", "@PJL INFO PAGECOUNT",
                                                   "@PJL INFO MEMORY"};
  // In this order after the subscription; the polling thread's own queries
  // may come between them.
  auto at = std::find(asked.begin(), asked.end(), "@PJL USTATUS DTIMED=20");
  for (const std::string& query : report_queries) {
    at = std::find(at, asked.end(), query);
    EXPECT_NE(at, asked.end()) << query;
  }

  const size_t before_exit = printer_.Frames().size();
  const DWORD start = GetTickCount();
  Close(window);
  ASSERT_TRUE(program.WaitForExit(kWait));
  EXPECT_EQ(program.ExitCode(), 0u);
  std::printf("exit took %lu ms\n", static_cast<unsigned long>(GetTickCount() - start));
  const bool unsubscribed = printer_.WaitForFrames(before_exit + 1);
  const std::vector<std::string> after = Commands(printer_);
  for (const auto& c : after) std::printf("%s\n", c.c_str());
  ASSERT_TRUE(unsubscribed);
  EXPECT_EQ(after.back(), "@PJL USTATUSOFF");
  EXPECT_FALSE(SharedValueExists(std::string(kPrinterName) + " " + kPrinterAddress));
  EXPECT_FALSE(SharedValueExists(std::string(kPrinterName) + " TonerRemain"));
}

// Off for now: in the network namespace on the lead's machine its window
// or screenshot failed in the last runs; see the issue.
TEST_F(Stwtch03OnThePrinter, DISABLED_SilenceShowsCannotConnectAndAnAnswerRecovers) {
  const std::string arguments =
      std::string("/p \"") + kPrinterName + "\" /t " + kPrinterAddress + " /m 2";
  robot::Program program(folder_.exe(), arguments);
  ASSERT_TRUE(program.started());
  HWND window = robot::WaitForClass(program.id(), L"MRXStatusClass_03", kFirstWindowWait);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitForStatus(window, L"就绪"));
  const std::wstring ready = ItemText(window, kStatusText);

  printer_.Fail(standin::Fault::kSilent, 1000000);
  ASSERT_TRUE(robot::WaitUntil([&] { return ItemText(window, kStatusText) != ready; }, 60000));
  TakeScreenshot(window, "stwtch03-unreachable.png");
  const std::wstring unreachable = ItemText(window, kStatusText);

  printer_.ClearFaults();
  EXPECT_TRUE(robot::WaitUntil([&] { return ItemText(window, kStatusText) == ready; }, 60000))
      << "still shows " << unreachable.size() << " characters";

  // A second monitor shows the first and ends.
  robot::Program second(folder_.exe(), "");
  ASSERT_TRUE(second.WaitForExit(kWait));
  EXPECT_EQ(second.ExitCode(), 0u);

  Close(window);
  ASSERT_TRUE(program.WaitForExit(kWait));
}

// Every fault of the printer while the monitor listens: the monitor keeps
// running and comes back to the printer's state once the fault is over.
// Off for now: in the network namespace on the lead's machine its window
// or screenshot failed in the last runs; see the issue.
TEST_F(Stwtch03OnThePrinter, DISABLED_SurvivesEveryFaultOfThePrinter) {
  const std::string arguments =
      std::string("/p \"") + kPrinterName + "\" /t " + kPrinterAddress + " /m 2";
  robot::Program program(folder_.exe(), arguments);
  ASSERT_TRUE(program.started());
  HWND window = robot::WaitForClass(program.id(), L"MRXStatusClass_03", kFirstWindowWait);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitForStatus(window, L"就绪"));
  const std::wstring ready = ItemText(window, kStatusText);

  const struct {
    standin::Fault fault;
    uint32_t delay_ms;
    size_t length;
    const char* name;
  } faults[] = {
      {standin::Fault::kSilent, 0, 0, "silent"},
      {standin::Fault::kLate, 8000, 0, "late"},
      {standin::Fault::kLength, 0, 5, "short"},
      {standin::Fault::kLength, 0, 4000, "over-long"},
      {standin::Fault::kNoFormFeed, 0, 0, "no form feed"},
      {standin::Fault::kFlood, 0, 0, "flood"},
      {standin::Fault::kNoData, 0, 0, "no data yet"},
      {standin::Fault::kNoConnection, 0, 0, "unreachable"},
      {standin::Fault::kClose, 0, 0, "closed"},
      {standin::Fault::kReset, 0, 0, "reset"},
  };
  for (const auto& f : faults) {
    printer_.Fail(f.fault, 3, f.delay_ms, f.length);
    // A change of state makes the printer push and the monitor ask again.
    printer_.Update([](standin::PrinterState& s) { s.code = 40021; });
    robot::Pump(3000);
    EXPECT_FALSE(program.WaitForExit(0)) << f.name;
    ASSERT_TRUE(IsWindow(window)) << f.name;
    printer_.ClearFaults();
    printer_.Update([](standin::PrinterState& s) { s.code = 10001; });
    EXPECT_TRUE(WaitForStatus(window, ready)) << "no recovery after " << f.name;
  }
  Close(window);
  ASSERT_TRUE(program.WaitForExit(kWait));
  EXPECT_EQ(program.ExitCode(), 0u);
}

}  // namespace
