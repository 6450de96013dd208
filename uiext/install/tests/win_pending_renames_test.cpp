// The defusing step through the registry of the prefix: the uninstall log
// in the system directory and "PendingFileRenameOperations" as the Session
// Manager keeps it. Both are machine-wide: the test restores what it found.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "win_install_world.h"

namespace {

const wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kValue[] = L"PendingFileRenameOperations";

struct SavedValue {
  DWORD type = 0;
  std::vector<BYTE> bytes;
};

// Returns no value when the key or the value is absent, which lets TearDown tell a value to
// restore from one to delete; the first query gives the size, the second the data.
std::optional<SavedValue> ReadValue() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  SavedValue saved;
  DWORD size = 0;
  LONG result = RegQueryValueExW(key, kValue, nullptr, &saved.type, nullptr, &size);
  if (result == ERROR_SUCCESS) {
    saved.bytes.resize(size);
    result = RegQueryValueExW(key, kValue, nullptr, &saved.type, saved.bytes.data(), &size);
  }
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return std::nullopt;
  return saved;
}

// A present value is written back with its own type; an absent one is deleted, so the registry
// holds none again.
void WriteValue(const std::optional<SavedValue>& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  if (value) {
    RegSetValueExW(key, kValue, 0, value->type, value->bytes.data(), static_cast<DWORD>(value->bytes.size()));
  } else {
    RegDeleteValueW(key, kValue);
  }
  RegCloseKey(key);
}

// Takes every wchar_t of the string, embedded NULs included, because the length comes from size();
// for this reason the literals pass their lengths explicitly.
SavedValue MultiSz(const std::wstring& strings, DWORD type = REG_MULTI_SZ) {
  const auto* bytes = reinterpret_cast<const BYTE*>(strings.data());
  return {type, std::vector<BYTE>(bytes, bytes + strings.size() * sizeof(wchar_t))};
}

class WinPendingRenames : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = ReadValue();
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    log_path = std::wstring(system) + L"\\Rmlog_03.unm";
    // The log is copied, not moved, so it stays in place for the test; had_log records whether
    // there is one to put back.
    had_log = CopyFileW(log_path.c_str(), (log_path + L".saved").c_str(), FALSE) != FALSE;
  }
  void TearDown() override {
    WriteValue(saved);
    if (had_log) {
      MoveFileExW((log_path + L".saved").c_str(), log_path.c_str(), MOVEFILE_REPLACE_EXISTING);
    } else {
      DeleteFileW(log_path.c_str());
    }
  }
  void WriteLog(const char* text) {
    HANDLE out = CreateFileW(log_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(out, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    CloseHandle(out);
  }
  // Runs the defusing step alone, on a world with a signed block and no key lookup; the step reads
  // the log from the system directory.
  void Defuse() {
    CDDM_DEVICE_INFO block = {};
    block.Signature = CDDM_DEVICE_INFO_SIGNATURE;
    block.Size = sizeof block;
    install::WinInstallWorld world(block, nullptr);
    install::DefusePackageDeletes(world);
  }

  std::optional<SavedValue> saved;
  std::wstring log_path;
  bool had_log = false;
};

// A delete of the package, another package's file under a Cyrillic folder
// (outside code page 936), a rename pair of the package and the log itself.
const std::wstring kBefore(L"\\??\\C:\\\u0444\u0430\u0439\u043b\\other.dll\0\0"
                           L"\\??\\C:\\windows\\system32\\UIEXTN03.DLL\0\0"
                           L"\\??\\C:\\x\\JPPROC03.dll\0!\\??\\C:\\x\\new.dll\0"
                           L"\\??\\C:\\windows\\system32\\Rmlog_03.unm\0\0\0",
                           140);
// Only the package's plain deletes change, with the first character of their extension becoming an
// underscore: DLL to _LL and unm to _nm. The foreign file and the JPPROC03 rename pair stay as
// they were.
const std::wstring kAfter(L"\\??\\C:\\\u0444\u0430\u0439\u043b\\other.dll\0\0"
                          L"\\??\\C:\\windows\\system32\\UIEXTN03._LL\0\0"
                          L"\\??\\C:\\x\\JPPROC03.dll\0!\\??\\C:\\x\\new.dll\0"
                          L"\\??\\C:\\windows\\system32\\Rmlog_03._nm\0\0\0",
                          140);

TEST_F(WinPendingRenames, PackageDeletesAreDefusedThroughTheRegistry) {
  // The value must end in two NULs: the last string's own NUL and the one that ends the list.
  ASSERT_EQ(kBefore.back(), L'\0');
  ASSERT_EQ(kBefore[kBefore.size() - 2], L'\0');
  // The log lists UIEXTN03.DLL as a file and JPPROC03 as the first print processor, which becomes
  // JPPROC03.dll; the log's own name is always added.
  WriteLog("[011.Files]\r\nUIEXTN03.DLL=1\r\n[011.PrintProcessors]\r\nJPPROC03\r\n");
  WriteValue(MultiSz(kBefore));
  Defuse();
  const std::optional<SavedValue> after = ReadValue();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->type, static_cast<DWORD>(REG_MULTI_SZ));
  EXPECT_EQ(after->bytes, MultiSz(kAfter).bytes);
}

TEST_F(WinPendingRenames, AnEmptyLogOrNoMatchLeavesTheValueAsItWas) {
  // The value holds the package's deletes, but an empty log is no list.
  WriteValue(MultiSz(kBefore));
  // An empty log is refused by its size before any section is read.
  WriteLog("");
  Defuse();
  EXPECT_EQ(ReadValue()->bytes, MultiSz(kBefore).bytes);
  // The names are now NOTOURS.DLL and the log itself, and neither of them is in the value.
  WriteLog("[011.Files]\r\nNOTOURS.DLL\r\n");
  const std::wstring theirs(L"C:\\x\\their.dll\0\0\0", 17);
  WriteValue(MultiSz(theirs));
  Defuse();
  EXPECT_EQ(ReadValue()->bytes, MultiSz(theirs).bytes);
}

}  // namespace
