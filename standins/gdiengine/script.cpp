// The document-script runner: reads a script line by line and runs each
// command through the table of its group. This file holds the runner and
// the device, document and page commands; script_objects.cpp and
// script_drawing.cpp hold the engine objects and the drawing calls.
#include "script.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "byteorder.h"
#include "devmode_layout.h"
#include "input_checks.h"
#include "script_state.h"

namespace ddiplay {
namespace {

// Splits a line into the command and its key=value arguments.
bool Tokenize(const std::string& line, std::string* command,
              Args* args, std::string* error) {
  // i is the one cursor both lambdas share. word stops at blanks and at '=', so in "a=b" the
  // command is a; the loop then meets '=' with an empty key and fails with "argument without a
  // name".
  size_t i = 0;
  auto skip_space = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
  };
  auto word = [&] {
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
           line[i] != '=') {
      ++i;
    }
    return line.substr(start, i - start);
  };
  skip_space();
  *command = word();
  for (skip_space(); i < line.size(); skip_space()) {
    std::string key = word();
    std::string value;
    // A key with no '=' gets an empty value.
    if (i < line.size() && line[i] == '=') {
      ++i;
      // A quoted value runs to the next double quote, with no escapes. Text right after the
      // closing quote begins the next argument, so a="x"y adds an argument named y.
      if (i < line.size() && line[i] == '"') {
        const size_t close = line.find('"', i + 1);
        if (close == std::string::npos) {
          *error = "unterminated quoted value";
          return false;
        }
        value = line.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        // An unquoted value runs to the next blank and may itself contain '=' and '"'.
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        value = line.substr(start, i - start);
      }
    }
    if (key.empty()) {
      *error = "argument without a name";
      return false;
    }
    // Arguments keep their order, and repeated keys are all kept.
    args->emplace_back(key, value);
  }
  return true;
}

// A comment starts with '#' at the start of a line or after a blank,
// outside quotes; "color=#FF0000" is a value.
size_t CommentStart(const std::string& line) {
  // Every double quote toggles quoting. In fill color=#FF0000 # red, the first '#' follows '=' and
  // stays, while the second follows a blank and starts the comment.
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == '#' && !quoted && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return i;
    }
  }
  return line.size();
}

std::string DefaultFontDirectory() {
  const char* chosen = std::getenv("DDIPLAY_FONTS");
  // A DDIPLAY_FONTS that is set but empty counts as unset.
  return chosen != nullptr && *chosen != 0 ? chosen : kDefaultFontDirectory;
}

// ---- Device, document and page commands ----

bool SetDevmode(const CommandCall& call) {
  const Args& args = call.args;
  std::string* error = call.error;
  // Each devmode command starts from the defaults, so any argument it leaves out reverts to its
  // default rather than keeping the value from an earlier devmode.
  gdiengine::DevmodeOptions o;
  if (const std::string* orientation = Find(args, "orientation")) {
    if (*orientation == "landscape") {
      // Landscape is applied before the sizes are scaled, so the scaling acts on its values.
      o = gdiengine::Landscape(o);
    } else if (*orientation != "portrait") {
      *error = "orientation is portrait or landscape";
      return false;
    }
  }
  uint32_t dpi = o.dpi, mono = 0, copies = o.copies;
  // The chain stops at the first argument NumberArg rejects, leaving that argument's error in
  // place.
  if (!NumberArg(args, "dpi", &dpi, error) || !NumberArg(args, "mono", &mono, error) ||
      !NumberArg(args, "copies", &copies, error) ||
      !NumberArg(args, "options", &o.option_flags, error) ||
      !NumberArg(args, "flags", &o.driver_flags, error) ||
      !NumberArg(args, "version", &o.info_version, error) ||
      !NumberArg(args, "private", &o.private_size, error) ||
      !NumberArg(args, "info", &o.info_size, error)) {
    return false;
  }
  // Each size alone first, so that their sum cannot wrap.
  if (dpi == 0 || dpi > 4800 || copies > 0xFFFF || o.private_size > 0xFFFF ||
      o.info_size > 0xFFFF - o.private_size) {
    *error = "devmode values out of range";
    return false;
  }
  // Sizes follow the resolution; the defaults describe A4 at 600 dpi.
  auto scale = [&](uint32_t v) { return static_cast<uint32_t>(uint64_t(v) * dpi / o.dpi); };
  o.phys_width = scale(o.phys_width);
  o.phys_height = scale(o.phys_height);
  o.offset_x = scale(o.offset_x);
  o.offset_y = scale(o.offset_y);
  o.width = scale(o.width);
  o.height = scale(o.height);
  // The new resolution is stored only after scaling, because scale divides by the old one.
  o.dpi = dpi;
  o.copies = static_cast<uint16_t>(copies);
  // Both the options and the bytes built from them are kept for the next enable or reset.
  call.state.options = o;
  call.state.devmode = gdiengine::BuildDevmode(o);
  return true;
}

