// Document scripts: plain-text lists of engine calls that ddiplay and the
// driver's tests play through the graphics engine stand-in.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devmode_builder.h"
#include "engine.h"
#include "objects.h"
#include "truetype.h"

namespace ddiplay {

extern const char kScriptHelp[];

// The system's TrueType fonts as Wine's drive Z: shows them.
inline constexpr char kDefaultFontDirectory[] = "Z:/usr/share/fonts/truetype";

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

  // Where font files named by a relative path are looked for: by default
  // $DDIPLAY_FONTS, else kDefaultFontDirectory.
  void set_font_directory(const std::string& directory) { font_directory_ = directory; }

 private:
  using Args = std::vector<std::pair<std::string, std::string>>;
  bool Execute(const std::string& command, const Args& args, std::string* error,
               std::string* log);
  bool SetDevmode(const Args& args, std::string* error);
  // Engine objects a script names: bitmaps, brushes, clips and fonts.
  bool Define(const std::string& command, const Args& args, std::string* error);
  // Drawing calls; `handled` is false for other commands.
  bool Draw(const std::string& command, const Args& args, bool* handled, std::string* error,
            std::string* log);
  static std::string DefaultFontDirectory();

  gdiengine::Engine* engine_;
  gdiengine::DevmodeOptions options_;
  std::vector<uint8_t> devmode_ = gdiengine::BuildDevmode(options_);
  std::wstring address_ = L"\\\\.\\TINTORA1";
  gdiengine::Engine::Device* device_ = nullptr;

  std::string font_directory_ = DefaultFontDirectory();
  std::map<std::string, std::unique_ptr<gdiengine::Bitmap>> bitmaps_;
  std::map<std::string, std::unique_ptr<gdiengine::BrushObject>> brushes_;
  std::map<std::string, std::unique_ptr<gdiengine::ClipObject>> clips_;
  std::map<std::string, std::unique_ptr<gdiengine::FontObject>> fonts_;
  std::map<std::string, std::shared_ptr<const gdiengine::TrueTypeFace>> faces_;
  uint32_t next_clip_uniq_ = 1;
};

}  // namespace ddiplay
