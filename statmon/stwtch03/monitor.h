// STWTCH03.EXE: the status monitor's window, tray icon and polling thread.
//
// One Monitor record lives for the program's lifetime (WinMain owns it).
// The polling thread never touches a window: it asks the printer and posts
// each reply (or a code of the monitor's own) to the window thread, which
// feeds the status model; the model draws through the window's display.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>

#include "command_line.h"
#include "printer_query.h"
#include "status_model.h"
#include "windows_status.h"

namespace stwtch03 {

inline constexpr char kWindowClass[] = "MRXStatusClass_03";
inline constexpr char kCloseMessage[] = "RMVDRVClose03";
inline constexpr UINT kTrayMessage = 1126;
inline constexpr UINT kThreadEnded = 1127;
inline constexpr UINT kTrayId = 42;
// Private messages from the polling thread: a reply (lParam: std::string*,
// owned by the receiver) and a code of the monitor's own (wParam).
inline constexpr UINT kReplyMessage = WM_APP + 1;
inline constexpr UINT kCodeMessage = WM_APP + 2;

// The polling settings of the status data file.
struct PollSettings {
  uint32_t capabilities = 0;
  uint32_t time_value_ms = 5000;
  uint32_t silence_ms = 40000;
  int dtimed_s = 20;
};

class TrayIcon;
class WindowDisplay;

struct Monitor {
  Monitor();
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  monitor::CommandLine command;
  std::string program_name;  // file name of the program, for message boxes
  std::string folder;        // the program's folder, '\\' ended
  std::string data_file;     // the status data file beside the program
  HMODULE library = nullptr; // the model's resource library
  SIZE picture_size = {};
  UINT close_message = 0;

  HWND window = nullptr;
  bool closing = false;
  bool expanded = true;
  int full_height = 0;  // of the expanded view, in pixels
  PollSettings poll;

  std::unique_ptr<status::IniStatusData> data;
  std::unique_ptr<status::WindowsStatusHost> host;
  std::unique_ptr<WindowDisplay> display;
  std::unique_ptr<status::StatusModel> model;
  std::unique_ptr<TrayIcon> tray;

  connection::PrinterChannel channel;
  connection::QueryTarget target;
  HANDLE stop_event = nullptr;
  HANDLE poller = nullptr;  // the polling thread of the current cycle
};

// Runs the main dialog named by [Misc] "MainDlg"; returns when it ends.
INT_PTR RunMainDialog(HINSTANCE instance, Monitor& monitor);

// The printer status report (command 40033); true when the page was
// printed.
bool PrintStatusReport(Monitor& monitor);

// One polling cycle; ends by posting kThreadEnded to the window.
void PollingCycle(Monitor& monitor);

}  // namespace stwtch03