bool Enable(const CommandCall& call) {
  ScriptState& s = call.state;
  // The address is taken before the enabled-device check, so a refused enable still changes it for
  // the next one.
  if (const std::string* address = Find(call.args, "address")) s.address = Widen(*address);
  if (s.device != nullptr) {
    *call.error = "a device is already enabled";
    return false;
  }
  // A null device is logged as NULL and makes the command fail.
  s.device = s.engine->EnableDevice(s.devmode, s.address);
  *call.log = std::string("DrvEnablePDEV -> ") + (s.device ? "PDEV" : "NULL");
  return s.device != nullptr;
}

bool FailAllocation(const CommandCall& call) {
  // n starts at 0 and is passed to the engine as is.
  uint32_t n = 0;
  if (!NumberArg(call.args, "n", &n, call.error)) return false;
  call.state.engine->FailAllocation(n);
  return true;
}

bool FailCreation(const CommandCall& call) {
  uint32_t n = 0;
  if (!NumberArg(call.args, "n", &n, call.error)) return false;
  call.state.engine->FailCreation(n);
  return true;
}

bool FailWrite(const CommandCall& call) {
  uint32_t n = 0;
  if (!NumberArg(call.args, "n", &n, call.error)) return false;
  call.state.engine->FailWrite(n);
  return true;
}

// The result of a driver call: logged, and a failure unless TRUE.
bool Called(const CommandCall& call, const char* function, BOOL result) {
  *call.log = std::string(function) + " -> " + Bool(result);
  // Any nonzero BOOL counts as success; the error names the script command, not the driver
  // function.
  if (!result) *call.error = call.command + " failed";
  return result != FALSE;
}

bool StartDoc(const CommandCall& call) {
  uint32_t job = 1;
  if (!NumberArg(call.args, "job", &job, call.error)) return false;
  const std::string* name = Find(call.args, "name");
  // Without name= the driver gets a null pointer, not an empty string. wide outlives the call, so
  // its c_str stays valid during it.
  const std::wstring wide = name ? Widen(*name) : std::wstring();
  return Called(call, "DrvStartDoc",
                call.state.engine->StartDoc(call.state.device, name ? wide.c_str() : nullptr, job));
}

bool StartPage(const CommandCall& call) {
  return Called(call, "DrvStartPage", call.state.engine->StartPage(call.state.device));
}

bool SendPage(const CommandCall& call) {
  return Called(call, "DrvSendPage", call.state.engine->SendPage(call.state.device));
}

bool Pages(const CommandCall& call) {
  uint32_t count = 1;
  if (!NumberArg(call.args, "count", &count, call.error)) return false;
  gdiengine::Engine* engine = call.state.engine;
  BOOL result = TRUE;
  // The loop stops at the first failing call, and && skips SendPage when StartPage fails; count=0
  // makes no calls and succeeds.
  for (uint32_t i = 0; result && i < count; ++i) {
    result = engine->StartPage(call.state.device) && engine->SendPage(call.state.device);
  }
  return Called(call, "pages", result);
}

bool Reset(const CommandCall& call) {
  ScriptState& s = call.state;
  gdiengine::Engine::Device* fresh = s.engine->ResetDevice(s.device, s.devmode);
  // On failure the old device stays in place and is still the one later commands use.
  if (fresh != nullptr) s.device = fresh;
  return Called(call, "DrvResetPDEV", fresh != nullptr);
}

// The largest output buffer a script may ask an escape for.
constexpr uint32_t kMaxEscapeOutput = 1 << 20;

bool Escape(const CommandCall& call) {
  const Args& args = call.args;
  std::string* error = call.error;
  uint32_t code = 0, out_size = 0;
  std::vector<uint8_t> input;
  // code is required; out defaults to 0, which means an output buffer of no bytes.
  if (!Find(args, "code")) {
    *error = "escape needs code=N";
    return false;
  }
  if (!NumberArg(args, "code", &code, error) || !NumberArg(args, "out", &out_size, error)) {
    return false;
  }
  // The size is checked before the buffer is allocated.
  if (out_size > kMaxEscapeOutput) {
    *error = "out= is at most " + std::to_string(kMaxEscapeOutput) + " bytes";
    return false;
  }
  if (const std::string* in = Find(args, "in"); in && !ParseHex(*in, &input)) {
    *error = "in= takes hexadecimal bytes";
    return false;
  }
  std::vector<uint8_t> output(out_size);
  // Empty buffers go to the driver as null pointers with size 0.
  const ULONG r = call.state.engine->Escape(call.state.device, code, input.size(),
                                            input.empty() ? nullptr : input.data(), out_size,
                                            output.empty() ? nullptr : output.data());
  std::ostringstream text;
  text << "DrvEscape(" << code << ") -> " << r;
  *call.log = text.str();
  bool result;
  uint32_t expected = 0;
  // expect is parsed only after the driver was called and the call logged, so a bad expect fails a
  // command whose escape has already run.
  if (const std::string* e = Find(args, "expect")) {
    if (!ParseNumber(*e, &expected)) {
      *error = "bad number for expect";
      return false;
    }
    result = r == expected;
  } else {
    result = r != 0 && r != 0xFFFFFFFF;
  }
  if (!result) *error = call.command + " failed";
  return result;
}

