/*
 * Tests reading the port monitor's display name from string 100 of COMRES03.DLL and turning it
 * into ANSI text under code page 936. When the DLL or the string is missing, or the directory path
 * is too long, kDefaultPortMonitorName is used. The helpers find built DLLs beside the running
 * test executable, and TempDirectory gives each case its own folder. FollowsTheSystemDirectory
 * writes to and deletes from the real system directory.
 */
#include "port_monitor_name.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "win_text.h"

namespace {

const wchar_t kLocalizedName[] = L"tintora 7110DN TCP/IP \u7AEF\u53E3";  // 端口

std::wstring Wide(const std::string& ansi) { return wintext::ToWide(ansi); }

// If the path has no backslash, rfind gives npos and the whole path is returned.
std::string Directory(const std::string& path) { return path.substr(0, path.rfind('\\')); }

std::string BuiltFile(const char* name) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  return Directory(exe) + "\\" + name;
}

std::string SystemDirectory() {
  char dir[MAX_PATH];
  GetSystemDirectoryA(dir, MAX_PATH);
  return dir;
}

// A fresh folder under the temporary directory, removed with what it holds.
class TempDirectory {
 public:
  // GetTempFileNameA creates an empty file with a unique name. Deleting it and making a directory
  // by that name reuses the unique name.
  TempDirectory() {
    char base[MAX_PATH], name[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    GetTempFileNameA(base, "cr", 0, name);
    DeleteFileA(name);
    CreateDirectoryA(name, nullptr);
    path_ = name;
  }
  // Only COMRES03.DLL is deleted, and a directory must be empty before it can be removed, so any
  // other file left inside keeps the folder in place.
  ~TempDirectory() {
    DeleteFileA((path_ + "\\COMRES03.DLL").c_str());
    RemoveDirectoryA(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(PortMonitorName, ReadsTheLocalizedNameUnderCodePage936) {
  TempDirectory dir;
  ASSERT_TRUE(CopyFileA(BuiltFile("COMRES03.DLL").c_str(), (dir.path() + "\\COMRES03.DLL").c_str(),
                        FALSE));
  const std::string name = connection::PortMonitorNameIn(dir.path());
  EXPECT_EQ(Wide(name), kLocalizedName);
  // Both forms are checked. The wide comparison goes back through wintext::ToWide, while this one
  // pins the exact ANSI bytes.
  EXPECT_EQ(name, "tintora 7110DN TCP/IP \xB6\xCB\xBF\xDA") << "GBK bytes in the ANSI text";
}

TEST(PortMonitorName, FallsBackWhenTheLibraryOrTheStringIsMissing) {
  TempDirectory empty;
  EXPECT_EQ(connection::PortMonitorNameIn(empty.path()), connection::kDefaultPortMonitorName);

  // A DLL of that name without string 100.
  TempDirectory impostor;
  // TAGLIB03.DLL is a library that loads but lacks string 100; copying it under the COMRES03.DLL
  // name tests the missing-string fallback.
  ASSERT_TRUE(CopyFileA(BuiltFile("TAGLIB03.DLL").c_str(),
                        (impostor.path() + "\\COMRES03.DLL").c_str(), FALSE));
  EXPECT_EQ(connection::PortMonitorNameIn(impostor.path()), connection::kDefaultPortMonitorName);

  // A directory name of MAX_PATH characters leaves no room to append "\COMRES03.DLL", so the
  // fallback is expected.
  const std::string too_long(MAX_PATH, 'x');
  EXPECT_EQ(connection::PortMonitorNameIn(too_long), connection::kDefaultPortMonitorName);
}

TEST(PortMonitorName, FollowsTheSystemDirectory) {
  const std::string installed = SystemDirectory() + "\\COMRES03.DLL";
  // Any installed copy is removed first so that the default name is read. The result goes
  // unchecked because the file may not exist.
  DeleteFileA(installed.c_str());
  EXPECT_EQ(connection::PortMonitorName(), "tintora 7110DN TCP/IP Port");

  ASSERT_TRUE(CopyFileA(BuiltFile("COMRES03.DLL").c_str(), installed.c_str(), FALSE));
  EXPECT_EQ(Wide(connection::PortMonitorName()), kLocalizedName);
  // The delete is checked so that a leftover copy in the system directory is noticed and does not
  // affect later runs.
  EXPECT_TRUE(DeleteFileA(installed.c_str()));
}

TEST(Comres03, LoadsAsAnOrdinaryLibrary) {
  // Its entry point must say yes to the loader.
  HMODULE module = LoadLibraryA(BuiltFile("COMRES03.DLL").c_str());
  ASSERT_NE(module, nullptr) << GetLastError();
  wchar_t text[64] = {};
  // LoadStringW returns the number of characters copied, and 64 leaves room for the whole name.
  EXPECT_GT(LoadStringW(module, 100, text, 64), 0);
  EXPECT_STREQ(text, kLocalizedName);
  FreeLibrary(module);
}

}  // namespace
