// Document scripts: plain-text lists of engine calls that ddiplay, the
// driver's tests, the spooler host and the benchmarks play through the
// graphics engine stand-in.
#pragma once

#include <cstdint>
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

// Checks a wide devmode as an application hands it to a device context
// (public part, private part, the device-module information block behind
// it) and returns it: the bytes must be exactly dmSize + dmDriverExtra long
// and hold a block the driver can read. Empty with `error` set otherwise.
std::vector<uint8_t> CheckDevmode(std::vector<uint8_t> bytes, std::string* error);
// Reads a devmode file and checks it as above.
std::vector<uint8_t> ReadDevmodeFile(const std::string& path, std::string* error);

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

  // The devmode of the first enable, in place of the one the devmode
  // builder makes (see ReadDevmodeFile). A script's own devmode command
  // still replaces it for the enable or reset that follows.
  void set_devmode(std::vector<uint8_t> devmode);

 private:
  std::unique_ptr<ScriptState> state_;
};

}  // namespace ddiplay
