// Document scripts: plain-text lists of engine calls that ddiplay, the
// driver's tests, the spooler host and the benchmarks play through the
// graphics engine stand-in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine.h"

namespace ddiplay {

// The script format, for a tool's --help.
std::string ScriptHelp();

// The system's TrueType fonts as Wine's drive Z: shows them.
inline constexpr char kDefaultFontDirectory[] = "Z:/usr/share/fonts/truetype";

struct ScriptResult {
  bool ok = true;
  int line = 0;        // line of the first failure
  std::string error;   // what failed there
  std::vector<std::string> log;  // one line per call: what was called and its result
};

struct ScriptState;

// Plays a script against `engine`, whose driver must already be bound.
// Stops at the first call that fails unless the script expects it to.
// Devices still enabled at the end are disabled.
class ScriptRunner {
 public:
  explicit ScriptRunner(gdiengine::Engine* engine);
  ~ScriptRunner();
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  ScriptResult Run(const std::string& script);

  // Where font files named by a relative path are looked for: by default
  // $DDIPLAY_FONTS, else kDefaultFontDirectory.
  void set_font_directory(const std::string& directory);

 private:
  std::unique_ptr<ScriptState> state_;
};

}  // namespace ddiplay
