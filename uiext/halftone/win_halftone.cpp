/*
 * Supplies the Windows side of the halftone code's module resources and its table store. Strings
 * come from module string tables, files are checked in the driver directory, INI sections are read
 * through the profile API, and model resources are copied out as raw bytes. Threshold tables
 * become REG_BINARY values under one HKEY_LOCAL_MACHINE key. Open creates or opens that key once,
 * and Write does nothing until Open has succeeded.
 */
#include "win_halftone.h"

#include <cstring>

namespace halftone {

namespace {

// Halftone list texts are short; a longer one is cut to this.
constexpr int kStringChars = 512;

bool LoadText(HMODULE module, uint32_t id, std::string* text) {
  if (module == nullptr) return false;
  char buffer[kStringChars];
  // LoadStringA counts characters. The result excludes the zero, and a string longer than 511
  // characters is cut to fit.
  const int length = LoadStringA(module, id, buffer, sizeof buffer);
  if (length <= 0) return false;
  text->assign(buffer, static_cast<size_t>(length));
  return true;
}

}  // namespace

bool WinModuleResources::ExtensionString(uint32_t id, std::string* text) {
  return LoadText(extension_, id, text);
}

bool WinModuleResources::UiCoreString(uint32_t id, std::string* text) {
  return LoadText(ui_core_, id, text);
}

bool WinModuleResources::DriverFileExists(const std::string& name) {
  if (driver_directory_.empty()) return false;
  const DWORD attributes = GetFileAttributesA((driver_directory_ + "\\" + name).c_str());
  // A directory of that name does not count as the file.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::vector<std::string> WinModuleResources::CoreIniSection(const std::string& section) {
  // The section comes back as NUL-separated "key=value" lines ending in a
  // second NUL; a full buffer is asked for again at twice the size.
  std::vector<char> buffer(4096);
  for (;;) {
    const DWORD length = GetPrivateProfileSectionA(section.c_str(), buffer.data(),
                                                   static_cast<DWORD>(buffer.size()),
                                                   core_ini_.c_str());
    // GetPrivateProfileSectionA returns size minus 2 when the section did not fit, so anything
    // shorter means the whole section arrived. The buffer doubles from 4096 bytes up to 1 MiB, and
    // at that size whatever came back is parsed as it is.
    if (length + 2 < buffer.size() || buffer.size() >= (1u << 20)) {
      std::vector<std::string> lines;
      // Parsing stops at the empty line that ends the section, or at `length` if no empty line
      // comes first.
      for (size_t at = 0; at < length && buffer[at] != '\0';) {
        const size_t line_length = strnlen(&buffer[at], length - at);
        lines.emplace_back(&buffer[at], line_length);
        at += line_length + 1;
      }
      return lines;
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool WinModuleResources::ModelResource(const std::string& type, const std::string& name,
                                       std::vector<uint8_t>* bytes) {
  if (model_ == nullptr) return false;
  HRSRC found = FindResourceA(model_, name.c_str(), type.c_str());
  if (found == nullptr) return false;
  const DWORD size = SizeofResource(model_, found);
  HGLOBAL loaded = LoadResource(model_, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return false;
  const auto* first = static_cast<const uint8_t*>(data);
  // The bytes are copied, so the caller holds them independently of the loaded module.
  bytes->assign(first, first + size);
  return true;
}

WinThresholdTables::~WinThresholdTables() {
  if (key_ != nullptr) RegCloseKey(key_);
}

bool WinThresholdTables::Open() {
  // Later calls reuse the key that is already open.
  if (key_ != nullptr) return true;
  return RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_ALL_ACCESS, nullptr, &key_, nullptr) == ERROR_SUCCESS;
}

void WinThresholdTables::Write(const std::string& name, const std::vector<uint8_t>& bytes) {
  if (key_ == nullptr) return;
  RegSetValueExA(key_, name.c_str(), 0, REG_BINARY, bytes.data(),
                 static_cast<DWORD>(bytes.size()));
}

}  // namespace halftone
