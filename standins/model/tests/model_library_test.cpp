// The model data as the monitor uses it: the status data file and the
// resource library agree, and the consumables dialog works.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the status data file STWTCH03.INI against the resource library T7110RES.DLL, both found
// in this executable's folder. Every bitmap the file names must load from the library at 160 by
// 120, and every nonzero id a code lists must have a name. The library's consumables dialog is
// then run modally on the test thread. Meanwhile a second thread finds the dialog, reads its list,
// types a threshold and presses a button, and the test checks the lines shown and the value
// returned.
std::string BuiltFile(const char* name) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string path = exe;
  return path.substr(0, path.rfind('\\') + 1) + name;
}

std::vector<std::string> SectionLines(const char* section) {
  // A 64 KiB buffer receives the section as NUL-separated key=value strings; the loop stops at the
  // returned length or at an empty string, and lines starting with ';' are skipped as comments.
  std::vector<char> buffer(1 << 16);
  const DWORD length = GetPrivateProfileSectionA(section, buffer.data(), DWORD(buffer.size()),
                                                 BuiltFile("STWTCH03.INI").c_str());
  std::vector<std::string> lines;
  for (const char* p = buffer.data(); p < buffer.data() + length && *p; p += strlen(p) + 1) {
    if (*p != ';') lines.push_back(p);
  }
  return lines;
}

// Returns the text after the first '='; in a line with none, find gives npos and npos + 1 wraps to
// 0, so the whole line comes back.
std::string ValueOf(const std::string& line) { return line.substr(line.find('=') + 1); }

class ModelLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library is loaded fresh for each test and freed in TearDown.
    module_ = LoadLibraryA(BuiltFile("T7110RES.DLL").c_str());
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

TEST_F(ModelLibrary, EveryLayerTheDataFileNamesIsThere) {
  const std::vector<std::string> names = SectionLines("BMPNames");
  ASSERT_EQ(names.size(), 12u);
  for (const std::string& line : names) {
    // Each BMPNames value V names the bitmap resource IDB_V in the library.
    const std::string resource = "IDB_" + ValueOf(line);
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(module_, resource.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(bitmap, nullptr) << resource;
    BITMAP info;
    GetObjectA(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 160) << resource;
    EXPECT_EQ(info.bmHeight, 120) << resource;
    DeleteObject(bitmap);
  }
  // Every layer id a code uses has a name.
  for (const std::string& line : SectionLines("CodesToBmps")) {
    // The value is a comma-separated list of ids; with no comma left, the last piece runs to the
    // end. Ids of 0, and pieces atoi cannot read, are skipped.
    std::string ids = ValueOf(line);
    for (size_t start = 0; start < ids.size();) {
      const size_t comma = ids.find(',', start);
      const int id = atoi(ids.substr(start, comma - start).c_str());
      if (id != 0) {
        char name[64] = {};
        GetPrivateProfileStringA("BMPNames", std::to_string(id).c_str(), "", name, sizeof name,
                                 BuiltFile("STWTCH03.INI").c_str());
        EXPECT_NE(name[0], '\0') << line;
      }
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  // The bitmap that bounds the picture.
  char bound[64] = {};
  GetPrivateProfileStringA("Misc", "DLLBitmapSize", "", bound, sizeof bound,
                           BuiltFile("STWTCH03.INI").c_str());
  // The DLLBitmapSize value is used as the resource name as it stands, without the IDB_ prefix.
  EXPECT_NE(LoadImageA(module_, bound, IMAGE_BITMAP, 0, 0, 0), nullptr) << bound;
}

// The dialog as the monitor opens it; a second thread plays the user.
struct DialogRun {
  std::wstring button_pressed;
  std::vector<std::wstring> lines;
};

// Returns what the dialog entry returns, or -1000 if the library does not export it. The entry
// runs its modal loop on the calling thread, so the user thread must find and close the dialog
// before entry returns; run is filled before join and read by the caller afterwards.
LONG RunDialog(HMODULE module, const LONG* record, const wchar_t* threshold, int button,
               DialogRun* run) {
  using Entry = LONG(WINAPI*)(const LONG*);
  auto entry = reinterpret_cast<Entry>(
      reinterpret_cast<void*>(GetProcAddress(module, "TonerLevelDialogDoModal")));
  if (entry == nullptr) return -1000;
  std::thread user([&] {
    // The dialog is shown once WM_INITDIALOG has filled it.
    HWND dialog = nullptr;
    // Polls every 10 ms, up to 1000 times, for a visible standard dialog (class #32770) with this
    // title; a window found while still hidden is not yet filled and is ignored.
    for (int i = 0; i < 1000 && dialog == nullptr; ++i) {
      dialog = FindWindowW(L"#32770", L"耗材状态");
      if (dialog != nullptr && !IsWindowVisible(dialog)) dialog = nullptr;
      if (dialog == nullptr) Sleep(10);
    }
    if (dialog == nullptr) return;
    const HWND list = GetDlgItem(dialog, 201);
    const int count = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      wchar_t line[128] = {};
      SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
      run->lines.push_back(line);
    }
    if (threshold != nullptr) SetDlgItemTextW(dialog, 202, threshold);
    // Posting rather than sending queues the button for the dialog's own modal loop, so this
    // thread does not wait for it.
    PostMessageW(dialog, WM_COMMAND, button, 0);
  });
  const LONG result = entry(record);
  user.join();
  return result;
}

TEST_F(ModelLibrary, ConsumablesDialogShowsLevelsAndReturnsTheThreshold) {
  // K, Y, M, C; belt, drum, fuser; threshold; types K, Y, M, C; counterfeit K, Y, M, C.
  const LONG record[16] = {80, 65, 70, 75, 90, 60, 85, 15, 1, 1, 1, 1, 0, 0, 1, 0};
  DialogRun run;
  // With IDOK the dialog returns the typed threshold, 25; with IDCANCEL below it returns the
  // record's threshold, 15, ignoring the typed 40.
  EXPECT_EQ(RunDialog(module_, record, L"25", IDOK, &run), 25);
  ASSERT_EQ(run.lines.size(), 7u);
  // Toners are listed K, C, M, Y, not in the record's K, Y, M, C order; only M, whose counterfeit
  // flag record[14] is 1, has the extra marker after its level.
  EXPECT_EQ(run.lines[0], L"黑色碳粉 (K)\t80%");
  EXPECT_EQ(run.lines[1], L"青色碳粉 (C)\t75%");
  EXPECT_EQ(run.lines[2], L"品红色碳粉 (M)\t70%  （非原装）");
  EXPECT_EQ(run.lines[3], L"黄色碳粉 (Y)\t65%");
  EXPECT_EQ(run.lines[5], L"感光鼓\t60%");

  DialogRun cancelled;
  EXPECT_EQ(RunDialog(module_, record, L"40", IDCANCEL, &cancelled), 15);
}

}  // namespace
