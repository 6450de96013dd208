// CMMENG03 stand-in: the vendor's colour management module as the colour
// shim meets it.
//
// It converts Lab to CMYK with lab_conversion (deterministic, distinct for
// distinct inputs), inverts RGB bitmaps, answers a gamut check, and records
// every call in a trace: the profile paths it was handed (the shim's profile
// objects start with their NUL-terminated path), the arguments of each call
// and the module's own file name, so a test can tell which build was loaded
// and count the calls per entry point. Builds whose .def files leave out
// entry points play modules without the optional ones (see CMakeLists.txt).
//
// Configuration: the environment variable CMMENG03_CONFIG, read when a
// transform is created, as "key=value" pairs separated by ';':
//   trace=PATH          append one line per call here
//   fail_create=1       CMCreateTransformA fails (ERROR_GEN_FAILURE)
//   fail_colour=L,a,b   converting this colour fails (ERROR_INVALID_DATA)
//   cost=1              interpolate through the 33x33x33 grid
#include <windows.h>

// icm.h declares an older, shorter CMTranslateRGBs; the module's own takes
// the eleven arguments of TranslateBitmapBits.
#define CMTranslateRGBs CMTranslateRGBs_of_icm_h
#include <icm.h>
#undef CMTranslateRGBs

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "lab_conversion.h"

namespace {

constexpr uint32_t kTransformSignature = 0x434D5854;  // "CMXT"

struct Config {
  std::string trace;
  bool fail_create = false;
  bool fail_colour = false;
  uint16_t fail_lab[3] = {};
  bool cost = false;
};

struct Transform {
  uint32_t signature = kTransformSignature;
  Config config;
};

std::mutex trace_mutex;

Config ReadConfig() {
  Config config;
  char buffer[2048];
  const DWORD length = GetEnvironmentVariableA("CMMENG03_CONFIG", buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) return config;
  const std::string text(buffer, length);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(at, end - at);
    at = end + 1;
    const size_t equals = pair.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = pair.substr(0, equals), value = pair.substr(equals + 1);
    if (key == "trace") {
      config.trace = value;
    } else if (key == "fail_create") {
      config.fail_create = value == "1";
    } else if (key == "cost") {
      config.cost = value == "1";
    } else if (key == "fail_colour") {
      unsigned l = 0, a = 0, b = 0;
      if (std::sscanf(value.c_str(), "%u,%u,%u", &l, &a, &b) == 3) {
        config.fail_colour = true;
        config.fail_lab[0] = uint16_t(l);
        config.fail_lab[1] = uint16_t(a);
        config.fail_lab[2] = uint16_t(b);
      }
    }
  }
  return config;
}

void TraceLine(const std::string& path, const char* format, ...) {
  if (path.empty()) return;
  char line[1024];
  va_list list;
  va_start(list, format);
  std::vsnprintf(line, sizeof line, format, list);
  va_end(list);
  std::lock_guard<std::mutex> lock(trace_mutex);
  FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) return;
  std::fprintf(file, "%s\n", line);
  std::fclose(file);
}

// The path at the start of a profile object, bounded by MAX_PATH.
std::string ProfilePath(const void* profile) {
  if (profile == nullptr) return "(null)";
  const char* text = static_cast<const char*>(profile);
  return std::string(text, strnlen(text, MAX_PATH));
}

std::string ModuleName() {
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&ReadConfig), &self);
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
  const std::string full(path, length < MAX_PATH ? length : 0);
  const size_t slash = full.find_last_of("\\/");
  std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
  // The loader keeps the case it was asked with; the trace is in capitals.
  for (char& c : name) c = char(std::toupper(uint8_t(c)));
  return name;
}

Transform* FromHandle(HCMTRANSFORM handle) {
  Transform* transform = static_cast<Transform*>(handle);
  if (transform == nullptr || transform->signature != kTransformSignature) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return transform;
}

