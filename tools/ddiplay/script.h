// Document scripts: plain-text lists of engine calls that ddiplay and the
// driver's tests play through the graphics engine stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devmode_builder.h"
#include "engine.h"

namespace ddiplay {

extern const char kScriptHelp[];

struct ScriptResult {
  bool ok = true;
  int line = 0;        // line of the first failure
  std::string error;   // what failed there
  std::vector<std::string> log;  // one line per call: what was called and its result
};

// Plays a script against `engine`, whose driver must already be bound.
// Stops at the first call that fails unless the script expects it to.
// Devices still enabled at the end are disabled.
class ScriptRunner {
 public:
  explicit ScriptRunner(gdiengine::Engine* engine) : engine_(engine) {}
  ScriptResult Run(const std::string& script);

 private:
  using Args = std::vector<std::pair<std::string, std::string>>;
  bool Execute(const std::string& command, const Args& args, std::string* error,
               std::string* log);
  bool SetDevmode(const Args& args, std::string* error);

  gdiengine::Engine* engine_;
  gdiengine::DevmodeOptions options_;
  std::vector<uint8_t> devmode_ = gdiengine::BuildDevmode(options_);
  std::wstring address_ = L"\\\\.\\TINTORA1";
  gdiengine::Engine::Device* device_ = nullptr;
};

}  // namespace ddiplay
