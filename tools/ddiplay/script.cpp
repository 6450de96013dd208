#include "script.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace ddiplay {

const char kScriptHelp[] = R"(Script format: one engine call per line, arguments as key=value
(values with spaces in double quotes); '#' starts a comment.

  devmode [dpi=N] [orientation=portrait|landscape] [mono=0|1] [copies=N]
          [options=N] [flags=N] [version=N] [private=N] [info=N]
        Sets the devmode used by the next enable or reset (numbers may be
        hexadecimal, 0x...). options is the information block's option
        flags word (0x100 selects job-start value 2), flags the driver flags
        word, version the block's version, private and info the sizes of the
        private part and of the block.
  enable [address=TEXT]     DrvEnablePDEV, DrvCompletePDEV, DrvEnableSurface
  startdoc [name=TEXT] [job=N]
  startpage
  sendpage
  pages count=N             N times startpage and sendpage
  reset                     a ResetDC with the current devmode (DrvResetPDEV)
  escape code=N [in=HEX] [out=N] [expect=N]
                            DrvEscape with the input bytes and an output buffer
                            of N bytes; fails unless the result is expect (or,
                            without expect, neither 0 nor 0xFFFFFFFF)
  enddoc [abort=1]
  disable                   DrvDisableSurface, DrvDisablePDEV
  fail-allocation n=N       the N-th pool allocation from now fails
  fail-write n=N            the N-th EngWritePrinter from now fails
  expect-failure            the next call must fail (the script goes on)
)";

namespace {

bool ParseNumber(const std::string& text, uint32_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != 0 || v > 0xFFFFFFFFull) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), n);
  return wide;
}

// Splits a line into the command and its key=value arguments.
bool Tokenize(const std::string& line, std::string* command,
              std::vector<std::pair<std::string, std::string>>* args, std::string* error) {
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
    if (i < line.size() && line[i] == '=') {
      ++i;
      if (i < line.size() && line[i] == '"') {
        const size_t close = line.find('"', i + 1);
        if (close == std::string::npos) {
          *error = "unterminated quoted value";
          return false;
        }
        value = line.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        value = line.substr(start, i - start);
      }
    }
    if (key.empty()) {
      *error = "argument without a name";
      return false;
    }
    args->emplace_back(key, value);
  }
  return true;
}

const std::string* Find(const std::vector<std::pair<std::string, std::string>>& args,
                        const char* key) {
  for (const auto& [k, v] : args) {
    if (k == key) return &v;
  }
  return nullptr;
}

bool NumberArg(const std::vector<std::pair<std::string, std::string>>& args, const char* key,
               uint32_t* value, std::string* error) {
  const std::string* text = Find(args, key);
  if (text == nullptr) return true;
  if (!ParseNumber(*text, value)) {
    *error = std::string("bad number for ") + key + ": '" + *text + "'";
    return false;
  }
  return true;
}

bool ParseHex(const std::string& text, std::vector<uint8_t>* out) {
  std::string digits;
  for (char c : text) {
    if (c != ' ' && c != ',') digits += c;
  }
  if (digits.size() % 2 != 0) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    uint32_t v;
    if (!ParseNumber("0x" + digits.substr(i, 2), &v)) return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

std::string Bool(BOOL result) { return result ? "TRUE" : "FALSE"; }

}  // namespace

