// The binding of the device-module cores: found beside the caller or on
// the safe search path, and a missing module or export named.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core_binding.h"

namespace {

using core_binding::CoreBinding;
using core_binding::SearchMode;
using core_binding::Status;

// Each search is run both ways: with the loader's search flags, and by full
// paths as on systems without them.
class Searches : public testing::TestWithParam<SearchMode> {};
INSTANTIATE_TEST_SUITE_P(CoreBinding, Searches,
                         testing::Values(SearchMode::kSearchFlags, SearchMode::kFullPaths),
                         [](const auto& info) {
                           return info.param == SearchMode::kSearchFlags ? "SearchFlags"
                                                                         : "FullPaths";
                         });

std::wstring ExeDir() { return core_binding::ModuleDirectory(nullptr); }

TEST_P(Searches, BindsBothCoresAndTheirOperations) {
  CoreBinding binding;
  const core_binding::Result result = binding.Bind(ExeDir(), {}, GetParam());
  ASSERT_TRUE(result) << std::string(result.Describe().begin(), result.Describe().end());
  EXPECT_NE(binding.core().LoadDriver, nullptr);
  EXPECT_NE(binding.core().ProfileSearch, nullptr);
  EXPECT_NE(binding.ui().ExtDeviceMode, nullptr);
  EXPECT_NE(binding.ui().EndDialog, nullptr);
  EXPECT_EQ(binding.core().GetStdDefaults,
            reinterpret_cast<PFN_CDDMGetStdDefaults>(reinterpret_cast<void (*)()>(
                GetProcAddress(binding.core_module(), "CDDMGetStdDefaults"))));
  binding.Release();
  EXPECT_EQ(binding.core().LoadDriver, nullptr);
  EXPECT_EQ(binding.ui_module(), nullptr);
}

TEST_P(Searches, FindsTheCoresBesideTheApplicationWithoutTheCallersDirectory) {
  CoreBinding binding;
  EXPECT_TRUE(binding.Bind(L"", {}, GetParam()));
}

TEST_P(Searches, NamesTheModuleThatIsMissing) {
  struct Case {
    core_binding::ModuleNames names;
    const wchar_t* missing;
  };
  const Case cases[] = {
      {{L"NOCORE03.DLL", L"DDMUIX03.DLL"}, L"NOCORE03.DLL"},
      {{L"DDMCORE03.DLL", L"NOUIX03.DLL"}, L"NOUIX03.DLL"},
  };
  for (const Case& c : cases) {
    CoreBinding binding;
    const core_binding::Result result = binding.Bind(ExeDir(), c.names, GetParam());
    EXPECT_EQ(result.status, Status::kMissingModule);
    EXPECT_EQ(result.module, c.missing);
    EXPECT_EQ(result.error, DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(result.Describe(), std::wstring(c.missing) + L" cannot be loaded (error 126)");
    EXPECT_EQ(binding.core_module(), nullptr) << "nothing stays loaded";
  }
}

TEST_P(Searches, NeverLooksInTheCurrentDirectory) {
  // A UI core that only the current directory holds is not found (a plain
  // LoadLibrary would take it from there).
  // A folder of each search's own: the two run side by side.
  const std::wstring folder = ExeDir() + (GetParam() == SearchMode::kSearchFlags
                                              ? L"\\binding-cwd-flags"
                                              : L"\\binding-cwd-paths");
  CreateDirectoryW(folder.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW((ExeDir() + L"\\ddmuix03-no-extdevicemode\\DDMUIX03.DLL").c_str(),
                        (folder + L"\\CWDONLY03.DLL").c_str(), FALSE));
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  CoreBinding binding;
  const core_binding::Result result =
      binding.Bind(L"", {L"DDMCORE03.DLL", L"CWDONLY03.DLL"}, GetParam());
  SetCurrentDirectoryW(previous);
  EXPECT_EQ(result.status, Status::kMissingModule);
  EXPECT_EQ(result.module, L"CWDONLY03.DLL");
  // Given as the caller's directory, the same folder is searched.
  EXPECT_EQ(binding.Bind(folder, {L"DDMCORE03.DLL", L"CWDONLY03.DLL"}, GetParam()).status,
            Status::kMissingExport);
  binding.Release();
  DeleteFileW((folder + L"\\CWDONLY03.DLL").c_str());
  RemoveDirectoryW(folder.c_str());
}

TEST_P(Searches, NamesTheExportThatIsMissing) {
  // The caller's directory holds a UI core without CDDMExtDeviceMode.
  CoreBinding binding;
  const core_binding::Result result =
      binding.Bind(ExeDir() + L"\\ddmuix03-no-extdevicemode", {}, GetParam());
  EXPECT_EQ(result.status, Status::kMissingExport);
  EXPECT_EQ(result.module, L"DDMUIX03.DLL");
  EXPECT_EQ(result.export_name, "CDDMExtDeviceMode");
  EXPECT_EQ(result.Describe(), L"DDMUIX03.DLL lacks CDDMExtDeviceMode");
  EXPECT_EQ(binding.ui_module(), nullptr);
}

}  // namespace
