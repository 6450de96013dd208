// Which CMM a transform gets: SelectCMM against the registry's ICMatchers
// values and where the module is loaded from. The selection is
// process-wide, so every case runs cmshim_probe in a fresh process. The
// cases register their stand-ins under ICMatchers and restore the key.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cmm_probe.h"
#include "lab_conversion.h"
#include "shim_api.h"
#include "synthetic_profile.h"

namespace {

const char kMatchersKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ICM\\ICMatchers";

std::string TempDirectory() {
  char temp[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, temp);
  std::string directory(temp, length);
  if (!directory.empty() && directory.back() == '\\') directory.pop_back();
  return directory;
}

DWORD IdOf(const char* text) {
  DWORD id = 0;
  for (int i = 0; i < 4; ++i) id = id << 8 | uint8_t(text[i]);
  return id;
}

// ICMatchers values set for a test; the previous ones come back after it.
class Matchers {
 public:
  Matchers() {
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, kMatchersKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  }
  ~Matchers() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->existed) {
        RegSetValueExA(key_, it->name.c_str(), 0, it->type, it->data.data(), DWORD(it->data.size()));
      } else {
        RegDeleteValueA(key_, it->name.c_str());
      }
    }
    RegCloseKey(key_);
  }

  // Registers a CMM the way installers do, with the system's RegisterCMMA;
  // Wine's accepts the call without writing, so the value is then written
  // as the system writes it: the id's bytes, most significant first.
  void Register(const char* id, const std::string& dll) {
    Save(id);
    HMODULE mscms = LoadLibraryA("mscms.dll");
    using RegisterCmm = BOOL(WINAPI*)(PCSTR, DWORD, PCSTR);
    const auto register_cmm = reinterpret_cast<RegisterCmm>(
        reinterpret_cast<void (*)()>(GetProcAddress(mscms, "RegisterCMMA")));
    if (register_cmm != nullptr) register_cmm(nullptr, IdOf(id), dll.c_str());
    FreeLibrary(mscms);
    if (RegQueryValueExA(key_, id, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      Set(id, REG_SZ, dll.c_str(), DWORD(dll.size() + 1));
    }
  }

  void Set(const char* id, DWORD type, const void* data, DWORD size) {
    Save(id);
    RegSetValueExA(key_, id, 0, type, static_cast<const BYTE*>(data), size);
  }

 private:
  struct Saved {
    std::string name;
    bool existed;
    DWORD type;
    std::vector<BYTE> data;
  };
  void Save(const char* id) {
    Saved saved{id, false, 0, std::vector<BYTE>(4096)};
    DWORD size = DWORD(saved.data.size());
    saved.existed = RegQueryValueExA(key_, id, nullptr, &saved.type, saved.data.data(), &size) == ERROR_SUCCESS;
    saved.data.resize(saved.existed ? size : 0);
    saved_.push_back(saved);
  }

  HKEY key_ = nullptr;
  std::vector<Saved> saved_;
};

// Runs the probe with `arguments`; its output lines.
std::vector<std::string> RunProbe(const std::string& arguments) {
  const std::string output = TempDirectory() + "\\cmshim-probe.out";
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = file;
  startup.hStdError = file;
  PROCESS_INFORMATION process = {};
  std::string command = "\"" + shim_api::ExeDirectory() + "\\cmshim_probe.exe\" " + arguments;
  std::vector<std::string> lines;
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    lines.push_back("cannot start the probe");
  }
  CloseHandle(file);
  std::ifstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  DeleteFileA(output.c_str());
  return lines;
}

std::string Converted(uint16_t l, uint16_t a, uint16_t b) {
  const cmmeng::Cmyk c = cmmeng::Convert(l, a, b, false);
  char text[64];
  std::snprintf(text, sizeof text, "%u,%u,%u,%u", c.c, c.m, c.y, c.k);
  return text;
}