bool ScriptRunner::SetDevmode(const Args& args, std::string* error) {
  gdiengine::DevmodeOptions o;
  if (const std::string* orientation = Find(args, "orientation")) {
    if (*orientation == "landscape") {
      o = gdiengine::Landscape(o);
    } else if (*orientation != "portrait") {
      *error = "orientation is portrait or landscape";
      return false;
    }
  }
  uint32_t dpi = o.dpi, mono = 0, copies = o.copies;
  if (!NumberArg(args, "dpi", &dpi, error) || !NumberArg(args, "mono", &mono, error) ||
      !NumberArg(args, "copies", &copies, error) ||
      !NumberArg(args, "options", &o.option_flags, error) ||
      !NumberArg(args, "flags", &o.driver_flags, error) ||
      !NumberArg(args, "version", &o.info_version, error) ||
      !NumberArg(args, "private", &o.private_size, error) ||
      !NumberArg(args, "info", &o.info_size, error)) {
    return false;
  }
  if (dpi == 0 || dpi > 4800 || copies > 0xFFFF || o.private_size + o.info_size > 0xFFFF) {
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
  o.dpi = dpi;
  o.copies = static_cast<uint16_t>(copies);
  if (mono) o.driver_flags |= 1;
  options_ = o;
  devmode_ = gdiengine::BuildDevmode(o);
  return true;
}

bool ScriptRunner::Execute(const std::string& command, const Args& args, std::string* error,
                           std::string* log) {
  auto need_device = [&] {
    if (device_ == nullptr) *error = "no device is enabled";
    return device_ != nullptr;
  };
  if (command == "devmode") return SetDevmode(args, error);
  if (command == "enable") {
    if (const std::string* address = Find(args, "address")) address_ = Widen(*address);
    if (device_ != nullptr) {
      *error = "a device is already enabled";
      return false;
    }
    device_ = engine_->EnableDevice(devmode_, address_);
    *log = std::string("DrvEnablePDEV -> ") + (device_ ? "PDEV" : "NULL");
    return device_ != nullptr;
  }
  if (command == "fail-allocation" || command == "fail-write") {
    uint32_t n = 0;
    if (!NumberArg(args, "n", &n, error)) return false;
    if (command == "fail-allocation") {
      engine_->FailAllocation(n);
    } else {
      engine_->FailWrite(n);
    }
    return true;
  }
  if (!need_device()) return false;

  BOOL result = FALSE;
  if (command == "startdoc") {
    uint32_t job = 1;
    if (!NumberArg(args, "job", &job, error)) return false;
    const std::string* name = Find(args, "name");
    const std::wstring wide = name ? Widen(*name) : std::wstring();
    result = engine_->StartDoc(device_, name ? wide.c_str() : nullptr, job);
    *log = "DrvStartDoc -> " + Bool(result);
  } else if (command == "startpage") {
    result = engine_->StartPage(device_);
    *log = "DrvStartPage -> " + Bool(result);
  } else if (command == "sendpage") {
    result = engine_->SendPage(device_);
    *log = "DrvSendPage -> " + Bool(result);
  } else if (command == "pages") {
    uint32_t count = 1;
    if (!NumberArg(args, "count", &count, error)) return false;
    result = TRUE;
    for (uint32_t i = 0; result && i < count; ++i) {
      result = engine_->StartPage(device_) && engine_->SendPage(device_);
    }
    *log = "pages -> " + Bool(result);
  } else if (command == "reset") {
    gdiengine::Engine::Device* fresh = engine_->ResetDevice(device_, devmode_);
    if (fresh != nullptr) device_ = fresh;
    result = fresh != nullptr;
    *log = "DrvResetPDEV -> " + Bool(result);
  } else if (command == "escape") {
    uint32_t code = 0, out_size = 0;
    std::vector<uint8_t> input;
    if (!Find(args, "code")) {
      *error = "escape needs code=N";
      return false;
    }
    if (!NumberArg(args, "code", &code, error) || !NumberArg(args, "out", &out_size, error)) {
      return false;
    }
    if (const std::string* in = Find(args, "in"); in && !ParseHex(*in, &input)) {
      *error = "in= takes hexadecimal bytes";
      return false;
    }
    std::vector<uint8_t> output(out_size);
    const ULONG r = engine_->Escape(device_, code, input.size(), input.empty() ? nullptr : input.data(),
                                    out_size, output.empty() ? nullptr : output.data());
    std::ostringstream text;
    text << "DrvEscape(" << code << ") -> " << r;
    *log = text.str();
    uint32_t expected = 0;
    if (const std::string* e = Find(args, "expect")) {
      if (!ParseNumber(*e, &expected)) {
        *error = "bad number for expect";
        return false;
      }
      result = r == expected;
    } else {
      result = r != 0 && r != 0xFFFFFFFF;
    }
  } else if (command == "enddoc") {
    uint32_t abort = 0;
    if (!NumberArg(args, "abort", &abort, error)) return false;
    result = engine_->EndDoc(device_, abort ? ED_ABORTDOC : 0);
    *log = "DrvEndDoc -> " + Bool(result);
  } else if (command == "disable") {
    engine_->DisableDevice(device_);
    device_ = nullptr;
    *log = "DrvDisablePDEV";
    return true;
  } else {
    *error = "unknown command '" + command + "'";
    return false;
  }
  if (!result) *error = command + " failed";
  return result != FALSE;
}

ScriptResult ScriptRunner::Run(const std::string& script) {
  ScriptResult result;
  std::istringstream lines(script);
  std::string line;
  bool expect_failure = false;
  for (int number = 1; std::getline(lines, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::string command, error, log;
    Args args;
    if (!Tokenize(line, &command, &args, &error)) {
      result.ok = false;
      result.line = number;
      result.error = error;
      break;
    }
    if (command.empty()) continue;
    if (command == "expect-failure") {
      expect_failure = true;
      continue;
    }
    const bool ok = Execute(command, args, &error, &log);
    if (!log.empty()) result.log.push_back(log);
    if (ok == expect_failure) {
      result.ok = false;
      result.line = number;
      result.error = expect_failure ? command + " succeeded but was expected to fail" : error;
      break;
    }
    expect_failure = false;
  }
  if (device_ != nullptr) {
    engine_->DisableDevice(device_);
    device_ = nullptr;
  }
  return result;
}

}  // namespace ddiplay