bool EndDoc(const CommandCall& call) {
  uint32_t abort = 0;
  if (!NumberArg(call.args, "abort", &abort, call.error)) return false;
  // Any nonzero abort= selects ED_ABORTDOC.
  return Called(call, "DrvEndDoc",
                call.state.engine->EndDoc(call.state.device, abort ? ED_ABORTDOC : 0));
}

bool Disable(const CommandCall& call) {
  // The result is not checked. The device pointer is cleared so that later commands needing a
  // device fail with "no device is enabled".
  call.state.engine->DisableDevice(call.state.device);
  call.state.device = nullptr;
  *call.log = "DrvDisablePDEV";
  return true;
}

// Each entry gives the name, the handler, whether an enabled device is needed, and the help text.
// Entries with needs_device false work before enable, which is how devmode and the failure
// counters are set up in advance. The expect-failure entry has no handler, and Run treats a null
// handler as that marker.
constexpr Command kDevice[] = {
    {"devmode", SetDevmode, false,
     "  devmode [dpi=N] [orientation=portrait|landscape] [mono=0|1] [copies=N]\n"
     "          [options=N] [flags=N] [version=N] [private=N] [info=N]\n"
     "        Sets the devmode used by the next enable or reset (numbers may be\n"
     "        hexadecimal, 0x...). options is the information block's option\n"
     "        flags word (0x100 selects job-start value 2), flags the driver flags\n"
     "        word, version the block's version, private and info the sizes of the\n"
     "        private part and of the block.\n"},
    {"enable", Enable, false,
     "  enable [address=TEXT]     DrvEnablePDEV, DrvCompletePDEV, DrvEnableSurface\n"},
    {"startdoc", StartDoc, true, "  startdoc [name=TEXT] [job=N]\n"},
    {"startpage", StartPage, true, "  startpage\n"},
    {"sendpage", SendPage, true, "  sendpage\n"},
    {"pages", Pages, true, "  pages count=N             N times startpage and sendpage\n"},
    {"reset", Reset, true,
     "  reset                     a ResetDC with the current devmode (DrvResetPDEV)\n"},
    {"escape", Escape, true,
     "  escape code=N [in=HEX] [out=N] [expect=N]\n"
     "                            DrvEscape with the input bytes and an output buffer\n"
     "                            of N bytes; fails unless the result is expect (or,\n"
     "                            without expect, neither 0 nor 0xFFFFFFFF)\n"},
    {"enddoc", EndDoc, true, "  enddoc [abort=1]\n"},
    {"disable", Disable, true,
     "  disable                   DrvDisableSurface, DrvDisablePDEV\n"},
    {"fail-allocation", FailAllocation, false,
     "  fail-allocation n=N       the N-th pool allocation from now fails\n"},
    {"fail-creation", FailCreation, false,
     "  fail-creation n=N         the N-th engine object from now (palette, device\n"
     "                            surface, brush realization or clip path) cannot\n"
     "                            be made\n"},
    {"fail-write", FailWrite, false,
     "  fail-write n=N            the N-th EngWritePrinter from now fails\n"},
    {"expect-failure", nullptr, false,
     "  expect-failure            the next call must fail (the script goes on)\n"},
};

// The order of the groups sets both the help order and the lookup order. FindCommand returns the
// first match, so a name in an earlier group hides the same name in a later one.
const CommandGroup* const kGroups[] = {&kDeviceCommands, &kObjectCommands, &kDrawingCommands};

const Command* FindCommand(const std::string& name) {
  for (const CommandGroup* group : kGroups) {
    for (const Command& command : group->commands) {
      if (name == command.name) return &command;
    }
  }
  return nullptr;
}

}  // namespace

// This group comes first in kGroups, so its introduction opens the whole help text; its closing is
// empty.
const CommandGroup kDeviceCommands = {
    "Script format: one engine call per line, arguments as key=value\n"
    "(values with spaces in double quotes); '#' at the start of a line or after a\n"
    "blank starts a comment.\n\n",
    kDevice, ""};

