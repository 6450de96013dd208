// The argument readers of document scripts: numbers, colours, lists,
// rectangles, points and shapes, each with a clear error.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "script_state.h"
#include "win_text.h"

namespace ddiplay {
namespace {

// Each comma-separated item must parse whole as a finite number no larger than 1e8 in magnitude,
// so "1,,2", "1 " and "inf" fail. strtod skips leading spaces, so " 1" passes. A failure can leave
// earlier values in `values`. An empty result also fails.
bool ParseList(const std::string& text, std::vector<double>* values) {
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

// A path in the little language of the help text.
bool ParsePath(const std::string& text, gdiengine::PathObject* path, std::string* error) {
  // Tokens are split on whitespace. A one-letter token sets the command, and each other token must
  // be one "x,y" point for that command.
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
    if (token.size() == 1 && std::isalpha(static_cast<unsigned char>(token[0]))) {
      command = static_cast<char>(std::toupper(static_cast<unsigned char>(token[0])));
      // Z closes the current figure as soon as it is read; points after it are rejected until a
      // new M, L or C.
      if (command == 'Z') path->CloseFigure();
      // Any other letter ends the parse, and the path read so far is checked below as it stands.
      if (command != 'M' && command != 'L' && command != 'C' && command != 'Z') break;
      pending.clear();
      continue;
    }
    POINTFIX p;
    if (!point(token, &p) || command == 0 || command == 'Z') {
      *error = "bad path at '" + token + "'";
      return false;
    }
    if (command == 'M') {
      path->MoveTo(p);
      // Points after the first one of an M become line segments. For example, "M 0,0 10,0 10,10 Z"
      // gives MoveTo(0,0), LineTo(10,0), LineTo(10,10), CloseFigure.
      command = 'L';
    } else if (command == 'L') {
      path->LineTo(p);
    } else {
      // C points are gathered in threes (two control points and the end point); each full triple
      // becomes one Bezier segment.
      pending.push_back(p);
      if (pending.size() == 3) {
        path->BezierTo(pending[0], pending[1], pending[2]);
        pending.clear();
      }
    }
  }
  // A curve left with one or two points, or a path with nothing in it, is refused.
  if (!pending.empty() || path->empty()) {
    *error = "incomplete path";
    return false;
  }
  return true;
}

}  // namespace

// Linear search; when a key is repeated, the first occurrence wins.
const std::string* Find(const Args& args, const char* key) {
  for (const auto& [k, v] : args) {
    if (k == key) return &v;
  }
  return nullptr;
}

// Base 0 accepts decimal, 0x hex and leading-0 octal. Values over 32 bits are refused. The empty
// check is needed because strtoull on "" stops at the terminator and would otherwise pass as 0.
bool ParseNumber(const std::string& text, uint32_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != 0 || v > 0xFFFFFFFFull) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

std::wstring Widen(const std::string& utf8) { return wintext::ToWide(utf8, CP_UTF8); }

bool NumberArg(const Args& args, const char* key, uint32_t* value, std::string* error) {
  const std::string* text = Find(args, key);
  // An absent key succeeds and leaves *value at the caller's default.
  if (text == nullptr) return true;
  if (!ParseNumber(*text, value)) {
    *error = std::string("bad number for ") + key + ": '" + *text + "'";
    return false;
  }
  return true;
}

// Spaces and commas are dropped, then each digit pair becomes one byte: "ab cd" gives 0xAB, 0xCD.
// An odd digit count fails. Bytes are appended to `out`, which is not cleared.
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

// Returns false both when the key is absent (error untouched) and when it is malformed (error
// set). Callers tell the two apart by whether `error` is empty. A count of 0 accepts any length.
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

bool RectArg(const Args& args, const char* key, RECTL* rect, std::string* error) {
  std::vector<double> v;
  if (!ListArg(args, key, 4, &v, error)) {
    // The "missing" message is used only when ListArg left no error, that is, when the key is
    // absent.
    if (error->empty()) *error = std::string("missing ") + key + "=l,t,r,b";
    return false;
  }
  *rect = RECTL{LONG(v[0]), LONG(v[1]), LONG(v[2]), LONG(v[3])};
  return true;
}

bool PointArg(const Args& args, const char* key, POINTL* point, std::string* error) {
  std::vector<double> v;
  // An absent key succeeds and keeps the caller's default point, provided `error` was empty on
  // entry.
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

bool ColorArg(const Args& args, const char* key, uint32_t* color, std::string* error) {
  const std::string* text = Find(args, key);
  if (text == nullptr) return true;
  if (!ParseColor(*text, color)) {
    *error = std::string("bad colour for ") + key + ": '" + *text + "'";
    return false;
  }
  return true;
}

// The first shape present wins, in this order: path, rect, ellipse, star. A malformed earlier key
// leaves its error, and that error survives the final check.
bool ShapeArg(const Args& args, gdiengine::PathObject* path, std::string* error) {
  std::vector<double> v;
  if (const std::string* text = Find(args, "path")) return ParsePath(*text, path, error);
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
      // Vertices start at the top (-pi/2, with y growing down) and vertex i takes position (2i mod
      // n). For n=5 the order is 0,2,4,1,3, which traces a pentagram.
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

}  // namespace ddiplay
