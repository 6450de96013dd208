/*
 * Parses and plays a line-based script of engine calls. Run cuts off comments, Tokenize splits
 * each line into a command and key=value arguments, and Execute dispatches it: devmode and object
 * definitions work without a device, the eight drawing calls go through Draw, and document calls
 * go straight to the engine. Named bitmaps, brushes, clips and fonts stay in the runner's maps for
 * later lines, and loaded font faces are cached the same way. An expect-failure line inverts the
 * check on the next command, and the first mismatch stops the script with its line number. A
 * device still enabled at the end is disabled before Run returns.
 */
#include "script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace ddiplay {

// Reference text for the script language; every command it lists is one that Execute, Define or
// Draw dispatches on.
const char kScriptHelp[] = R"(Script format: one engine call per line, arguments as key=value
(values with spaces in double quotes); '#' at the start of a line or after a
blank starts a comment.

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

Engine objects, named for the drawing calls (colours #RRGGBB, or a device
value 0x00BBGGRR; coordinates in device pixels, fractions allowed in
shapes; rectangles l,t,r,b with right and bottom exclusive):

  bitmap name=B format=1|4|8|16|24|32|rle4|rle8 width=N height=N [bottomup=1]
         [fill=gradient|checker|rings|bars|quadrants|solid] [cell=N] [color=C]
         [palette=grey|rainbow|C,C,...]
        An engine bitmap. 24- and 32-bit bitmaps hold blue-green-red pixels.
        quadrants paints the top-left, top-right, bottom-left and bottom-right
        quarters with indexes 0 to 3 (red, green, blue and yellow above 8 bits
        per pixel), so that each corner shows where it lands.
  brush name=N solid=C
  brush name=N hatch=horizontal|vertical|fdiagonal|bdiagonal|cross|diagcross
        color=C [background=C]
  brush name=N pattern=B    a pattern brush tiled from bitmap B
  clip name=N rect=l,t,r,b [uniq=N]
  clip name=N SHAPE [uniq=N]  a complex clip region
  clip name=N trivial=1       no clipping (DC_TRIVIAL)
  font name=N file=PATH [index=N] size=POINTS
        A TrueType face (file or collection) realized at POINTS for the
        device's resolution; relative paths are looked up in the font
        directory.

Shapes (SHAPE): path="M x,y L x,y ... C x,y x,y x,y ... Z" (several figures
allowed), rect=l,t,r,b, ellipse=cx,cy,rx,ry, star=cx,cy,radius,points.

Drawing calls on the open page (each fails unless the driver returns TRUE):

  fill SHAPE brush=N [clip=N] [mix=N] [winding=1]       DrvFillPath
  stroke SHAPE (color=C | brush=N) [width=W] [style=a,b,...] [startgap=1]
         [scale=S] [clip=N] [mix=N]
        DrvStrokePath; width=W makes a geometric line W pixels wide (the
        engine fills it when the driver declines it), scale a transform.
  rect dest=l,t,r,b [brush=N] [rop=N] [clip=N]        DrvBitBlt without a source
  blit src=B dest=l,t,r,b [at=x,y] [rop=N] [brush=N] [xlate=X] [clip=N]
  copybits src=B dest=l,t,r,b [at=x,y] [xlate=X] [clip=N]
  stretch src=B dest=l,t,r,b [from=l,t,r,b] [xlate=X] [clip=N]
        DrvStretchBlt; a reversed dest (right < left) mirrors the image.
  readback dest=B rect=l,t,r,b [at=x,y]              DrvCopyBits from the device
  text font=N at=x,y string=TEXT [color=C] [clip=N] [mix=N] [fixed=1]
       [batch=N] [positions=0] [step=dx,dy]
        Text on the baseline at x,y. fixed=1 gives the fixed increment,
        batch the STROBJ_bEnum batch size, positions=0 hides the position
        array, step places glyph i at x + i*dx, y + i*dy.

  xlate=X: palette (the bitmap's palette as a table; default up to 8 bits
  per pixel), vector (the same, found through XLATEOBJ_piVector), trivial,
  swap (default for 24 and 32 bits), 565 (default for 16 bits), 555, invert.
)";

namespace {

using Args = std::vector<std::pair<std::string, std::string>>;

// Base 0 accepts decimal, 0x hexadecimal and leading-0 octal, so "010" reads as 8. Empty text,
// trailing characters, overflow and anything above 32 bits fail. "-1" also fails, because strtoull
// wraps it to the largest value, which is above 0xFFFFFFFF.
bool ParseNumber(const std::string& text, uint32_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != 0 || v > 0xFFFFFFFFull) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// Two passes: the first asks for the length including the terminator, the string is sized without
// it, and the second pass fills it. A conversion that reports 0 gives an empty result.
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
  // i is the cursor shared by both lambdas and the argument loop; each helper advances it past
  // what it consumed.
  size_t i = 0;
  auto skip_space = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
  };
  // A word stops at a blank or at '=', so for "color=#FF0000" it yields the key "color" and leaves
  // i on the '='.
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
  // Each pass reads one argument. A bare word without '=' becomes a key with an empty value, which
  // Find still reports as present.
  for (skip_space(); i < line.size(); skip_space()) {
    std::string key = word();
    std::string value;
    if (i < line.size() && line[i] == '=') {
      ++i;
      // A quoted value runs to the next double quote, blanks included, with no escapes, and the
      // quotes are dropped: name="My doc" gives My doc.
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
    // Reached when a '=' comes where a key should start, as in "=5".
    if (key.empty()) {
      *error = "argument without a name";
      return false;
    }
    // Duplicate keys are all kept in order; Find returns only the first of them.
    args->emplace_back(key, value);
  }
  return true;
}

