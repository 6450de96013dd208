// Conversions between the ANSI (or another) code page and UTF-16 for the
// package's user-mode code, which works in ANSI text and meets wide text at
// the Windows interfaces that require it.
//
// A conversion takes the whole view it is given (embedded NULs included, no
// terminator needed) and returns an empty string for empty input, for input
// too long for the Windows functions' int lengths, and when the code page
// cannot convert it at all. Characters a code page cannot represent become
// its default character, as the Windows functions do.
#pragma once

#include <windows.h>

#include <climits>
#include <string>
#include <string_view>

namespace wintext {

inline std::wstring ToWide(std::string_view text, UINT code_page = CP_ACP) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(code_page, 0, text.data(), length, nullptr, 0);
  if (units <= 0) return {};
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), length, wide.data(), units);
  return wide;
}

inline std::string ToNarrow(std::wstring_view text, UINT code_page = CP_ACP) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int units = static_cast<int>(text.size());
  const int bytes =
      WideCharToMultiByte(code_page, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string narrow(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(code_page, 0, text.data(), units, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

// NUL-terminated texts; NULL converts to an empty string.
inline std::wstring ToWide(const char* text, UINT code_page = CP_ACP) {
  return text != nullptr ? ToWide(std::string_view(text), code_page) : std::wstring();
}
inline std::string ToNarrow(const wchar_t* text, UINT code_page = CP_ACP) {
  return text != nullptr ? ToNarrow(std::wstring_view(text), code_page) : std::string();
}

}  // namespace wintext
