// What the core stand-ins' tests share: the test's own folder, a device
// info block for a model file, and typed exports of a loaded module.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ddm_core.h"

namespace coretest {

// The folder of the test program (bin/, where the stand-ins and the model
// file are), with a trailing backslash.
inline std::string ExeDir() {
  char exe[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string path(exe, length);
  return path.substr(0, path.find_last_of("\\/") + 1);
}

inline std::string ModelPath() { return ExeDir() + "T7110DN.DAT"; }

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A device info block as the printer interface DLL builds it.
struct Block {
  explicit Block(std::string data_file, std::string printer = "tintora 7110DN test")
      : printer_name(std::move(printer)), data(std::move(data_file)) {
    info.Signature = CDDM_DEVICE_INFO_SIGNATURE;
    info.Size = sizeof info;
    info.pPrinterName = printer_name.data();
    info.pDriverName = driver.data();
    info.pDataFile = data.data();
    info.pPortName = port.data();
  }
  Block(const Block&) = delete;
  PCDDM_DEVICE_INFO get() { return &info; }

  std::string printer_name;
  std::string driver = "TARVIN MOREX tintora 7110DN";
  std::string data;
  std::string port = "LPT1:";
  CDDM_DEVICE_INFO info = {};
};

// A module loaded for one test, with its exports by type.
class Module {
 public:
  explicit Module(const char* name) : module_(LoadLibraryA(name)) {}
  ~Module() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  Module(const Module&) = delete;
  bool loaded() const { return module_ != nullptr; }
  template <typename F>
  F Get(const char* name) const {
    F f = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }

 private:
  HMODULE module_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    SetEnvironmentVariableA(name, value.c_str());
  }
  ~ScopedEnv() { SetEnvironmentVariableA(name_, nullptr); }

 private:
  const char* name_;
};

}  // namespace coretest