// Linear search returning the first value stored for key, or null when it is absent. The pointer
// points into args and is valid only while args lives.
const std::string* Find(const std::vector<std::pair<std::string, std::string>>& args,
                        const char* key) {
  for (const auto& [k, v] : args) {
    if (k == key) return &v;
  }
  return nullptr;
}

// An absent key is not an error: value keeps whatever default the caller set, and true is
// returned. Only text that is present but does not parse fails.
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

// Spaces and commas are dropped first, so "de ad,be" and "deadbe" give the same three bytes. An
// odd digit count fails. Each pair is parsed as 0x.., so any non-hex character fails it.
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

// Text for the log lines.
std::string Bool(BOOL result) { return result ? "TRUE" : "FALSE"; }

// A comment starts with '#' at the start of a line or after a blank,
// outside quotes; "color=#FF0000" is a value.
size_t CommentStart(const std::string& line) {
  // quoted flips at every double quote, so a '#' inside a quoted value is kept. A '#' right after
  // '=', as in color=#FF0000, does not follow a blank and also stays.
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == '#' && !quoted && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return i;
    }
  }
  return line.size();
}

// ---- Drawing arguments ----

bool ParseList(const std::string& text, std::vector<double>* values) {
  // Splits on commas and parses each item as a double. An empty item, as in "1,,2", fails. So do
  // NaN, infinities and magnitudes above 1e8, which keeps the later LONG and fixed-point
  // conversions in range. Empty text yields no values and so also fails.
  values->clear();
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(item.c_str(), &end);
    if (item.empty() || *end != 0 || errno != 0 || !std::isfinite(v) || std::fabs(v) > 1e8) {
      return false;
    }
    values->push_back(v);
  }
  return !values->empty();
}

// Three outcomes. An absent key returns false and leaves error untouched. A malformed value, or
// the wrong count, returns false with error set and values cleared. A count of 0 accepts any
// length. Callers tell absence from a bad value by whether error is still empty.
bool ListArg(const Args& args, const char* key, size_t count, std::vector<double>* values,
             std::string* error) {
  const std::string* text = Find(args, key);
  if (text == nullptr) return false;
  if (!ParseList(*text, values) || (count != 0 && values->size() != count)) {
    *error = std::string("bad value for ") + key + ": '" + *text + "'";
    values->clear();
    return false;
  }
  return true;
}

// The rectangle is required, so absence becomes a "missing" error. Values are truncated toward
// zero: 1.9 becomes 1.
bool RectArg(const Args& args, const char* key, RECTL* rect, std::string* error) {
  std::vector<double> v;
  if (!ListArg(args, key, 4, &v, error)) {
    if (error->empty()) *error = std::string("missing ") + key + "=l,t,r,b";
    return false;
  }
  *rect = RECTL{LONG(v[0]), LONG(v[1]), LONG(v[2]), LONG(v[3])};
  return true;
}

// The point is optional: absence returns true and leaves point as the caller preset it (0,0
// everywhere here). Only a malformed value fails.
bool PointArg(const Args& args, const char* key, POINTL* point, std::string* error) {
  std::vector<double> v;
  if (!ListArg(args, key, 2, &v, error)) return error->empty();
  *point = POINTL{LONG(v[0]), LONG(v[1])};
  return true;
}

// #RRGGBB, or a device value (red in the low byte).
bool ParseColor(const std::string& text, uint32_t* color) {
  if (text.size() == 7 && text[0] == '#') {
    uint32_t rgb;
    if (!ParseNumber("0x" + text.substr(1), &rgb)) return false;
    *color = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    return true;
  }
  return ParseNumber(text, color);
}

// Same optional pattern as NumberArg: an absent key leaves color at the caller's default.
bool ColorArg(const Args& args, const char* key, uint32_t* color, std::string* error) {
  const std::string* text = Find(args, key);
  if (text == nullptr) return true;
  if (!ParseColor(*text, color)) {
    *error = std::string("bad colour for ") + key + ": '" + *text + "'";
    return false;
  }
  return true;
}

// A path in the little language of the help text.
bool ParsePath(const std::string& text, gdiengine::PathObject* path, std::string* error) {
  // Tokens are split on blanks. Single letters select the command, and every other token must be
  // an x,y pair.
  std::istringstream in(text);
  std::string token;
  char command = 0;
  std::vector<POINTFIX> pending;
  auto point = [&](const std::string& t, POINTFIX* p) {
    std::vector<double> v;
    if (!ParseList(t, &v) || v.size() != 2) return false;
    *p = gdiengine::FixPoint(v[0], v[1]);
    return true;
  };
  while (in >> token) {
    // Z closes the current figure as soon as it is read.
    if (token.size() == 1 && std::isalpha(static_cast<unsigned char>(token[0]))) {
      command = static_cast<char>(std::toupper(static_cast<unsigned char>(token[0])));
      if (command == 'Z') path->CloseFigure();
      if (command != 'M' && command != 'L' && command != 'C' && command != 'Z') break;
      // pending holds curve control points and restarts at each command letter.
      pending.clear();
      continue;
    }
    POINTFIX p;
    // A coordinate before any command, or directly after Z, is an error.
    if (!point(token, &p) || command == 0 || command == 'Z') {
      *error = "bad path at '" + token + "'";
      return false;
    }
    if (command == 'M') {
      path->MoveTo(p);
      // After an M, further points continue as lines, so "M 0,0 10,0 10,10" gives two segments.
      command = 'L';
    } else if (command == 'L') {
      path->LineTo(p);
    } else {
      // C takes its points three at a time (two control points, then the end point), and each
      // further triple adds another curve.
      pending.push_back(p);
      if (pending.size() == 3) {
        path->BezierTo(pending[0], pending[1], pending[2]);
        pending.clear();
      }
    }
  }
  // Leftover curve points, or a path that never received a point, fail.
  if (!pending.empty() || path->empty()) {
    *error = "incomplete path";
    return false;
  }
  return true;
}

