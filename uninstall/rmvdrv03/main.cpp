// RMVDRV03.EXE: removes the package's printers and everything the uninstall
// logs say their installation brought.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>

#include "app.h"
#include "resource.h"

namespace rmvdrv {
namespace {

// WinMain registers this class with DefDlgProcA and DLGWINDOWEXTRA, which a dialog class needs.
// FindWindowA looks up the same name to detect a running copy.
constexpr char kWindowClass[] = "MRXUninstallWindowClass__";
// Posted by InitMainDialog so that the loading dialog runs from the main dialog's message loop
// after WM_INITDIALOG has returned.
constexpr UINT WM_RUN_LOADING = WM_APP + 1;

WindowHost g_host;
// Points at the RemovalSequence in WinMain's frame while the main dialog runs, and is null before
// and after.
uninstall::RemovalSequence* g_removal = nullptr;
bool g_tick_running = false;  // a tick that shows a message box must not be re-entered

// Grays or restores both ways out: the Exit button and Close on the system menu.
void EnableExit(HWND dialog, bool enable) {
  EnableWindow(GetDlgItem(dialog, IDC_EXIT), enable);
  EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE,
                 MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

// Shows the given page and hides the other. A handle that is neither page hides both.
void ShowPage(HWND page) {
  App& app = TheApp();
  ShowWindow(app.pick_list, page == app.pick_list ? SW_SHOW : SW_HIDE);
  ShowWindow(app.progress, page == app.progress ? SW_SHOW : SW_HIDE);
}

// Switches to the progress page, locks Uninstall and exit, starts the sequence and arms a 200 ms
// timer served by RemovalTick. A second request during a removal is ignored.
void StartRemoval(HWND dialog) {
  App& app = TheApp();
  if (app.removing) return;
  // With the pick list hidden, the printers keep the selected flags they already have.
  if (IsWindowVisible(app.pick_list)) ReadSelection();
  app.removing = true;
  ShowPage(app.progress);
  EnableWindow(GetDlgItem(dialog, IDC_UNINSTALL), FALSE);
  EnableExit(dialog, false);
  g_removal->Start();
  SetProgressLine(0);
  SetTimer(dialog, uninstall::RemovalSequence::kTimerId, 200, nullptr);
}

// Runs one step per tick and moves the bold progress line. kFinished stops the timer, clears
// removing and closes the main dialog with IDOK.
void RemovalTick(HWND dialog) {
  if (g_tick_running || !TheApp().removing) return;
  g_tick_running = true;
  const auto result = g_removal->Tick();
  SetProgressLine(uninstall::RemovalSequence::ProgressLine(g_removal->step()));
  g_tick_running = false;
  if (result == uninstall::RemovalSequence::Result::kFinished) {
    KillTimer(dialog, uninstall::RemovalSequence::kTimerId);
    TheApp().removing = false;
    EndDialog(dialog, IDOK);
  }
}

// Runs only after loading returned IDOK. When the pick list is skipped, Uninstall is enabled at
// once; otherwise FillPickList enables it only if any printer is listed.
void AfterLoading(HWND dialog) {
  App& app = TheApp();
  // The window appears only once its page is ready.
  if (app.state.options.SkipsPickList()) {
    ShowPage(app.progress);
    EnableWindow(GetDlgItem(dialog, IDC_UNINSTALL), TRUE);
  } else {
    ShowPage(app.pick_list);
    FillPickList();
  }
  ShowWindow(dialog, SW_SHOW);
  if (IsWindowVisible(app.pick_list)) SetFocus(GetDlgItem(app.pick_list, IDC_PRINTER_LIST));
}

void InitMainDialog(HWND dialog) {
  App& app = TheApp();
  app.main = dialog;
  HICON icon = LoadIconA(app.instance, MAKEINTRESOURCEA(IDI_PROGRAM));
  SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  HMENU system = GetSystemMenu(dialog, FALSE);
  EnableMenuItem(system, SC_SIZE, MF_BYCOMMAND | MF_GRAYED);
  EnableMenuItem(system, SC_MAXIMIZE, MF_BYCOMMAND | MF_GRAYED);
  AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(system, MF_STRING, IDM_ABOUT, LoadText(IDS_ABOUT_MENU).c_str());
  ReplacePlaceholders(dialog);

  // The hidden placeholder only marks where the pages go. Its screen rectangle is converted to the
  // dialog's client coordinates, which CreatePage expects.
  HWND area = GetDlgItem(dialog, IDC_PAGE_AREA);
  ShowWindow(area, SW_HIDE);
  RECT rect;
  GetWindowRect(area, &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  app.pick_list = CreatePickList(dialog, rect);
  app.progress = CreateProgressPage(dialog, rect);
  ShowPage(app.progress);
  PostMessageA(dialog, WM_RUN_LOADING, 0, 0);
}

}  // namespace

// A function-local static, built on first use by whichever caller comes first.
App& TheApp() {
  static App app;
  return app;
}

// Replaces the first "%s" with arg when arg is not empty, so "Remove %s?" with "P1" gives "Remove
// P1?". The box is owned by the main window if it is visible, otherwise by the active window, such
// as the loading dialog while the main window is hidden.
int WindowHost::Show(uninstall::MessageId id, unsigned flags, const std::string& arg,
                     uninstall::MessageId caption) {
  std::string text = LoadText(id);
  if (!arg.empty()) {
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, arg);
  }
  HWND owner = TheApp().main;
  if (owner != nullptr && !IsWindowVisible(owner)) owner = GetActiveWindow();
  return MessageBoxA(owner, text.c_str(), LoadText(caption).c_str(), flags | MB_SETFOREGROUND);
}

void WindowHost::BringToFront() {
  if (TheApp().main != nullptr) SetForegroundWindow(TheApp().main);
}

void WindowHost::RemovalFinished() { SendMessageA(TheApp().main, WM_REMOVAL_FINISHED, 0, 0); }

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  App& app = TheApp();
  switch (message) {
    case WM_INITDIALOG:
      InitMainDialog(dialog);
      return TRUE;
    case WM_RUN_LOADING:
      if (RunLoadingDialog(dialog) != IDOK) {
        EndDialog(dialog, IDCANCEL);
      } else {
        AfterLoading(dialog);
      }
      return TRUE;
    case WM_ENABLE_UNINSTALL:
      // Uninstall stays disabled during a removal whatever wparam says.
      EnableWindow(GetDlgItem(dialog, IDC_UNINSTALL), wparam != 0 && !app.removing);
      return TRUE;
    case WM_START_REMOVAL:
      StartRemoval(dialog);
      return TRUE;
    case WM_REMOVAL_FINISHED:
      SetDlgItemTextA(dialog, IDC_EXIT, LoadText(IDS_BTN_CLOSE).c_str());
      // Printers that are still offered are listed again so another removal can start.
      if (!app.state.Offered().empty()) {
        ShowPage(app.pick_list);
        FillPickList();
      }
      EnableExit(dialog, true);
      return TRUE;
    case WM_TIMER:
      if (wparam == uninstall::RemovalSequence::kTimerId) RemovalTick(dialog);
      return TRUE;
    case WM_SYSCOMMAND:
      if (wparam == IDM_ABOUT) {
        ShowAbout(dialog);
        return TRUE;
      }
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDC_UNINSTALL:
          StartRemoval(dialog);
          return TRUE;
        case IDC_EXIT:
        case IDCANCEL:
          // Exit, Esc and the close box do nothing while a removal runs.
          if (!app.removing) EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      if (!app.removing) EndDialog(dialog, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

}  // namespace rmvdrv

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
  using namespace rmvdrv;
  App& app = TheApp();
  app.instance = instance;
  app.state.options = uninstall::ParseOptions(command_line != nullptr ? command_line : "");
  app.state.program_folder = uninstall::ProgramFolder();

  // Spooler restart mode shows no main window and exits with that command's result.
  if (app.state.options.restart_spooler) return uninstall::RestartSpoolerCommand(&g_host);

  // A second copy does not start; it brings the running copy's last active popup to the front.
  if (HWND running = FindWindowA(kWindowClass, nullptr)) {
    // While it loads, its window is still hidden: its loading dialog or
    // message box comes to the front instead.
    if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
    SetForegroundWindow(GetLastActivePopup(running));
    return 0;
  }

  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = DefDlgProcA;
  window_class.cbWndExtra = DLGWINDOWEXTRA;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_PROGRAM));
  window_class.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kWindowClass;
  // Returns 1 if the class cannot be registered. Otherwise WinMain returns 0 however the main
  // dialog ended.
  if (!RegisterClassA(&window_class)) return 1;

  uninstall::RemovalSequence removal(&app.state, &g_host);
  g_removal = &removal;
  DialogBoxParamA(instance, "IDD_MAIN_NOBMP", nullptr, MainDialogProc, 0);
  g_removal = nullptr;
  return 0;
}