class CmmSelection : public testing::Test {
 protected:
  void SetUp() override {
    profile_ = TempDirectory() + "\\cmshim-selection.icc";
    const std::vector<uint8_t> bytes = synthetic_profile::Profile();
    std::ofstream(profile_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void TearDown() override { DeleteFileA(profile_.c_str()); }

  // The module the stand-in says it is, from its CMCreateTransformA line.
  static std::string LoadedModule(const cmm_probe::Probe& cmm) {
    const std::vector<std::string> calls = cmm.Calls("CMCreateTransformA");
    if (calls.empty()) return "";
    const size_t at = calls[0].find("module=") + 7;
    return calls[0].substr(at, calls[0].find(' ', at) - at);
  }

  std::string profile_;
  Matchers matchers_;
};

TEST_F(CmmSelection, SelectCmmTakesOnlyUsableRegistryValues) {
  matchers_.Register("TSTA", "CMMENG03.DLL");
  const DWORD number = 1;
  matchers_.Set("TSTD", REG_DWORD, &number, sizeof number);
  matchers_.Set("TSTE", REG_SZ, "", 1);
  const std::string too_long(300, 'x');
  matchers_.Set("TSTL", REG_SZ, too_long.c_str(), DWORD(too_long.size() + 1));
  matchers_.Set("TSTU", REG_SZ, "CMMENG03", 8);  // no terminator stored
  const struct {
    const char* arguments;
    const char* result;
  } cases[] = {
      {"select=TSTA", "select 1 0"},
      {"select=TSTZ", "select 0 2"},        // no such value
      {"select=0x54530041", "select 0 87"}, // a zero byte
      {"select=0x00000000", "select 0 87"},
      {"select=TSTD", "select 0 2"},        // not REG_SZ
      {"select=TSTE", "select 0 2"},        // empty
      {"select=TSTL", "select 0 2"},        // longer than MAX_PATH
      {"select=TSTU", "select 1 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunProbe(c.arguments), std::vector<std::string>{c.result}) << c.arguments;
  }
}

TEST_F(CmmSelection, TransformsUseTheSelectedModule) {
  const std::string bin = shim_api::ExeDirectory();
  matchers_.Register("TSTA", "CMMENG03.DLL");
  matchers_.Register("TSTN", "CMMNOLAB");
  matchers_.Register("TSTP", bin + "\\CMMNOLAB.DLL");
  matchers_.Register("TSTR", "CMMNORGB.DLL");
  matchers_.Register("TSTM", "NOSUCH03.DLL");
  const std::string create = "create=" + profile_;
  const struct {
    std::string arguments;
    std::vector<std::string> output;
    const char* module;
  } cases[] = {
      {create, {"create 1 0"}, "CMMENG03.DLL"},  // nothing selected: the default
      {"select=TSTZ " + create, {"select 0 2", "create 1 0"}, "CMMENG03.DLL"},
      {"select=TSTA " + create, {"select 1 0", "create 1 0"}, "CMMENG03.DLL"},
      // Without CMLab2CMYK the Lab conversion goes to CMTranslateColors; without
      // CMCheckColors the check is refused.
      {"select=TSTN " + create + " lab=1,2,3 check",
       {"select 1 0", "create 1 0", "lab 1 0 " + Converted(1, 2, 3), "check 0 87 255"}, "CMMNOLAB.DLL"},
      {"select=TSTP " + create + " rgb", {"select 1 0", "create 1 0", "rgb 1 0 254,253,252"}, "CMMNOLAB.DLL"},
      {"select=TSTR " + create, {"select 1 0", "create 0 1154"}, ""},
      {"select=TSTM " + create, {"select 1 0", "create 0 1157"}, ""},
  };
  for (const auto& c : cases) {
    const cmm_probe::Probe cmm;  // a trace of this case's own
    EXPECT_EQ(RunProbe(c.arguments), c.output) << c.arguments;
    EXPECT_EQ(LoadedModule(cmm), c.module) << c.arguments;
    if (c.arguments.find("lab=") != std::string::npos) {
      EXPECT_EQ(cmm.Count("CMTranslateColors"), 1u);
      EXPECT_EQ(cmm.Count("CMLab2CMYK"), 0u);
      EXPECT_EQ(cmm.Count("CMCheckColors"), 0u);
    }
  }
}

// A bare module name is looked for on the safe search path, then beside
// CMSHIM03.DLL; never in the current directory.
TEST_F(CmmSelection, ModulesBesideTheShimButNeverFromTheCurrentDirectory) {
  const std::string bin = shim_api::ExeDirectory();
  const std::string beside = TempDirectory() + "\\cmshim-beside";
  const std::string current = TempDirectory() + "\\cmshim-current";
  CreateDirectoryA(beside.c_str(), nullptr);
  CreateDirectoryA(current.c_str(), nullptr);
  ASSERT_TRUE(CopyFileA((bin + "\\CMSHIM03.DLL").c_str(), (beside + "\\CMSHIM03.DLL").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA((bin + "\\CMMENG03.DLL").c_str(), (beside + "\\CMMOWN03.DLL").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA((bin + "\\CMMENG03.DLL").c_str(), (current + "\\CMMCWD03.DLL").c_str(), FALSE));
  matchers_.Register("TSTO", "CMMOWN03");  // ".DLL" is added for the lookup beside the shim
  matchers_.Register("TSTC", "CMMCWD03.DLL");
  const std::string options = "--shim=" + beside + "\\CMSHIM03.DLL --cwd=" + current + " ";
  const cmm_probe::Probe cmm;

  EXPECT_EQ(RunProbe(options + "select=TSTO create=" + profile_),
            (std::vector<std::string>{"select 1 0", "create 1 0"}));
  EXPECT_EQ(LoadedModule(cmm), "CMMOWN03.DLL");
  EXPECT_EQ(RunProbe(options + "select=TSTC create=" + profile_),
            (std::vector<std::string>{"select 1 0", "create 0 1157"}));

  for (const std::string& file : {beside + "\\CMSHIM03.DLL", beside + "\\CMMOWN03.DLL", current + "\\CMMCWD03.DLL"}) {
    DeleteFileA(file.c_str());
  }
  RemoveDirectoryA(beside.c_str());
  RemoveDirectoryA(current.c_str());
}

}  // namespace
