// RMVDRV03's window side: one main dialog with two pages in the same
// place (the pick list and the progress list), the loading dialog, the
// About box and the plan viewer. Single-threaded: everything runs on the
// window thread, the work in timer ticks.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "sequences.h"

namespace rmvdrv {

// The program's state, shared by its windows.
struct App {
  HINSTANCE instance = nullptr;
  uninstall::UninstallState state;
  HWND main = nullptr;
  HWND pick_list = nullptr;  // page "IDD_SELECT"
  HWND progress = nullptr;   // page "IDD_REMOVE"
  bool removing = false;
};
App& TheApp();

// A string of the string table in the ANSI code page.
std::string LoadText(UINT id);
// Replaces the placeholder texts ("<IDS_...>") of a dialog and its controls.
void ReplacePlaceholders(HWND dialog);

// Message boxes, the main window and the finishing step for the sequences.
class WindowHost : public uninstall::Host {
 public:
  int Show(uninstall::MessageId id, unsigned flags, const std::string& arg,
           uninstall::MessageId caption) override;
  HWND Window() override { return TheApp().main; }
  HINSTANCE Instance() override { return TheApp().instance; }
  void BringToFront() override;
  void RemovalFinished() override;
};

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Runs the loading sequence in dialog 115; IDOK when it completed.
INT_PTR RunLoadingDialog(HWND owner);

// The pick list page.
HWND CreatePickList(HWND main, const RECT& area);
void FillPickList();
// Copies the rows' selected state into the printer records.
void ReadSelection();
// The printers whose rows are selected now.
std::vector<size_t> SelectedRows();

// The progress page.
HWND CreateProgressPage(HWND main, const RECT& area);
// Marks the lines before `line` done and `line` current (bold).
void SetProgressLine(int line);

void ShowAbout(HWND owner);
void ShowOtherDetails(HWND owner);

}  // namespace rmvdrv
