// The user-mode spool forwarder, through its x64 test build SPLDRV_T.DLL,
// loaded from folders where different SPLDRVX_U builds lie beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// If the path has no backslash, npos + 1 wraps to 0 and the result is an empty string.
std::string BinDirectory() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string directory = path;
  return directory.substr(0, directory.find_last_of('\\') + 1);
}

// The cast goes through void (*)() to turn GetProcAddress's result into the wanted function type;
// the result is null when the export is missing.
template <typename F>
F Export(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Loads SPLDRV_T.DLL from a folder under the test's directory, so folder must be empty or end in a
// backslash; module is null when the load fails.
struct Forwarder {
  explicit Forwarder(const std::string& folder)
      : module(LoadLibraryA((BinDirectory() + folder + "SPLDRV_T.DLL").c_str())) {}
  ~Forwarder() {
    if (module != nullptr) FreeLibrary(module);
  }
  // Each call looks the export up again and calls it without a null check, so module must be
  // loaded first, which each test asserts.
  HANDLE StartDoc(HANDLE printer, DWORD job) {
    return Export<HANDLE(WINAPI*)(HANDLE, DWORD)>(module, "DrvSplStartDoc")(printer, job);
  }
  BOOL Write(HANDLE handle, void* bytes, DWORD size, DWORD* written) {
    return Export<BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD)>(module, "DrvSplWritePrinter")(
        handle, bytes, size, written);
  }
  // Covers the exports that take one handle and return BOOL.
  BOOL Call(const char* name, HANDLE handle) {
    return Export<BOOL(WINAPI*)(HANDLE)>(module, name)(handle);
  }
  void Close(HANDLE handle) { Export<VOID(WINAPI*)(HANDLE)>(module, "DrvSplClose")(handle); }

  HMODULE module;
};

// What the loaded SPLDRVX_U logged.
std::string TargetLog() {
  // GetModuleHandleA takes no reference, so this neither keeps the target loaded nor unloads it.
  HMODULE target = GetModuleHandleA("SPLDRVX_U.DLL");
  if (target == nullptr) return "(not loaded)";
  char log[2048];
  Export<DWORD(WINAPI*)(LPSTR, DWORD)>(target, "SplDrvxGetLog")(log, sizeof log);
  return log;
}

// Formats one line ending in a newline, cut at 159 characters, for building the expected log.
std::string Line(const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return std::string(line) + "\n";
}

TEST(Forwarder, PassesEveryCallAndResultUnchanged) {
  {
    Forwarder forwarder("");
    ASSERT_NE(forwarder.module, nullptr);
    const HANDLE printer = reinterpret_cast<HANDLE>(0x1234);
    HANDLE driver = forwarder.StartDoc(printer, 42);
    // The target is expected to return 0x5000 plus the job id, so this shows the handle came
    // through unchanged.
    EXPECT_EQ(driver, reinterpret_cast<HANDLE>(0x5000 + 42));
    char bytes[10] = {};
    // written starts at 99, so the 5 checked next can only have come from the target.
    DWORD written = 99;
    EXPECT_TRUE(forwarder.Write(driver, bytes, sizeof bytes, &written));
    EXPECT_EQ(written, 5u);
    EXPECT_FALSE(forwarder.Write(driver, bytes, 0, &written));
    // The default build has all four optional exports, and each is expected to answer TRUE.
    for (const char* call : {"DrvSplStartPage", "DrvSplEndPage", "DrvSplEndDoc", "DrvSplAbort"}) {
      EXPECT_TRUE(forwarder.Call(call, driver)) << call;
    }
    forwarder.Close(driver);
    // The log should show each call exactly once, in the order made, with the same handles and
    // buffer pointer.
    EXPECT_EQ(TargetLog(), Line("DrvSplStartDoc %p 42", printer) +
                               Line("DrvSplWritePrinter %p %p 10", driver, bytes) +
                               Line("DrvSplWritePrinter %p %p 0", driver, bytes) +
                               Line("DrvSplStartPage %p", driver) +
                               Line("DrvSplEndPage %p", driver) + Line("DrvSplEndDoc %p", driver) +
                               Line("DrvSplAbort %p", driver) + Line("DrvSplClose %p", driver));
  }
  // Once the forwarder is destroyed at the end of the block, the target must be unloaded too.
  EXPECT_EQ(GetModuleHandleA("SPLDRVX_U.DLL"), nullptr) << "released with the forwarder";
}

TEST(Forwarder, CallsTheTargetLacksReturnFalse) {
  // This folder's target has only the required exports, so optional calls return FALSE without
  // reaching it and leave no log line.
  Forwarder forwarder("spldrvx-required-only\\");
  ASSERT_NE(forwarder.module, nullptr);
  HANDLE driver = forwarder.StartDoc(nullptr, 1);
  for (const char* call : {"DrvSplStartPage", "DrvSplEndPage", "DrvSplAbort"}) {
    EXPECT_FALSE(forwarder.Call(call, driver)) << call;
  }
  // DrvSplEndDoc is required, so it is forwarded and logged.
  EXPECT_TRUE(forwarder.Call("DrvSplEndDoc", driver));
  forwarder.Close(driver);
  EXPECT_EQ(TargetLog(), Line("DrvSplStartDoc %p 1", nullptr) + Line("DrvSplEndDoc %p", driver) +
                             Line("DrvSplClose %p", driver));
}

TEST(Forwarder, RefusesToLoadWithoutItsTargetOrARequiredExport) {
  // One folder has no target at all, and the other has a target without DrvSplClose; either way
  // the forwarder must fail to load.
  for (const char* folder : {"spldrv-alone\\", "spldrvx-no-close\\"}) {
    SCOPED_TRACE(folder);
    Forwarder forwarder(folder);
    EXPECT_EQ(forwarder.module, nullptr);
    // Checks that a failed load also frees a target it had already loaded.
    EXPECT_EQ(GetModuleHandleA("SPLDRVX_U.DLL"), nullptr) << "no target left loaded";
  }
}

}  // namespace
