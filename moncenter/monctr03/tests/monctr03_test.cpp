// MONCTR03.EXE as a user meets it, against fake printers' SLP agents in the
// tests' private network namespace.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "dialog_robot.h"
#include "test_screenshot.h"
#include "printer_standin.h"
#include "private_network.h"
#include "slp_network.h"

namespace {

constexpr char kSettingsKey[] = "Software\\TARVIN MOREX\\PSMC03";

// The program in the build tree, as a Windows path.
std::string CenterPath() {
  std::string path = std::string("Z:") + MONCTR03_EXE;
  for (char& ch : path) {
    if (ch == '/') ch = '\\';
  }
  return path;
}

std::string WindowsPath(const char* unix_path) {
  std::string path = std::string("Z:") + unix_path;
  for (char& ch : path) {
    if (ch == '/') ch = '\\';
  }
  return path;
}

std::string ReadFile(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

using robot::TakeScreenshot;

class Center : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSettingsKey);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const DWORD timeout = 300;
    RegSetValueExA(key, "Detection Timeout", 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&timeout), sizeof timeout);
    RegCloseKey(key);
  }
  void TearDown() override { RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSettingsKey); }

  static DWORD Dword(const char* name) {
    DWORD value = 0, size = sizeof value;
    RegGetValueA(HKEY_LOCAL_MACHINE, kSettingsKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
  }
};

