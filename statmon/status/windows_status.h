// The Windows side of the status model: the status data file read with the
// profile functions, and the host services.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "status_services.h"

namespace status {

// The shared registry key the monitor center reads (HKEY_LOCAL_MACHINE).
inline constexpr char kExportKey[] = "Software\\TARVIN MOREX\\STWTCH03";

// An INI file read with GetPrivateProfileStringA / GetPrivateProfileSectionA,
// so it is read as the monitor reads it, in the ANSI code page.
class IniStatusData final : public StatusData {
 public:
  explicit IniStatusData(std::string path) : path_(std::move(path)) {}
  std::optional<std::string> Read(const std::string& section, const std::string& key) override;
  std::vector<std::pair<std::string, std::string>> Section(const std::string& section) override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class WindowsStatusHost final : public StatusHost {
 public:
  explicit WindowsStatusHost(std::string export_key = kExportKey)
      : export_key_(std::move(export_key)) {}
  uint32_t TickCount() override;
  LocalTime Now() override;
  std::string Utf8ToAnsi(std::string_view text) override;
  std::string SystemMessage(uint32_t error) override;
  void AppendToLog(const std::string& path, std::string_view text) override;
  // Writes into the existing key only; the monitor creates the values at start.
  void ExportValue(const std::string& name, const std::string& text) override;

 private:
  std::string export_key_;
};

}  // namespace status
