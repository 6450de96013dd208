/*
 * Reads the status data file through the Windows profile functions and serves the host services:
 * tick count, local time, UTF-8 to ANSI text, system error text, log appends and registry export.
 * Read and Section retry with doubling buffers up to 1 MiB and treat a full buffer as cut short.
 */
#include "windows_status.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "win_text.h"

namespace status {
namespace {

// What GetPrivateProfileStringA gives back for a missing key: no value of a
// text file holds these control characters.
constexpr char kMissing[] = "\x01\x02\x03";

// Profile values and sections are read into growing buffers up to this size.
constexpr DWORD kMaxProfileText = 1 << 20;

}  // namespace

// The returned length excludes the terminating null, and a value that fills the buffer returns
// size - 1. For example, with size 512 a length of 511 retries with 1024. Getting back the
// kMissing default means the key is absent, and a value that never fits also gives nullopt.
std::optional<std::string> IniStatusData::Read(const std::string& section,
                                               const std::string& key) {
  for (DWORD size = 512; size <= kMaxProfileText; size *= 2) {
    std::vector<char> buffer(size);
    const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), kMissing,
                                                  buffer.data(), size, path_.c_str());
    if (length + 1 < size) {
      std::string value(buffer.data(), length);
      if (value == kMissing) return std::nullopt;
      return value;
    }
  }
  return std::nullopt;
}

// A section that was cut short returns size - 2, so the buffer is doubled. A section that never
// fits gives an empty list.
std::vector<std::pair<std::string, std::string>> IniStatusData::Section(
    const std::string& section) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (DWORD size = 4096; size <= kMaxProfileText; size *= 2) {
    std::vector<char> buffer(size);
    const DWORD length =
        GetPrivateProfileSectionA(section.c_str(), buffer.data(), size, path_.c_str());
    if (length + 2 >= size) continue;  // cut short: read again with more room
    // Lines are null-separated, and an empty string ends the list.
    for (const char* line = buffer.data(); *line != '\0'; line += std::strlen(line) + 1) {
      const std::string text(line);
      const size_t equals = text.find('=');
      // A value is kept whole after the first '=', so "a=b=c" gives key "a" and value "b=c".
      if (equals == std::string::npos || text[0] == ';') continue;
      lines.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    }
    break;
  }
  return lines;
}

uint32_t WindowsStatusHost::TickCount() { return GetTickCount(); }

LocalTime WindowsStatusHost::Now() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

std::string WindowsStatusHost::Utf8ToAnsi(std::string_view text) {
  return wintext::ToNarrow(wintext::ToWide(text, CP_UTF8));
}

// A code unknown to the system gives an empty string, and the trailing CR LF is trimmed.
std::string WindowsStatusHost::SystemMessage(uint32_t error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length != 0 && text != nullptr ? std::string(text, length) : "";
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  return message;
}

void WindowsStatusHost::AppendToLog(const std::string& path, std::string_view text) {
  // The file is opened or created for appending, and a failure to open drops the text without
  // notice.
  const HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(std::min<size_t>(text.size(), MAXDWORD)),
            &written, nullptr);
  CloseHandle(file);
}

void WindowsStatusHost::ExportValue(const std::string& name, const std::string& text) {
  HKEY key = nullptr;
  // If the key cannot be opened, nothing is written. The size passed includes the terminating
  // null.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, export_key_.c_str(), 0, KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
}

}  // namespace status