// Off for now: in the network namespace on the lead's machine its window
// or screenshot failed in the last runs; see the issue.
TEST_F(Center, DISABLED_ListsDiscoveredPrintersWithTheirStatusAndRunsOnce) {
  // The first printer answers PJL on port 9100; nothing listens at the second.
  standin::PrinterStandin printer("127.0.0.51");
  ASSERT_TRUE(printer.Start());
  slp_test::Agent other;
  other.address = "127.0.0.53";
  other.attributes = "(ieee-1284-device-id=MFG:Other Maker;MDL:X9;CMD:PJL;)";
  slp_test::Agent silent;
  silent.address = "127.0.0.54";
  silent.mode = "noattributes";
  slp_test::Agent ours1, ours2;
  ours1.address = "127.0.0.51";
  ours2.address = "127.0.0.52";
  // Listed by address: one printer that also answers the service request
  // (one row), and an address where nothing answers (dropped).
  slp_test::Agent listed;
  listed.address = "127.0.0.56";
  slp_test::Agents agents({ours1, ours2, other, silent, listed});
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_WRITE, &key), ERROR_SUCCESS);
  const char addresses[] = "127.0.0.56,127.0.0.57";
  RegSetValueExA(key, "IP Address", 0, REG_SZ, reinterpret_cast<const BYTE*>(addresses),
                 sizeof addresses);
  RegCloseKey(key);
  ASSERT_TRUE(agents.started());

  // The center starts the monitor from its current directory, which it
  // shares with this test; the stand-in logs its command line.
  char directory[MAX_PATH] = {};
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, directory), 0u);
  const std::string monitor_exe = std::string(directory) + "\\STWTCH03.EXE";
  ASSERT_TRUE(CopyFileA(WindowsPath(MONITOR_STANDIN_EXE).c_str(), monitor_exe.c_str(), FALSE));
  const std::string commands = std::string(directory) + "\\monitor-commands.txt";
  DeleteFileA(commands.c_str());
  SetEnvironmentVariableA("MONITOR_STANDIN_LOG", commands.c_str());

  robot::Program center(CenterPath(), "");
  ASSERT_TRUE(center.started());
  const HWND window = robot::WaitForClass(center.id(), L"MRXPSMCClass03", 20000);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(robot::TextOf(window), L"TARVIN MOREX 打印机状态监视中心");
  const HWND list = FindWindowExW(window, nullptr, L"SysListView32", nullptr);
  ASSERT_NE(list, nullptr);
  robot::RemoteListView rows(list, center.id());
  ASSERT_TRUE(robot::WaitUntil([&] { return rows.Rows() == 3; }, 10000)) << rows.Rows();
  robot::Pump(200);
  EXPECT_EQ(rows.Rows(), 3);
  const auto ports = rows.Column(1);
  EXPECT_NE(std::find(ports.begin(), ports.end(), L"127.0.0.56"), ports.end());
  const auto at = [&](const wchar_t* port) {
    return static_cast<int>(std::find(ports.begin(), ports.end(), port) - ports.begin());
  };
  const int live = at(L"127.0.0.51"), dead = at(L"127.0.0.52");
  ASSERT_LT(live, 3);
  ASSERT_LT(dead, 3);
  EXPECT_EQ(rows.Text(live, 0), L"tintora 7110DN");
  EXPECT_EQ(rows.Text(dead, 0), L"tintora 7110DN");
  // Without the monitor's data file the printer's code is shown as it is.
  EXPECT_TRUE(robot::WaitUntil([&] { return rows.Text(live, 2) == L"10001"; }, 15000))
      << rows.Text(live, 2);
  EXPECT_EQ(rows.Text(live, 3), L"75,70,65,80");
  EXPECT_TRUE(robot::WaitUntil([&] { return rows.Text(dead, 2) == L"无法连接"; }, 15000));
  ASSERT_TRUE(printer.WaitForFrames(1));
  EXPECT_EQ(printer.Frames()[0].bytes, "\x1B%-12345X@PJL INFO DSTATUS\r\n\x1B%-12345X");
  TakeScreenshot(window, "monctr03-discovered.png");

  // A second center shows the first window and ends at once.
  robot::Program second(CenterPath(), "");
  ASSERT_TRUE(second.started());
  ASSERT_TRUE(second.WaitForExit(10000));
  EXPECT_EQ(second.ExitCode(), 0u);
  EXPECT_TRUE(IsWindow(window));

  // Activating the printer's row starts its monitor with the printer's name
  // and address, each quoted.
  rows.Activate(live);
  ASSERT_TRUE(robot::WaitUntil([] { return FindWindowA("MRXStatusClass_03", nullptr) != nullptr; },
                               10000));
  EXPECT_EQ(ReadFile(commands), "\"" + std::string(directory) +
                                    "\\STWTCH03.EXE\" /m 2 /p \"tintora 7110DN\" /t \"127.0.0.51\"\n");
  // Again while it runs: the center says so and starts nothing.
  rows.Activate(live);
  std::wstring text;
  const HWND box = robot::WaitForMessageBox(center.id(), 10000, &text);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(text, L"已启动此打印机的状态监视器。\r\n\r\n如果您刚终止状态监视器，请在 10 秒内重试。");
  TakeScreenshot(box, "monctr03-monitor-running.png");
  robot::Dismiss(box, IDOK);
  // A dead printer's row starts nothing.
  rows.Activate(dead);
  robot::Pump(500);
  const std::string after = ReadFile(commands);
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 1);
  PostMessageA(FindWindowA("MRXStatusClass_03", nullptr), RegisterWindowMessageA("RMVDRVClose03"),
               0, 0);

  // Options: a zero timeout is refused and the dialog stays; whole seconds
  // are stored as milliseconds when the center closes.
  PostMessageW(window, WM_COMMAND, 40004, 0);
  const HWND options = robot::WaitForWindow(center.id(), robot::DialogCaptioned(L"选项"), 10000);
  ASSERT_NE(options, nullptr);
  SetDlgItemTextW(options, 1003, L"0");
  TakeScreenshot(options, "monctr03-options.png");
  robot::Press(options, IDOK);
  const HWND refused = robot::WaitForMessageBox(center.id(), 10000, &text);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(text, L"超时值不能为零！");
  robot::Dismiss(refused, IDOK);
  ASSERT_TRUE(IsWindow(options));
  SetDlgItemTextW(options, 1003, L"7");
  SetDlgItemTextW(options, 1004, L"12");
  robot::Press(options, IDOK);
  ASSERT_TRUE(robot::WaitUntil([&] { return !IsWindow(options); }, 10000));

  // The settings are stored when the window closes.
  PostMessageW(window, WM_COMMAND, 40001, 0);
  ASSERT_TRUE(center.WaitForExit(10000));
  EXPECT_EQ(Dword("Detection Timeout"), 7000u);
  EXPECT_EQ(Dword("Query Timeout"), 12000u);
  EXPECT_EQ(Dword("Use WHL"), 0u);
  int widths[4] = {};
  DWORD size = sizeof widths;
  ASSERT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, kSettingsKey, "Column Widths", RRF_RT_REG_BINARY,
                         nullptr, widths, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, sizeof widths);
  EXPECT_GT(widths[0], 0);
}

}  // namespace
