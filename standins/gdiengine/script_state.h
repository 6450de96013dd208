// Inside the document-script runner: what a script has set up so far, the
// argument readers, and the command tables the runner dispatches through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "devmode_builder.h"
#include "engine.h"
#include "objects.h"
#include "truetype.h"

namespace ddiplay {

// A command's key=value arguments in script order.
using Args = std::vector<std::pair<std::string, std::string>>;

struct ScriptState {
  gdiengine::Engine* engine = nullptr;
  gdiengine::DevmodeOptions options;
  std::vector<uint8_t> devmode = gdiengine::BuildDevmode(options);
  std::wstring address = L"\\\\.\\TINTORA1";
  gdiengine::Engine::Device* device = nullptr;

  std::string font_directory;
  std::map<std::string, std::unique_ptr<gdiengine::Bitmap>> bitmaps;
  std::map<std::string, std::unique_ptr<gdiengine::BrushObject>> brushes;
  std::map<std::string, std::unique_ptr<gdiengine::ClipObject>> clips;
  std::map<std::string, std::unique_ptr<gdiengine::FontObject>> fonts;
  std::map<std::string, std::shared_ptr<const gdiengine::TrueTypeFace>> faces;
  uint32_t next_clip_uniq = 1;
};

// One command: false with `error` set when it fails; `log` says what was
// called and its result.
struct CommandCall {
  ScriptState& state;
  const std::string& command;
  const Args& args;
  std::string* error;
  std::string* log;
};
using CommandHandler = bool (*)(const CommandCall& call);

struct Command {
  const char* name;
  CommandHandler handler;  // null: a directive the runner itself follows
  bool needs_device;
  const char* help;        // its lines in the help text
};

// The tables, each with the help text around its commands'.
struct CommandGroup {
  const char* introduction;
  std::span<const Command> commands;
  const char* closing;
};
extern const CommandGroup kDeviceCommands;   // devmode, document and page calls
extern const CommandGroup kObjectCommands;   // bitmaps, brushes, clips, fonts
extern const CommandGroup kDrawingCommands;  // drawing calls on the open page

// ---- Argument readers ----

const std::string* Find(const Args& args, const char* key);
bool ParseNumber(const std::string& text, uint32_t* value);
// Absent arguments leave `value` as it is and succeed.
bool NumberArg(const Args& args, const char* key, uint32_t* value, std::string* error);
bool ParseHex(const std::string& text, std::vector<uint8_t>* out);
std::wstring Widen(const std::string& utf8);
std::string Bool(BOOL result);
// A comma-separated list of `count` numbers (any count when 0); false with
// an empty error when the argument is absent.
bool ListArg(const Args& args, const char* key, size_t count, std::vector<double>* values,
             std::string* error);
bool RectArg(const Args& args, const char* key, RECTL* rect, std::string* error);
bool PointArg(const Args& args, const char* key, POINTL* point, std::string* error);
// #RRGGBB, or a device value (red in the low byte).
bool ParseColor(const std::string& text, uint32_t* color);
bool ColorArg(const Args& args, const char* key, uint32_t* color, std::string* error);
// SHAPE arguments: path, rect, ellipse or star. False with an empty error
// when there is none.
bool ShapeArg(const Args& args, gdiengine::PathObject* path, std::string* error);

}  // namespace ddiplay