// SHAPE arguments: path, rect, ellipse or star. False with an empty error
// when there is none.
bool ShapeArg(const Args& args, gdiengine::PathObject* path, std::string* error) {
  std::vector<double> v;
  // path= takes precedence; when it is present, rect=, ellipse= and star= are ignored.
  if (const std::string* text = Find(args, "path")) return ParsePath(*text, path, error);
  // An absent rect= leaves error empty, so the next shape is tried. A malformed one sets error;
  // the later checks then also fail, and the final fallback keeps that first message.
  if (ListArg(args, "rect", 4, &v, error)) {
    path->AddRectangle(v[0], v[1], v[2], v[3]);
    return true;
  }
  if (ListArg(args, "ellipse", 4, &v, error)) {
    path->AddEllipse(v[0], v[1], v[2], v[3]);
    return true;
  }
  if (ListArg(args, "star", 4, &v, error)) {
    // A star polygon {n/2}: every second vertex of a regular n-gon.
    const int n = static_cast<int>(v[3]);
    if (n < 5 || n > 99 || n % 2 == 0) {
      *error = "a star has an odd number of points from 5 to 99";
      return false;
    }
    std::vector<POINTFIX> points;
    for (int i = 0; i < n; ++i) {
      // Vertex i is placed at corner (2i mod n) of n evenly spaced corners, starting straight up
      // at -π/2 (y grows downward). For n=5 the order is 0,2,4,1,3, which traces a pentagram.
      const double angle = -3.14159265358979 / 2 + 2 * 3.14159265358979 * ((2 * i) % n) / n;
      points.push_back(
          gdiengine::FixPoint(v[0] + v[2] * std::cos(angle), v[1] + v[2] * std::sin(angle)));
    }
    path->AddPolygon(points);
    return true;
  }
  if (error->empty()) *error = "missing shape (path=, rect=, ellipse= or star=)";
  return false;
}

// Returns 0 for an unknown name. Callers read 0 as "no format", since every BMF_ constant listed
// is nonzero.
ULONG FormatOf(const std::string& text) {
  static const std::pair<const char*, ULONG> kFormats[] = {
      {"1", BMF_1BPP},   {"4", BMF_4BPP},   {"8", BMF_8BPP},      {"16", BMF_16BPP},
      {"24", BMF_24BPP}, {"32", BMF_32BPP}, {"rle4", BMF_4RLE}, {"rle8", BMF_8RLE}};
  for (const auto& [name, format] : kFormats) {
    if (text == name) return format;
  }
  return 0;
}

// t in [0,1) maps to six 60° sectors. For t=0.25: h=1.5, sector 1, f=0.5, up=127, down=128, giving
// red 128, green 255, blue 0, packed with red in the low byte. t=1 wraps back to sector 0.
uint32_t Rainbow(double t) {
  // Hue around the colour wheel at full saturation.
  const double h = t * 6;
  const int sector = static_cast<int>(h) % 6;
  const double f = h - std::floor(h);
  const uint32_t up = static_cast<uint32_t>(255 * f), down = 255 - up;
  const uint32_t rgb[6][3] = {{255, up, 0},  {down, 255, 0}, {0, 255, up},
                              {0, down, 255}, {up, 0, 255},   {255, 0, down}};
  const uint32_t* c = rgb[sector];
  return c[0] | (c[1] << 8) | (c[2] << 16);
}

}  // namespace

// DDIPLAY_FONTS wins when it is set and non-empty; otherwise the built-in default is used.
std::string ScriptRunner::DefaultFontDirectory() {
  const char* chosen = std::getenv("DDIPLAY_FONTS");
  return chosen != nullptr && *chosen != 0 ? chosen : kDefaultFontDirectory;
}

// Builds a devmode from default options: landscape is applied first, then each key given overrides
// its field. The result replaces both options_ and devmode_.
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
  // dpi and copies start from the defaults, so omitting either key keeps the default value.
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
  // A zero dpi would divide by zero in scale below.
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
  // mono=1 sets bit 0 of the driver flags word on top of any flags= value.
  if (mono) o.driver_flags |= 1;
  // options_ is kept because trivial clips take the page size from it, and fonts defined before
  // enable take their dpi from it.
  options_ = o;
  devmode_ = gdiengine::BuildDevmode(o);
  return true;
}

