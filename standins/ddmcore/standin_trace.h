// What the core stand-ins share: a trace file and injected failures, both
// named by environment variables that are read at every call, so a test
// can change them between calls.
//
//   <PREFIX>_TRACE  a file that gets one line per call: the operation's
//                   name and its arguments
//   <PREFIX>_FAIL   comma-separated operation names that fail (with
//                   ERROR_GEN_FAILURE) instead of answering
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace standin {

class Trace {
 public:
  explicit Trace(const char* prefix) : prefix_(prefix) {}

  // Appends "name arguments" as one line, when a trace file is named.
  void Line(const char* name, const char* format = "", ...) const {
    char path[MAX_PATH];
    if (!Variable("_TRACE", path, sizeof path)) return;
    char arguments[1024];
    va_list list;
    va_start(list, format);
    std::vsnprintf(arguments, sizeof arguments, format, list);
    va_end(list);
    std::lock_guard<std::mutex> lock(mutex_);
    FILE* file = std::fopen(path, "ab");
    if (file == nullptr) return;
    std::fprintf(file, "%s%s%s\n", name, arguments[0] != 0 ? " " : "", arguments);
    std::fclose(file);
  }

  // Whether `name` is told to fail; sets ERROR_GEN_FAILURE when it is.
  bool ShouldFail(const char* name) const {
    char list[1024];
    if (!Variable("_FAIL", list, sizeof list)) return false;
    const size_t length = std::strlen(name);
    for (const char* at = list; *at != 0;) {
      const char* end = std::strchr(at, ',');
      const size_t size = end != nullptr ? size_t(end - at) : std::strlen(at);
      if (size == length && std::strncmp(at, name, length) == 0) {
        Line(name, "(made to fail)");
        SetLastError(ERROR_GEN_FAILURE);
        return true;
      }
      if (end == nullptr) break;
      at = end + 1;
    }
    return false;
  }

 private:
  bool Variable(const char* suffix, char* buffer, DWORD size) const {
    const std::string name = std::string(prefix_) + suffix;
    const DWORD length = GetEnvironmentVariableA(name.c_str(), buffer, size);
    return length > 0 && length < size;
  }

  const char* prefix_;
  mutable std::mutex mutex_;
};

// A text argument for a trace line.
inline const char* Text(const char* text) { return text != nullptr ? text : "(null)"; }

}  // namespace standin