// Converts Lab COLOR elements to CMYK ones; `name` is the entry point.
BOOL ConvertColours(const char* name, HCMTRANSFORM handle, const COLOR* in, DWORD count,
                    COLORTYPE in_type, COLOR* out, COLORTYPE out_type) {
  Transform* transform = FromHandle(handle);
  if (transform == nullptr) return FALSE;
  const Config& config = transform->config;
  TraceLine(config.trace, "%s count=%lu in=%d out=%d first=%u,%u,%u", name, count, int(in_type),
            int(out_type), count ? in[0].Lab.L : 0, count ? in[0].Lab.a : 0, count ? in[0].Lab.b : 0);
  if (count > 0 && (in == nullptr || out == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (DWORD i = 0; i < count; ++i) {
    const uint16_t l = in[i].Lab.L, a = in[i].Lab.a, b = in[i].Lab.b;
    if (config.fail_colour && l == config.fail_lab[0] && a == config.fail_lab[1] &&
        b == config.fail_lab[2]) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    const cmmeng::Cmyk cmyk = cmmeng::Convert(l, a, b, config.cost);
    out[i].cmyk.cyan = cmyk.c;
    out[i].cmyk.magenta = cmyk.m;
    out[i].cmyk.yellow = cmyk.y;
    out[i].cmyk.black = cmyk.k;
  }
  return TRUE;
}

}  // namespace

extern "C" {

HCMTRANSFORM WINAPI CMCreateTransformA(LPLOGCOLORSPACEA colour_space, LPVOID dest, LPVOID target) {
  const Config config = ReadConfig();
  TraceLine(config.trace, "CMCreateTransformA module=%s dest=%s target=%s colourspace=%s",
            ModuleName().c_str(), ProfilePath(dest).c_str(), ProfilePath(target).c_str(),
            colour_space != nullptr ? "given" : "(null)");
  if (config.fail_create) {
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
  }
  Transform* transform = new (std::nothrow) Transform;
  if (transform == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  transform->config = config;
  return transform;
}

BOOL WINAPI CMDeleteTransform(HCMTRANSFORM handle) {
  Transform* transform = FromHandle(handle);
  if (transform == nullptr) return FALSE;
  TraceLine(transform->config.trace, "CMDeleteTransform");
  transform->signature = 0;
  delete transform;
  return TRUE;
}

BOOL WINAPI CMTranslateColors(HCMTRANSFORM handle, LPCOLOR in, DWORD count, COLORTYPE in_type,
                              LPCOLOR out, COLORTYPE out_type) {
  return ConvertColours("CMTranslateColors", handle, in, count, in_type, out, out_type);
}

BOOL WINAPI CMLab2CMYK(HCMTRANSFORM handle, LPCOLOR in, DWORD count, COLORTYPE in_type,
                       LPCOLOR out, COLORTYPE out_type) {
  return ConvertColours("CMLab2CMYK", handle, in, count, in_type, out, out_type);
}

BOOL WINAPI CMCheckColors(HCMTRANSFORM handle, LPCOLOR in, DWORD count, COLORTYPE in_type,
                          LPBYTE results) {
  Transform* transform = FromHandle(handle);
  if (transform == nullptr) return FALSE;
  TraceLine(transform->config.trace, "CMCheckColors count=%lu in=%d", count, int(in_type));
  if (count > 0 && (in == nullptr || results == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (DWORD i = 0; i < count; ++i) results[i] = cmmeng::OutOfGamut(in[i].Lab.L, in[i].Lab.a, in[i].Lab.b);
  return TRUE;
}

// Inverts every byte of 3-byte RGB or BGR pixels, row by row, and reports
// each row to the callback, which may stop the translation.
BOOL WINAPI CMTranslateRGBs(HCMTRANSFORM handle, LPVOID source, BMFORMAT in_format, DWORD width,
                            DWORD height, DWORD source_stride, LPVOID dest, BMFORMAT out_format,
                            DWORD dest_stride, PBMCALLBACKFN callback, LPARAM callback_data) {
  Transform* transform = FromHandle(handle);
  if (transform == nullptr) return FALSE;
  TraceLine(transform->config.trace,
            "CMTranslateRGBs src=%p in=%d cx=%lu cy=%lu stride=%lu dst=%p out=%d dstride=%lu "
            "callback=%p data=%llx",
            source, int(in_format), width, height, source_stride, dest, int(out_format),
            dest_stride, reinterpret_cast<void*>(callback), (unsigned long long)callback_data);
  const auto three_bytes = [](BMFORMAT f) { return f == BM_RGBTRIPLETS || f == BM_BGRTRIPLETS; };
  if (!three_bytes(in_format) || !three_bytes(out_format) || source == nullptr || dest == nullptr ||
      width > 0x10000000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A stride of 0 means rows padded to 32 bits.
  const size_t row = size_t(width) * 3;
  const size_t in_stride = source_stride != 0 ? source_stride : (row + 3) & ~size_t(3);
  const size_t out_stride = dest_stride != 0 ? dest_stride : (row + 3) & ~size_t(3);
  if (in_stride < row || out_stride < row) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (DWORD y = 0; y < height; ++y) {
    const uint8_t* from = static_cast<const uint8_t*>(source) + y * in_stride;
    uint8_t* to = static_cast<uint8_t*>(dest) + y * out_stride;
    for (size_t i = 0; i < row; ++i) to[i] = uint8_t(~from[i]);
    if (callback != nullptr && !callback(height, y + 1, callback_data)) {
      SetLastError(ERROR_CANCELLED);
      return FALSE;
    }
  }
  return TRUE;
}

}  // extern "C"