bool ScriptRunner::Execute(const std::string& command, const Args& args, std::string* error,
                           std::string* log) {
  // Sets error only when it reports that no device exists.
  auto need_device = [&] {
    if (device_ == nullptr) *error = "no device is enabled";
    return device_ != nullptr;
  };
  // devmode, enable, the failure injections and the object definitions run with or without a
  // device; every other command needs one.
  if (command == "devmode") return SetDevmode(args, error);
  if (command == "enable") {
    // address= is stored before the check below, so it also applies to later enables when this
    // enable is rejected.
    if (const std::string* address = Find(args, "address")) address_ = Widen(*address);
    if (device_ != nullptr) {
      *error = "a device is already enabled";
      return false;
    }
    // Uses the current devmode_, as last set by a devmode line or by set_devmode.
    device_ = engine_->EnableDevice(devmode_, address_);
    *log = std::string("DrvEnablePDEV -> ") + (device_ ? "PDEV" : "NULL");
    return device_ != nullptr;
  }
  // Without n=, 0 is passed.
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
  // Definitions do not need a device, so objects can be built before enable.
  if (command == "bitmap" || command == "brush" || command == "clip" || command == "font") {
    return Define(command, args, error);
  }
  if (!need_device()) return false;
  bool handled = false;
  // handled tells whether the command was a drawing call; only then is Draw's result final.
  const bool drawn = Draw(command, args, &handled, error, log);
  if (handled) return drawn;

  BOOL result = FALSE;
  if (command == "startdoc") {
    // job defaults to 1. Without name=, a null name is passed rather than an empty string.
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
    // Stops at the first failing call; a failing startpage skips its sendpage. count=0 succeeds
    // without any calls.
    for (uint32_t i = 0; result && i < count; ++i) {
      result = engine_->StartPage(device_) && engine_->SendPage(device_);
    }
    *log = "pages -> " + Bool(result);
  } else if (command == "reset") {
    // When the reset fails, the old device stays current so that it can still be disabled.
    gdiengine::Engine::Device* fresh = engine_->ResetDevice(device_, devmode_);
    if (fresh != nullptr) device_ = fresh;
    result = fresh != nullptr;
    *log = "DrvResetPDEV -> " + Bool(result);
  } else if (command == "escape") {
    uint32_t code = 0, out_size = 0;
    std::vector<uint8_t> input;
    // code is checked separately because NumberArg would accept its absence.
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
    // out=0 passes a null output buffer, and a missing or empty in= passes null input.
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
      // Without expect=, a result of 0 or 0xFFFFFFFF counts as failure, as the help text states.
      result = r != 0 && r != 0xFFFFFFFF;
    }
  } else if (command == "enddoc") {
    uint32_t abort = 0;
    if (!NumberArg(args, "abort", &abort, error)) return false;
    // abort=1 passes ED_ABORTDOC; any other nonzero value does the same.
    result = engine_->EndDoc(device_, abort ? ED_ABORTDOC : 0);
    *log = "DrvEndDoc -> " + Bool(result);
  } else if (command == "disable") {
    // disable always succeeds and clears device_, so that a later enable is accepted.
    engine_->DisableDevice(device_);
    device_ = nullptr;
    *log = "DrvDisablePDEV";
    return true;
  } else {
    *error = "unknown command '" + command + "'";
    return false;
  }
  // A generic message for engine calls that returned FALSE; argument errors already returned with
  // their own message.
  if (!result) *error = command + " failed";
  return result != FALSE;
}

ScriptResult ScriptRunner::Run(const std::string& script) {
  ScriptResult result;
  std::istringstream lines(script);
  std::string line;
  bool expect_failure = false;
  for (int number = 1; std::getline(lines, line); ++number) {
    // The comment is cut off before tokenizing, so a '#' inside a comment never reaches Tokenize.
    line.resize(CommentStart(line));
    std::string command, error, log;
    Args args;
    // A syntax error stops the script even when expect-failure is pending; it is never inverted.
    if (!Tokenize(line, &command, &args, &error)) {
      result.ok = false;
      result.line = number;
      result.error = error;
      break;
    }
    // Blank and comment-only lines leave a pending expect-failure in place, so it applies to the
    // next real command.
    if (command.empty()) continue;
    if (command == "expect-failure") {
      expect_failure = true;
      continue;
    }
    const bool ok = Execute(command, args, &error, &log);
    // The log line is kept even when the call failed.
    if (!log.empty()) result.log.push_back(log);
    // One comparison catches both mismatches: a failure when none was expected, and a success
    // after expect-failure. For expect-failure followed by a failing enddoc, ok is false and
    // expect_failure is true, so the script goes on.
    if (ok == expect_failure) {
      result.ok = false;
      result.line = number;
      result.error = expect_failure ? command + " succeeded but was expected to fail" : error;
      break;
    }
    expect_failure = false;
  }
  // Runs after an error too, so the driver objects tied to the device are released before the
  // caller counts leftovers.
  if (device_ != nullptr) {
    engine_->DisableDevice(device_);
    device_ = nullptr;
  }
  return result;
}

