// Reads and parses a model description file for the core stand-ins.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "model_file.h"

namespace ddmcore {

// The parsed model, or null with `error` saying why ("line 4: ...").
inline std::unique_ptr<Model> LoadModelFile(const char* path, std::string* error) {
  if (path == nullptr || *path == 0) {
    *error = "no model file";
    return nullptr;
  }
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot be opened (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  // A model description is a few kilobytes; anything over 1 MiB is not one.
  std::string text;
  LARGE_INTEGER size;
  bool read = GetFileSizeEx(file, &size) && size.QuadPart <= (1 << 20);
  if (read) {
    text.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    read = text.empty() || (ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr) &&
                            got == text.size());
  }
  CloseHandle(file);
  if (!read) {
    *error = "too large or unreadable";
    return nullptr;
  }
  ParseResult parsed = ParseModel(text);
  if (!parsed.ok) {
    *error = "line " + std::to_string(parsed.line) + ": " + parsed.error;
    return nullptr;
  }
  return std::make_unique<Model>(std::move(parsed.model));
}

}  // namespace ddmcore
