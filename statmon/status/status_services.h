// What the status model needs from around it, as three small interfaces,
// so that the model itself is portable and is tested without a window:
//
//   StatusData     the status data file (an INI file beside the monitor)
//   StatusDisplay  the monitor's dialog, tray icon and picture
//   StatusHost     clock, code page, system messages, the PJL log file and
//                  the registry values the monitor center reads
//
// windows_status.h has the Windows implementations of StatusData and
// StatusHost; the monitor program supplies the display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace status {

class StatusData {
 public:
  virtual ~StatusData() = default;
  // The value of `key` in `section`, or nothing when the key is missing.
  // Section and key names compare without regard to case.
  virtual std::optional<std::string> Read(const std::string& section,
                                          const std::string& key) = 0;
  // Every key=value line of a section, in file order.
  virtual std::vector<std::pair<std::string, std::string>> Section(const std::string& section) = 0;
};

// The dialog's controls, by what they show (dialog control ids in brackets).
enum class StatusField {
  kStatusText,    // (1000)
  kRecoveryText,  // (1001)
  kJobName,       // (1024)
  kPageNumber,    // (1025)
  kJobResult,     // (1027)
};

class StatusDisplay {
 public:
  virtual ~StatusDisplay() = default;
  // A reply as it arrived: the debug text control (1020) and, when open,
  // the debug window (message 1128).
  virtual void ShowReply(std::string_view text) = 0;
  virtual void SetField(StatusField field, const std::string& text) = 0;
  // The warnings list box (1026) and its horizontal extent in pixels.
  virtual void SetWarnings(const std::vector<std::string>& warnings, int extent) = 0;
  // Menu commands "printer information" (40012) and "consumables" (40032).
  virtual void EnableInfoCommands(bool enabled) = 0;
  // The window comes to the front for a new status.
  virtual void PopUp() = 0;
  // The printer picture: bitmap resource names of the resource library,
  // bottom layer first.
  virtual void SetPicture(const std::vector<std::string>& bitmaps) = 0;
  // The tray or window icon (an icon resource name) and the tray tip.
  virtual void SetIcon(const char* icon, const std::string& tip) = 0;
  // Opens the consumables dialog (command 40032 posted to the window).
  virtual void OpenSuppliesDialog() = 0;
  // A modal error box about the status data file.
  virtual void ShowDataFileError(const std::string& text, const std::string& caption) = 0;
};

struct LocalTime {
  int year, month, day, hour, minute, second, milliseconds;
};

class StatusHost {
 public:
  virtual ~StatusHost() = default;
  // Milliseconds since some start; wraps.
  virtual uint32_t TickCount() = 0;
  virtual LocalTime Now() = 0;
  // UTF-8 text in the system's ANSI code page (what the dialog shows).
  virtual std::string Utf8ToAnsi(std::string_view text) = 0;
  // The system's message text for an error number.
  virtual std::string SystemMessage(uint32_t error) = 0;
  // Appends to the PJL log file.
  virtual void AppendToLog(const std::string& path, std::string_view text) = 0;
  // Sets a shared registry value that the monitor center reads.
  virtual void ExportValue(const std::string& name, const std::string& text) = 0;
};

}  // namespace status