namespace {

// The pixel values of a generated bitmap: palette indexes for indexed
// formats, else the colour packed as the format stores it.
uint32_t PixelValue(const gdiengine::Bitmap& bitmap, const std::string& fill, uint32_t cell,
                    uint32_t color, LONG x, LONG y) {
  const uint32_t bpp = bitmap.bits_per_pixel();
  // u and v run from 0 to 1 across the bitmap; a dimension of one pixel gives 0, which avoids
  // dividing by zero.
  const double u = bitmap.width() > 1 ? double(x) / (bitmap.width() - 1) : 0;
  const double v = bitmap.height() > 1 ? double(y) / (bitmap.height() - 1) : 0;
  const double cx = x - bitmap.width() / 2.0, cy = y - bitmap.height() / 2.0;
  const double distance = std::sqrt(cx * cx + cy * cy);
  // Bit 0 marks the right half and bit 1 the lower half: 0 top-left, 1 top-right, 2 bottom-left, 3
  // bottom-right. At width 5, x=2 still counts as left (4 < 5) and x=3 as right.
  const uint32_t quadrant = (2 * x >= bitmap.width() ? 1 : 0) + (2 * y >= bitmap.height() ? 2 : 0);
  if (bpp <= 8) {
    // For indexed formats, the palette's size bounds the index when a palette exists, else 2^bpp.
    const uint32_t entries = bitmap.palette.empty() ? 1u << bpp
                                                    : static_cast<uint32_t>(bitmap.palette.size());
    uint32_t index = 0;
    if (fill == "gradient") {
      // Rounds to the nearest index: width 5 with 4 entries puts x=2 at u=0.5, 1.5+0.5 = 2.
      index = static_cast<uint32_t>(u * (entries - 1) + 0.5);
    } else if (fill == "checker") {
      // Squares of cell pixels alternate between index 0 and index 1.
      index = ((x / cell + y / cell) % 2) % entries;
    } else if (fill == "rings") {
      index = static_cast<uint32_t>(distance / cell) % entries;
    } else if (fill == "bars") {
      index = static_cast<uint32_t>(x / cell) % entries;
    } else if (fill == "quadrants") {
      index = quadrant % entries;
    } else {
      // solid uses color as a palette index, wrapped by the entry count.
      index = color % entries;
    }
    return index;
  }
  // A colour with red in the low byte.
  uint32_t c = color;
  if (fill == "gradient") {
    const uint32_t r = static_cast<uint32_t>(255 * u), g = static_cast<uint32_t>(255 * v);
    const uint32_t b = static_cast<uint32_t>(255 * (1 - u) * (1 - v / 2));
    c = r | (g << 8) | (b << 16);
  } else if (fill == "checker") {
    // Above 8 bits the checker alternates color with white, with white on the squares whose cell
    // sum is even.
    c = (x / cell + y / cell) % 2 ? color : 0xFFFFFF;
  } else if (fill == "rings") {
    // The hue goes once around the wheel every 8 cells of distance from the centre; bars step it
    // by 1/7 per cell-wide bar.
    c = Rainbow(std::fmod(distance / (8.0 * cell), 1.0));
  } else if (fill == "bars") {
    c = Rainbow(std::fmod(double(x / cell) / 7.0, 1.0));
  } else if (fill == "quadrants") {
    // Device order with red low: red, green, blue, yellow.
    static const uint32_t kQuadrantColors[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
    c = kQuadrantColors[quadrant];
  }
  // Repacks the colour as the format stores it. 16 bits use 5-6-5 with red on top, so red 0x0000FF
  // becomes 0xF800. Other depths put blue in the low byte, so the same red becomes 0xFF0000.
  const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  if (bpp == 16) return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
  return (r << 16) | (g << 8) | b;  // blue in the lowest byte, as a DIB stores it
}

// A name's position in the list is its hatch style number. Unknown names give HS_DDI_MAX, which
// the caller rejects.
ULONG HatchStyle(const std::string& name) {
  static const char* const kNames[] = {"horizontal", "vertical", "fdiagonal",
                                       "bdiagonal",  "cross",    "diagcross"};
  for (ULONG i = 0; i < 6; ++i) {
    if (name == kNames[i]) return i;
  }
  return HS_DDI_MAX;
}

}  // namespace

bool ScriptRunner::Define(const std::string& command, const Args& args, std::string* error) {
  const std::string* name_arg = Find(args, "name");
  // Every object needs a non-empty name. Defining a name again replaces the earlier object of that
  // kind.
  if (name_arg == nullptr || name_arg->empty()) {
    *error = command + " needs name=";
    return false;
  }
  const std::string name = *name_arg;
  if (command == "bitmap") {
    const std::string* format_text = Find(args, "format");
    const ULONG format = format_text != nullptr ? FormatOf(*format_text) : 0;
    uint32_t width = 0, height = 0, bottom_up = 0, cell = 8, color = 0;
    if (format == 0) {
      *error = "bitmap needs format=1|4|8|16|24|32|rle4|rle8";
      return false;
    }
    if (!NumberArg(args, "width", &width, error) || !NumberArg(args, "height", &height, error) ||
        !NumberArg(args, "bottomup", &bottom_up, error) || !NumberArg(args, "cell", &cell, error) ||
        !ColorArg(args, "color", &color, error)) {
      return false;
    }
    // cell=0 is rejected because PixelValue divides by it.
    if (width == 0 || height == 0 || width > 20000 || height > 20000 || cell == 0) {
      *error = "bitmap sizes out of range";
      return false;
    }
    auto bitmap = std::make_unique<gdiengine::Bitmap>(format, LONG(width), LONG(height), !bottom_up);
    const uint32_t bpp = bitmap->bits_per_pixel();
    // Only formats of 1 to 8 bits get a palette; a bpp of 0 gets none.
    if (bpp != 0 && bpp <= 8) {
      const uint32_t entries = 1u << bpp;
      const std::string* palette = Find(args, "palette");
      if (palette == nullptr || *palette == "grey") {
        for (uint32_t i = 0; i < entries; ++i) {
          // A grey ramp from black to white: at 4 bits, index 5 is 255*5/15 = 85 in all three
          // channels.
          const uint32_t g = entries > 1 ? 255 * i / (entries - 1) : 0;
          bitmap->palette.push_back(g | (g << 8) | (g << 16));
        }
      } else if (*palette == "rainbow") {
        // i/entries stays below 1, so the last entry does not repeat the first hue.
        for (uint32_t i = 0; i < entries; ++i) bitmap->palette.push_back(Rainbow(double(i) / entries));
      } else {
        std::istringstream in(*palette);
        std::string item;
        while (std::getline(in, item, ',')) {
          uint32_t c;
          // An explicit list may be shorter than 2^bpp but not longer; the check runs before each
          // push, so an entry past the limit is refused.
          if (!ParseColor(item, &c) || bitmap->palette.size() == entries) {
            *error = "bad palette '" + *palette + "'";
            return false;
          }
          bitmap->palette.push_back(c);
        }
      }
    }
    const std::string* fill = Find(args, "fill");
    static const char* const kFills[] = {"gradient", "checker", "rings", "bars", "quadrants",
                                         "solid"};
    // The fill name is checked even for bitmaps whose pixels will not be written.
    if (fill != nullptr &&
        std::none_of(std::begin(kFills), std::end(kFills), [&](const char* f) { return *fill == f; })) {
      *error = "bitmap fill is gradient, checker, rings, bars, quadrants or solid";
      return false;
    }
    // Pixels are generated only when fill= is given; otherwise the pixel data stays as the Bitmap
    // constructor left it.
    if (bpp != 0 && fill != nullptr) {
      for (LONG y = 0; y < bitmap->height(); ++y) {
        for (LONG x = 0; x < bitmap->width(); ++x) {
          bitmap->SetPixel(x, y, PixelValue(*bitmap, *fill, cell, color, x, y));
        }
      }
    } else if (bpp == 0) {
      // Run-length bitmaps hold opaque bytes.
      for (LONG y = 0; y < bitmap->height(); ++y) bitmap->Row(y)[0] = 1;
    }
    bitmaps_[name] = std::move(bitmap);
    return true;
  }
  if (command == "brush") {
    // Colours default to black, and a hatch's background to white.
    uint32_t color = 0, background = 0xFFFFFF;
    if (!ColorArg(args, "color", &color, error) ||
        !ColorArg(args, "background", &background, error)) {
      return false;
    }
    // Checked in order solid, hatch, pattern; the first one present decides the brush.
    if (const std::string* solid = Find(args, "solid")) {
      if (!ParseColor(*solid, &color)) {
        *error = "bad colour for solid: '" + *solid + "'";
        return false;
      }
      brushes_[name] = gdiengine::BrushObject::Solid(color);
      return true;
    }
    if (const std::string* hatch = Find(args, "hatch")) {
      const ULONG style = HatchStyle(*hatch);
      if (style >= HS_DDI_MAX) {
        *error = "unknown hatch style '" + *hatch + "'";
        return false;
      }
      brushes_[name] = gdiengine::BrushObject::Hatch(style, color, background);
      return true;
    }
    if (const std::string* pattern = Find(args, "pattern")) {
      auto it = bitmaps_.find(*pattern);
      if (it == bitmaps_.end()) {
        *error = "no bitmap '" + *pattern + "'";
        return false;
      }
      gdiengine::Bitmap* b = it->second.get();
      const uint32_t bpp = b->bits_per_pixel();
      // The translation is picked by depth: a palette table up to 8 bits, 5-6-5 for 16 bits, a
      // byte swap otherwise. These are the same defaults the blit calls use.
      const gdiengine::XlateObject translation =
          bpp <= 8   ? gdiengine::XlateObject::Table(b->palette)
          : bpp == 16 ? gdiengine::XlateObject::Function(gdiengine::XlateObject::Kind::kBitfields565)
                      : gdiengine::XlateObject::Function(gdiengine::XlateObject::Kind::kSwap);
      brushes_[name] = gdiengine::BrushObject::Pattern(b, translation);
      return true;
    }
    *error = "brush needs solid=, hatch= or pattern=";
    return false;
  }
  if (command == "clip") {
    // A clip without uniq= takes the counter's value and advances it. An explicit uniq= leaves the
    // counter alone, so two clips can share a value on purpose.
    uint32_t uniq = next_clip_uniq_;
    if (!NumberArg(args, "uniq", &uniq, error)) return false;
    if (!Find(args, "uniq")) ++next_clip_uniq_;
    if (Find(args, "trivial") != nullptr) {
      // Covers the page size from options_, the devmode options most recently set.
      clips_[name] = gdiengine::ClipObject::Trivial(
          RECTL{0, 0, LONG(options_.width), LONG(options_.height)});
      return true;
    }
    // rect= alone makes a rectangular clip. With path= as well, ShapeArg takes the path and the
    // clip becomes complex, as do the other shapes.
    if (Find(args, "rect") != nullptr && Find(args, "path") == nullptr) {
      RECTL rect;
      if (!RectArg(args, "rect", &rect, error)) return false;
      clips_[name] = gdiengine::ClipObject::Rectangle(rect, uniq);
      return true;
    }
    gdiengine::PathObject outline;
    if (!ShapeArg(args, &outline, error)) return false;
    clips_[name] = gdiengine::ClipObject::Complex(outline, uniq);
    return true;
  }
  // font
  const std::string* file = Find(args, "file");
  std::vector<double> size;
  uint32_t index = 0;
  // size must be one number with 0 < size <= 1000. A missing file= leaves error empty and falls to
  // the generic message.
  if (file == nullptr || !ListArg(args, "size", 1, &size, error) ||
      !NumberArg(args, "index", &index, error) || size[0] <= 0 || size[0] > 1000) {
    if (error->empty()) *error = "font needs file= and size=";
    return false;
  }
  // A path is absolute if it starts with '/' or '\\', or has a drive colon as its second
  // character.
  const bool absolute = !file->empty() && (file->front() == '/' || file->front() == '\\' ||
                                           (file->size() > 1 && (*file)[1] == ':'));
  const std::string path = absolute || font_directory_.empty() ? *file
                                                               : font_directory_ + "/" + *file;
  // Faces are cached by path and index, so several sizes from one file load it only once.
  const std::string key = path + "#" + std::to_string(index);
  auto face = faces_.find(key);
  if (face == faces_.end()) {
    std::string why;
    auto loaded = gdiengine::TrueTypeFace::Load(path, index, &why);
    if (loaded == nullptr) {
      *error = "font " + path + ": " + why;
      return false;
    }
    face = faces_.emplace(key, std::move(loaded)).first;
  }
  // Realized at the enabled device's vertical resolution, else at the devmode's dpi.
  const LONG dpi = device_ != nullptr ? LONG(device_->gdi_info.ulLogPixelsY) : LONG(options_.dpi);
  fonts_[name] = gdiengine::FontObject::FromTrueType(face->second, size[0], dpi);
  return true;
}

bool ScriptRunner::Draw(const std::string& command, const Args& args, bool* handled,
                        std::string* error, std::string* log) {
  static const char* const kCalls[] = {"fill", "stroke", "rect",     "blit",
                                       "copybits", "stretch", "readback", "text"};
  *handled = false;
  // handled is set only for the eight drawing calls; anything else returns at once so Execute can
  // try its own commands.
  for (const char* call : kCalls) *handled = *handled || command == call;
  if (!*handled) return false;

  // Named objects.
  auto clip = [&](gdiengine::ClipObject** out) {
    *out = nullptr;
    // clip= is optional: absent gives null; a name that was never defined is an error.
    const std::string* name = Find(args, "clip");
    if (name == nullptr) return true;
    auto it = clips_.find(*name);
    if (it == clips_.end()) {
      *error = "no clip '" + *name + "'";
      return false;
    }
    *out = it->second.get();
    return true;
  };
  auto brush = [&](gdiengine::BrushObject** out) {
    *out = nullptr;
    const std::string* name = Find(args, "brush");
    if (name == nullptr) return true;
    auto it = brushes_.find(*name);
    if (it == brushes_.end()) {
      *error = "no brush '" + *name + "'";
      return false;
    }
    *out = it->second.get();
    return true;
  };
  // Unlike clip and brush, the bitmap is required, and an absent key is reported the same as an
  // unknown name.
  auto bitmap = [&](const char* key, gdiengine::Bitmap** out) {
    const std::string* name = Find(args, key);
    auto it = name != nullptr ? bitmaps_.find(*name) : bitmaps_.end();
    if (it == bitmaps_.end()) {
      *error = std::string(command) + " needs " + key + "= naming a bitmap";
      return false;
    }
    *out = it->second.get();
    return true;
  };
  auto translation = [&](gdiengine::Bitmap* b, std::unique_ptr<gdiengine::XlateObject>* out) {
    using Kind = gdiengine::XlateObject::Kind;
    const uint32_t bpp = b->bits_per_pixel();
    const std::string* text = Find(args, "xlate");
    // Without xlate=, the kind depends on depth: palette for indexed formats and for a bpp of 0,
    // 565 for 16 bits, swap for 24 and 32.
    std::string kind = text != nullptr ? *text
                       : bpp == 0 || bpp <= 8 ? "palette"
                       : bpp == 16 ? "565"
                                   : "swap";
    // palette and vector both build a table from the bitmap's palette; the flag chooses how the
    // table is exposed.
    if (kind == "palette" || kind == "vector") {
      *out = std::make_unique<gdiengine::XlateObject>(
          gdiengine::XlateObject::Table(b->palette, kind == "palette"));
    } else if (kind == "trivial") {
      *out = std::make_unique<gdiengine::XlateObject>(gdiengine::XlateObject::Trivial());
    } else {
      static const std::pair<const char*, Kind> kKinds[] = {{"swap", Kind::kSwap},
                                                            {"565", Kind::kBitfields565},
                                                            {"555", Kind::kBitfields555},
                                                            {"invert", Kind::kInvert}};
      for (const auto& [name, k] : kKinds) {
        if (kind == name) {
          *out = std::make_unique<gdiengine::XlateObject>(gdiengine::XlateObject::Function(k));
        }
      }
      if (*out == nullptr) {
        *error = "unknown xlate '" + kind + "'";
        return false;
      }
    }
    return true;
  };
  uint32_t mix = 0x0D0D;
  gdiengine::ClipObject* clip_object = nullptr;
  // mix= and clip= are resolved before the calls branch, so a bad value of either fails every
  // drawing command.
  if (!NumberArg(args, "mix", &mix, error) || !clip(&clip_object)) return false;

  BOOL result = FALSE;
  std::string call;
  if (command == "fill" || command == "stroke") {
    gdiengine::PathObject path;
    gdiengine::BrushObject* brush_object = nullptr;
    // fill requires a brush; stroke falls back to a solid brush of color=, black by default.
    if (!ShapeArg(args, &path, error) || !brush(&brush_object)) return false;
    if (command == "fill") {
      uint32_t winding = 0;
      if (!NumberArg(args, "winding", &winding, error)) return false;
      if (brush_object == nullptr) {
        *error = "fill needs brush=";
        return false;
      }
      result = engine_->FillPath(device_, path, clip_object, brush_object, mix,
                                 winding ? FP_WINDINGMODE : FP_ALTERNATEMODE);
      call = "DrvFillPath";
    } else {
      std::unique_ptr<gdiengine::BrushObject> color_brush;
      if (brush_object == nullptr) {
        uint32_t color = 0;
        if (!ColorArg(args, "color", &color, error)) return false;
        color_brush = gdiengine::BrushObject::Solid(color);
        brush_object = color_brush.get();
      }
      std::vector<double> width, style, scale;
      uint32_t start_gap = 0;
      if (!NumberArg(args, "startgap", &start_gap, error)) return false;
      // width, style and scale are optional. ListArg leaves error empty when one is absent, so a
      // single check after all three catches any malformed value.
      const bool geometric = ListArg(args, "width", 1, &width, error);
      const bool styled = ListArg(args, "style", 0, &style, error);
      const bool scaled = ListArg(args, "scale", 1, &scale, error);
      if (!error->empty()) return false;
      std::vector<FLOAT_LONG> elements(style.size());
      LINEATTRS attributes = {};
      attributes.fl = (geometric ? LA_GEOMETRIC : 0) | (start_gap ? LA_STARTGAP : 0) |
                      (styled ? LA_STYLED : 0);
      attributes.iJoin = JOIN_ROUND;
      attributes.iEndCap = ENDCAP_ROUND;
      if (geometric) {
        // The geometric width is divided by the scale so that it comes out W device pixels after
        // the transform: width=4 with scale=2 stores 2.
        attributes.elWidth.e = static_cast<FLOATL>(width[0] / (scaled ? scale[0] : 1.0));
      } else {
        // Cosmetic lines carry their width as the integer 1.
        attributes.elWidth.l = 1;
      }
      // Style entries go into the float member for geometric lines, and are truncated into the
      // integer member for cosmetic ones.
      for (size_t i = 0; i < style.size(); ++i) {
        if (geometric) {
          elements[i].e = static_cast<FLOATL>(style[i]);
        } else {
          elements[i].l = static_cast<LONG>(style[i]);
        }
      }
      attributes.cstyle = static_cast<ULONG>(elements.size());
      // attributes points into elements, so elements must outlive the StrokePath call below.
      attributes.pstyle = elements.empty() ? nullptr : elements.data();
      gdiengine::XformObject transform;
      // scale= applies the same factor to x and y.
      if (scaled) transform = gdiengine::XformObject(scale[0], 0, 0, scale[0]);
      result = engine_->StrokePath(device_, path, clip_object, &transform, brush_object,
                                   &attributes, mix);
      call = "DrvStrokePath";
    }
  } else if (command == "rect") {
    RECTL dest;
    uint32_t rop = 0xF0F0;
    gdiengine::BrushObject* brush_object = nullptr;
    if (!RectArg(args, "dest", &dest, error) || !NumberArg(args, "rop", &rop, error) ||
        !brush(&brush_object)) {
      return false;
    }
    // rect passes no source bitmap and no translation; the source point is 0,0.
    result = engine_->BitBlt(device_, nullptr, clip_object, nullptr, dest, POINTL{0, 0},
                             brush_object, rop);
    call = "DrvBitBlt";
  } else if (command == "blit" || command == "copybits" || command == "stretch") {
    gdiengine::Bitmap* source = nullptr;
    std::unique_ptr<gdiengine::XlateObject> xlate;
    RECTL dest;
    if (!bitmap("src", &source) || !RectArg(args, "dest", &dest, error) ||
        !translation(source, &xlate)) {
      return false;
    }
    if (command == "stretch") {
      // Without from=, the whole source bitmap is used.
      RECTL from = {0, 0, source->width(), source->height()};
      if (Find(args, "from") != nullptr && !RectArg(args, "from", &from, error)) return false;
      result = engine_->StretchBlt(device_, source, clip_object, xlate.get(), dest, from);
      call = "DrvStretchBlt";
    } else {
      POINTL at = {0, 0};
      // at= defaults to 0,0.
      if (!PointArg(args, "at", &at, error)) return false;
      if (command == "blit") {
        uint32_t rop = 0xCCCC;
        gdiengine::BrushObject* brush_object = nullptr;
        if (!NumberArg(args, "rop", &rop, error) || !brush(&brush_object)) return false;
        result = engine_->BitBlt(device_, source, clip_object, xlate.get(), dest, at,
                                 brush_object, rop);
        call = "DrvBitBlt";
      } else {
        result = engine_->CopyBits(device_, source, clip_object, xlate.get(), dest, at);
        call = "DrvCopyBits";
      }
    }
  } else if (command == "readback") {
    gdiengine::Bitmap* destination = nullptr;
    RECTL rect;
    POINTL at = {0, 0};
    if (!bitmap("dest", &destination) || !RectArg(args, "rect", &rect, error) ||
        !PointArg(args, "at", &at, error)) {
      return false;
    }
    result = engine_->ReadBack(device_, destination, rect, at);
    // Logged as DrvCopyBits, the call the help text names for reading back.
    call = "DrvCopyBits";
  } else {  // text
    const std::string* font_name = Find(args, "font");
    auto font = font_name != nullptr ? fonts_.find(*font_name) : fonts_.end();
    const std::string* text = Find(args, "string");
    POINTL at = {0, 0};
    // font= and string= are both required; at= defaults to 0,0.
    if (font == fonts_.end() || text == nullptr) {
      *error = "text needs font= naming a font and string=";
      return false;
    }
    // positions starts at 1, so the position array is exposed unless positions=0 is given.
    uint32_t color = 0, fixed = 0, batch = 0, positions = 1;
    std::vector<double> step;
    if (!PointArg(args, "at", &at, error) || !ColorArg(args, "color", &color, error) ||
        !NumberArg(args, "fixed", &fixed, error) || !NumberArg(args, "batch", &batch, error) ||
        !NumberArg(args, "positions", &positions, error)) {
      return false;
    }
    const bool stepped = ListArg(args, "step", 2, &step, error);
    if (!error->empty()) return false;
    const std::wstring wide = Widen(*text);
    // Each wchar_t is copied into a char16_t; with Windows' 16-bit wchar_t every UTF-16 unit
    // carries over unchanged.
    const std::u16string utf16(wide.begin(), wide.end());
    gdiengine::StringObject::Options options;
    options.fixed_increment = fixed != 0;
    options.batch = batch;
    options.expose_positions = positions != 0;
    // With step=dx,dy, glyph i goes to at + i*step, truncated: at=10,20 with step=5.5,0 gives x =
    // 10, 15, 21. The count is UTF-16 units, not characters.
    for (size_t i = 0; stepped && i < utf16.size(); ++i) {
      options.positions.push_back(
          POINTL{LONG(at.x + i * step[0]), LONG(at.y + i * step[1])});
    }
    gdiengine::StringObject string(font->second.get(), utf16, at, options);
    auto color_brush = gdiengine::BrushObject::Solid(color);
    result = engine_->TextOut(device_, &string, clip_object, color_brush.get(), mix);
    // The log name follows the font's glyph mode: fonts realized as outlines are reported as path
    // fills.
    call = font->second->glyph_mode == FO_PATHOBJ ? "DrvFillPath (outlines)" : "DrvTextOut";
  }
  *log = call + " -> " + Bool(result);
  // A generic message, set only when the driver call itself returned FALSE.
  if (!result) *error = command + " failed";
  return result != FALSE;
}

}  // namespace ddiplay
