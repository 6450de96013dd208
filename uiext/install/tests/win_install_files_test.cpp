// The file and registry steps of DDMDevInstall in the prefix: the INI file
// into the Windows directory, colour profiles into the colour directory,
// the uninstall entry. They touch machine-wide state, so the test restores
// what it found.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ddm_core.h"
#include "spooler_client.h"

namespace {

// Used as both printer and driver name, and as the last part of the uninstall key.
const char kDriver[] = "tintora 7110DN install test";
const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tintora 7110DN install test";

// Reads at most 256 bytes, which is enough for the short texts written here; a file that cannot be
// opened gives "(missing)".
std::string ReadFileText(const std::string& path) {
  HANDLE in = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return "(missing)";
  char buffer[256] = {};
  DWORD read = 0;
  ReadFile(in, buffer, sizeof buffer, &read, nullptr);
  CloseHandle(in);
  return std::string(buffer, read);
}

void WriteFileText(const std::string& path, const std::string& text) {
  HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(out);
}

// A file that may exist before the test: kept aside and put back.
class SavedFile {
 public:
  // Moves any existing file to the same path plus ".saved"; had_ records whether there is one to
  // move back.
  explicit SavedFile(std::string path) : path_(std::move(path)) {
    had_ = MoveFileExA(path_.c_str(), (path_ + ".saved").c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  }
  // The test's own file is deleted first, so a path that held nothing before holds nothing after.
  ~SavedFile() {
    DeleteFileA(path_.c_str());
    if (had_) MoveFileExA((path_ + ".saved").c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool had_ = false;
};

// Takes GetWindowsDirectoryA or GetSystemDirectoryA and returns what it wrote as a string.
std::string Directory(UINT (*get)(LPSTR, UINT)) {
  char buffer[MAX_PATH] = {};
  get(buffer, MAX_PATH);
  return buffer;
}

TEST(WinInstallFiles, CopiesWithoutOverwritingAndRecreatesTheUninstallEntry) {
  SpoolerClient spooler;
  ASSERT_TRUE(spooler.Load());
  auto directory_of = reinterpret_cast<decltype(&::GetPrinterDriverDirectoryA)>(
      reinterpret_cast<void (*)()>(GetProcAddress(LoadLibraryA("SPLHLP03.DLL"), "GetPrinterDriverDirectoryA")));
  ASSERT_NE(directory_of, nullptr);
  char driver_directory[MAX_PATH] = {};
  DWORD needed = 0;
  ASSERT_TRUE(directory_of(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(driver_directory), MAX_PATH, &needed));
  // The sources go in version folder 3, the one DriverVersionDirectory gives from major version 6
  // on.
  const std::string source = std::string(driver_directory) + "\\3\\";
  CreateDirectoryA(source.c_str(), nullptr);
  WriteFileText(source + "UIEXTN03.ini", "[shipped]\r\n");
  WriteFileText(source + "T7110DN.icm", "profile 0");
  WriteFileText(source + "T7110DNP.icm", "profile 3");
  // A profile with other text sits outside the version folder; the profile copy checked below must
  // come from the folder 3 file.
  WriteFileText(std::string(driver_directory) + "\\T7110DN.icm", "outside the version folder");

  const std::string windows = Directory(GetWindowsDirectoryA);
  const std::string system = Directory(GetSystemDirectoryA);
  const std::string color = system + "\\spool\\drivers\\color\\";
  CreateDirectoryA((system + "\\spool").c_str(), nullptr);
  CreateDirectoryA((system + "\\spool\\drivers").c_str(), nullptr);
  CreateDirectoryA(color.c_str(), nullptr);
  // Each target that may already exist is set aside before the test writes its own starting state.
  SavedFile ini(windows + "\\UIEXTN03.ini");
  SavedFile profile0(color + "T7110DN.icm");
  SavedFile profile3(color + "T7110DNP.icm");
  SavedFile uninstaller(system + "\\RMVDRV03.EXE");
  // The starting state is an INI edited by the user, one profile already at its target and an
  // uninstaller file in the system directory.
  WriteFileText(ini.path(), "[edited by the user]\r\n");
  WriteFileText(profile3.path(), "already there");
  WriteFileText(uninstaller.path(), "MZ");

  // An older entry with a value of its own.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The stale value shows whether the entry is made again or only added to.
  RegSetValueExA(key, "Stale", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
  RegCloseKey(key);

  HMODULE core = LoadLibraryA("DDMCORE03.DLL");
  HMODULE extension = LoadLibraryA("UIEXTN03.DLL");
  ASSERT_NE(core, nullptr);
  ASSERT_NE(extension, nullptr);
  auto install = reinterpret_cast<PFN_DDMDevInstall>(
      reinterpret_cast<void (*)()>(GetProcAddress(extension, "DDMDevInstall")));
  ASSERT_NE(install, nullptr);
  CDDM_DEVICE_INFO block = {};
  block.Signature = CDDM_DEVICE_INFO_SIGNATURE;
  block.Size = sizeof block;
  block.pPrinterName = const_cast<char*>(kDriver);
  block.pDriverName = const_cast<char*>(kDriver);
  block.pDataFile = const_cast<char*>(FILES_MODEL);
  // The block has no printer handle, yet the profile and uninstall entry steps still run.
  EXPECT_EQ(install(0, &block, 0), 0u);

  // The edited INI and the profile already there keep their text because copies never overwrite;
  // T7110DNM.icm has no source and stays missing.
  EXPECT_EQ(ReadFileText(ini.path()), "[edited by the user]\r\n");
  EXPECT_EQ(ReadFileText(profile0.path()), "profile 0");
  EXPECT_EQ(ReadFileText(profile3.path()), "already there");
  EXPECT_EQ(ReadFileText(color + "T7110DNM.icm"), "(missing)");

  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  std::vector<std::string> values;
  char name[64], data[128];
  // Enumerates until RegEnumValueA fails; the values are short REG_SZ strings, so each fits the
  // 128-byte buffer with its NUL.
  for (DWORD i = 0;; ++i) {
    DWORD name_size = sizeof name, data_size = sizeof data, type = 0;
    if (RegEnumValueA(key, i, name, &name_size, nullptr, &type, reinterpret_cast<BYTE*>(data), &data_size) !=
        ERROR_SUCCESS) {
      break;
    }
    values.push_back(std::string(name) + "=" + data);
  }
  RegCloseKey(key);
  // Sorted because the order of enumeration is not part of the check.
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{"DisplayName=tintora 7110DN install test",
                                              "UninstallString=RMVDRV03.EXE /PRN:\"tintora 7110DN install test\""}));
  // Removed so that the second install starts with no entry.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallKey);

  // The INI copy belongs to the queue's steps: without a printer handle it
  // is not made, even when the Windows directory has none.
  DeleteFileA(ini.path().c_str());
  EXPECT_EQ(install(0, &block, 0), 0u);
  EXPECT_EQ(ReadFileText(ini.path()), "(missing)");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallKey);

  FreeLibrary(extension);
  FreeLibrary(core);
}

}  // namespace
