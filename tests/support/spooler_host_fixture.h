// For test programs that drive the spooler host: a private temporary
// directory, spooling helpers, and the fixture with a printer on the print
// processor JPPROC03 that checks nothing is left behind.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "spooler_client.h"
#include "win_text.h"

namespace splhost_test {

// Gives the test program a temporary directory of its own (TMP and TEMP),
// so that checks for files left behind see only this program's files even
// when other tests run at the same time. Removed at the end when empty.
class PrivateTemp : public ::testing::Environment {
 public:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    directory_ = std::string(temp) + "test-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(directory_.c_str(), nullptr);
    SetEnvironmentVariableA("TMP", directory_.c_str());
    SetEnvironmentVariableA("TEMP", directory_.c_str());
  }
  void TearDown() override { RemoveDirectoryA(directory_.c_str()); }

 private:
  std::string directory_;
};

inline std::string TempDirectory() {
  char path[MAX_PATH];
  GetTempPathA(MAX_PATH, path);
  return path;
}

// Files in the temporary directory whose names match `pattern`.
inline std::set<std::string> TempFiles(const char* pattern = "*") {
  std::set<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((TempDirectory() + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.insert(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::wstring Wide(const std::string& text) { return wintext::ToWide(text); }

// Spools `data` as a job on `printer_name`, written in pieces of changing
// size. Returns the job id, 0 on failure.
inline DWORD Spool(SpoolerClient& spooler, const wchar_t* printer_name,
                   const std::vector<uint8_t>& data, const wchar_t* datatype,
                   const wchar_t* document = L"Test document") {
  HANDLE printer = nullptr;
  if (!spooler.OpenPrinterW(const_cast<wchar_t*>(printer_name), &printer, nullptr)) return 0;
  DOC_INFO_1W info = {const_cast<wchar_t*>(document), nullptr, const_cast<wchar_t*>(datatype)};
  const DWORD job = spooler.StartDocPrinterW(printer, 1, reinterpret_cast<BYTE*>(&info));
  bool ok = job != 0;
  for (size_t at = 0, piece = 5; ok && at < data.size(); piece = piece * 5 / 2 + 3) {
    const DWORD n = static_cast<DWORD>(std::min(piece, data.size() - at));
    DWORD written = 0;
    ok = spooler.WritePrinter(printer, const_cast<uint8_t*>(&data[at]), n, &written) &&
         written == n;
    at += n;
  }
  ok = ok && spooler.EndDocPrinter(printer);
  spooler.ClosePrinter(printer);
  return ok ? job : 0;
}

// Loads the spooler host, installs JPPROC03 and adds one printer (datatype
// IMF) on a port file in the temporary directory, with `printer` open on
// it. After each test no printer handle of the host may be open that was
// not open before, and no temporary file may be left behind.
class SpoolerHostTest : public ::testing::Test {
 protected:
  SpoolerHostTest(const wchar_t* printer_name, const char* port_file)
      : printer_name_(printer_name), port_file_(port_file) {}

  void SetUp() override {
    ASSERT_TRUE(spooler.Load()) << "the spooler host's spoolss.dll did not load";
    ASSERT_TRUE(spooler.AddPrintProcessorW(nullptr, nullptr, const_cast<wchar_t*>(L"JPPROC03.DLL"),
                                           const_cast<wchar_t*>(L"JPPROC03")));
    port = TempDirectory() + port_file_;
    HANDLE added = spooler.AddPrinter(printer_name_, Wide(port).c_str(), L"JPPROC03", L"IMF");
    ASSERT_NE(added, nullptr);
    spooler.ClosePrinter(added);
    ASSERT_TRUE(spooler.OpenPrinterW(const_cast<wchar_t*>(printer_name_), &printer, nullptr));
    handles = spooler.SplHostOpenHandles();
    temp_files = TempFiles();
  }

  void TearDown() override {
    spooler.SplHostSetObserver(nullptr, nullptr);
    spooler.SplHostSetOptions(0);
    DeleteFileA(port.c_str());
    EXPECT_EQ(spooler.SplHostOpenHandles(), handles) << "a printer handle was left open";
    EXPECT_EQ(TempFiles(), temp_files) << "a temporary file was left behind";
    if (printer != nullptr) spooler.ClosePrinter(printer);
  }

  // Waits for job `job` of the printer `on` to end; its spool file must be
  // gone by then.
  SPLHOST_JOB_RESULT Finish(HANDLE on, DWORD job, DWORD milliseconds = 60000) {
    SPLHOST_JOB_RESULT result = {};
    EXPECT_TRUE(spooler.SplHostWaitForJob(on, job, milliseconds, &result)) << "job " << job;
    EXPECT_FALSE(result.SpoolFileLeft) << "the spool file was still open after the job";
    return result;
  }

  SpoolerClient spooler;
  std::string port;
  HANDLE printer = nullptr;
  DWORD handles = 0;
  std::set<std::string> temp_files;

 private:
  const wchar_t* printer_name_;
  const char* port_file_;
};

}  // namespace splhost_test