std::string ScriptHelp() {
  std::string help;
  for (const CommandGroup* group : kGroups) {
    help += group->introduction;
    for (const Command& command : group->commands) help += command.help;
    help += group->closing;
  }
  return help;
}

// The font directory is read from the environment once, at construction; set_font_directory can
// replace it later.
ScriptRunner::ScriptRunner(gdiengine::Engine* engine) : state_(std::make_unique<ScriptState>()) {
  state_->engine = engine;
  state_->font_directory = DefaultFontDirectory();
}

ScriptRunner::~ScriptRunner() = default;

void ScriptRunner::set_font_directory(const std::string& directory) {
  state_->font_directory = directory;
}

// The bytes are stored as given, without CheckDevmode, and the state's options are left unchanged.
void ScriptRunner::set_devmode(std::vector<uint8_t> devmode) { state_->devmode = std::move(devmode); }

std::vector<uint8_t> CheckDevmode(std::vector<uint8_t> bytes, std::string* error) {
  namespace layout = devmode_layout;
  char text[160];
  // Both 16-bit fields, dmSize and dmDriverExtra, must be readable, and kDriverExtra + 2 is the
  // end of the latter.
  if (bytes.size() < layout::kDriverExtra + 2) {
    std::snprintf(text, sizeof text, "%zu bytes: too short for dmSize and dmDriverExtra", bytes.size());
    *error = text;
    return {};
  }
  const uint32_t claimed = driver::ClaimedDevmodeSize(bytes.data());
  const uint32_t public_size = bytes::Load16(bytes.data() + layout::kSize);
  // The claimed total must equal the byte count exactly; the message recovers dmDriverExtra as the
  // claimed total minus dmSize.
  if (claimed != bytes.size()) {
    std::snprintf(text, sizeof text, "dmSize %u and dmDriverExtra %u make %u bytes, but there are %zu",
                  public_size, claimed - public_size, claimed, bytes.size());
    *error = text;
    return {};
  }
  driver::DevmodeParts parts;
  // Only then is the public size checked against the wide layout and the private part and
  // information block located; either failure returns an empty vector with its error.
  if (public_size != layout::kPublicSize ||
      !driver::LocateDevmodeParts(bytes.data(), claimed, &parts)) {
    *error = public_size != layout::kPublicSize
                 ? "not a wide devmode (dmSize " + std::to_string(public_size) + ")"
                 : "no device-module information block the driver can read behind the private part";
    return {};
  }
  return bytes;
}

ScriptResult ScriptRunner::Run(const std::string& script) {
  ScriptResult result;
  std::istringstream lines(script);
  std::string line;
  bool expect_failure = false;
  for (int number = 1; std::getline(lines, line); ++number) {
    // The comment is cut off before tokenizing, so nothing after the '#' reaches Tokenize.
    line.resize(CommentStart(line));
    std::string command, error, log;
    Args args;
    // A line that cannot be tokenized stops the run at that line.
    if (!Tokenize(line, &command, &args, &error)) {
      result.ok = false;
      result.line = number;
      result.error = error;
      break;
    }
    if (command.empty()) continue;
    const Command* found = FindCommand(command);
    // expect-failure sets the flag and logs nothing. Blank and comment lines after it leave the
    // flag for the next real command, and a second expect-failure changes nothing.
    if (found != nullptr && found->handler == nullptr) {
      expect_failure = true;
      continue;
    }
    bool ok = false;
    // Unknown commands and a missing device count as failures, just like a failing handler, so
    // they too satisfy a pending expect-failure.
    if (found == nullptr) {
      error = "unknown command '" + command + "'";
    } else if (found->needs_device && state_->device == nullptr) {
      error = "no device is enabled";
    } else {
      ok = found->handler(CommandCall{*state_, command, args, &error, &log});
    }
    // The log line is kept even when this line then stops the run.
    if (!log.empty()) result.log.push_back(log);
    // A mismatch either way stops the run: success when failure was expected, or failure when it
    // was not.
    if (ok == expect_failure) {
      result.ok = false;
      result.line = number;
      result.error = expect_failure ? command + " succeeded but was expected to fail" : error;
      break;
    }
    // The flag covers only the one command after it.
    expect_failure = false;
  }
  // A device still enabled at the end, or when the run stopped early, is disabled, so the next Run
  // starts without one; the rest of the state, such as the devmode, carries over.
  if (state_->device != nullptr) {
    state_->engine->DisableDevice(state_->device);
    state_->device = nullptr;
  }
  return result;
}

std::vector<uint8_t> ReadDevmodeFile(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot be read";
    return {};
  }
  // A devmode is at most 128 KiB: dmSize and dmDriverExtra are 16-bit.
  std::vector<uint8_t> bytes(0x20001);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(file.gcount()));
  return CheckDevmode(std::move(bytes), error);
}

}  // namespace ddiplay
