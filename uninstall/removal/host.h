// What the removal asks of the program that runs it: message boxes, the
// main window, and a restart of Windows. The program shows string-table
// texts; tests answer and record.
#pragma once

#include <windows.h>

#include <string>

namespace uninstall {

// String ids of the messages, in RMVDRV03's string table.
enum MessageId : unsigned {
  kMsgNoAdministrator = 200,  // no administrator rights
  kMsgSpoolerUnstable = 201,  // the spooler did not start again
  kMsgNoUninstallLog = 202,   // no uninstall log found
  kMsgStopUninstall = 203,    // stop the uninstall? (Cancel while loading)
  kMsgDefaultGoneNoPrinter = 204,
  kMsgNewDefaultPrinter = 205,  // %s: the new default printer
  kMsgRestartQuestion = 206,
  kMsgRestartFailed = 207,
  kMsgUninstallComplete = 208,
  kMsgSpoolerStartError = 209,  // "RestartSpooler" could not start the spooler
  kCaptionFatalError = 210,
  kCaptionUninstall = 161,
};

class Host {
 public:
  virtual ~Host() = default;
  // Shows message `id` (its "%s" replaced by `arg`) with MB_* `flags` under
  // `caption`; returns the button pressed.
  virtual int Show(MessageId id, unsigned flags, const std::string& arg = {},
                   MessageId caption = kCaptionUninstall) = 0;
  // The main window (owner of messages, argument of hook exports), or null.
  virtual HWND Window() { return nullptr; }
  virtual HINSTANCE Instance() { return GetModuleHandleA(nullptr); }
  // Removal step 10 brings the window back in front of what the
  // uninstaller's helpers opened.
  virtual void BringToFront() {}
  // The removal has run its last step; told before the closing question so
  // the window can show what remains behind it.
  virtual void RemovalFinished() {}
  // The user agreed to restart now: enable the shutdown privilege and
  // restart Windows. False when Windows refuses.
  virtual bool RestartWindows();
};

}  // namespace uninstall
