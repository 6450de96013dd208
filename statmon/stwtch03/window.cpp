// The main dialog of STWTCH03: the status display the model draws through,
// the tray icon, the menu commands and the end of the program.
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "monitor.h"
#include "printer_picture.h"
#include "resource.h"

namespace stwtch03 {

// The tray icon and the window's icon in the severity colours, drawn once:
// the names are those the status model gives for each severity.
class TrayIcon {
 public:
  // Builds one icon per kColours entry in the same order, so icons_[i] belongs to kColours[i],
  // which Icon relies on; nothing appears in the tray until Add.
  TrayIcon(HWND window) : window_(window) {
    for (const Entry& e : kColours) icons_.push_back(MakeIcon(e.colour));
  }
  // Remove does nothing when the entry was never added or is already gone, so destroying after
  // Close is harmless; the icons are freed only after the shell entry is deleted.
  ~TrayIcon() {
    Remove();
    for (HICON icon : icons_) DestroyIcon(icon);
  }
  // The icon handles are owned here and destroyed once, so copies are not allowed.
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Marks the entry as added, which lets Modify and Remove reach the shell from then on.
  void Add(const char* icon, const std::string& tip) { Notify(NIM_ADD, icon, tip); added_ = true; }
  // Before Add or after Remove this does nothing, so status updates during start-up or closing put
  // no icon back in the tray.
  void Modify(const char* icon, const std::string& tip) {
    if (added_) Notify(NIM_MODIFY, icon, tip);
  }
  // The entry is found by window and kTrayId alone; clearing added_ makes a second call a no-op.
  void Remove() {
    if (!added_) return;
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kTrayId;
    Shell_NotifyIconA(NIM_DELETE, &data);
    added_ = false;
  }
  // Linear lookup by name; an unknown name gets the last entry's icon. For example "CYANICON"
  // returns icons_[2], and any name not listed returns the red one.
  HICON Icon(const char* name) const {
    for (size_t i = 0; i < std::size(kColours); ++i) {
      if (std::strcmp(kColours[i].name, name) == 0) return icons_[i];
    }
    return icons_.back();
  }

 private:
  struct Entry {
    const char* name;
    COLORREF colour;
  };
  // The order fixes the icon indexes, and the last entry is the fallback for unknown names.
  static constexpr Entry kColours[] = {
      {"BLUEICON", RGB(0, 90, 200)},    {"YELLOWICON", RGB(230, 190, 0)},
      {"CYANICON", RGB(0, 170, 190)},   {"PURPLEICON", RGB(140, 60, 170)},
      {"!STATUS", RGB(128, 128, 128)},  {"REDICON", RGB(210, 30, 30)},
  };

  // Draws a 16 by 16 filled circle: the mask is white (transparent) with a black, opaque ellipse,
  // and the colour bitmap is black outside the ellipse, so the corners leave the screen unchanged.
  // The system copies both bitmaps into the icon, so they are deleted here.
  static HICON MakeIcon(COLORREF colour) {
    const int size = 16;
    HDC screen = GetDC(nullptr);
    HBITMAP colour_bits = CreateCompatibleBitmap(screen, size, size);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The original object is put back before DeleteDC so the brush and bitmaps are no longer
    // selected when they are deleted.
    HGDIOBJ old = SelectObject(dc, mask);
    PatBlt(dc, 0, 0, size, size, WHITENESS);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Ellipse(dc, 1, 1, size - 1, size - 1);
    SelectObject(dc, colour_bits);
    PatBlt(dc, 0, 0, size, size, BLACKNESS);
    HBRUSH brush = CreateSolidBrush(colour);
    SelectObject(dc, brush);
    Ellipse(dc, 1, 1, size - 1, size - 1);
    SelectObject(dc, old);
    DeleteObject(brush);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    // TRUE makes an icon rather than a cursor, so the hotspot fields are ignored.
    ICONINFO info = {TRUE, 0, 0, mask, colour_bits};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(colour_bits);
    return icon;
  }

  // Every call names the same window and kTrayId, so add and modify address one entry; clicks on
  // it come back to MainProc as kTrayMessage. The tip is cut to fit szTip, terminator included.
  void Notify(DWORD what, const char* icon, const std::string& tip) {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kTrayId;
    data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = Icon(icon);
    lstrcpynA(data.szTip, tip.c_str(), sizeof data.szTip);
    Shell_NotifyIconA(what, &data);
  }

  HWND window_;
  std::vector<HICON> icons_;
  bool added_ = false;
};

// What the model shows, written into the dialog. Called on the window
// thread only: the polling thread posts its replies here.
class WindowDisplay final : public status::StatusDisplay {
 public:
  // Keeps a reference, so it must not outlive the Monitor that owns it.
  explicit WindowDisplay(Monitor& monitor) : m_(monitor) {}
  // Frees the last composed picture this object still holds.
  ~WindowDisplay() override {
    if (picture_ != nullptr) DeleteObject(picture_);
  }

  void ShowReply(std::string_view text) override {
    SetDlgItemTextA(m_.window, IDC_REPLY_TEXT, std::string(text).c_str());
  }
  // Maps the model's field to its control; a field not listed writes to the status text.
  void SetField(status::StatusField field, const std::string& text) override {
    int id = IDC_STATUS_TEXT;
    switch (field) {
      case status::StatusField::kStatusText: id = IDC_STATUS_TEXT; break;
      case status::StatusField::kRecoveryText: id = IDC_RECOVERY_TEXT; break;
      case status::StatusField::kJobName: id = IDC_JOB_NAME; break;
      case status::StatusField::kPageNumber: id = IDC_PAGE_NUMBER; break;
      case status::StatusField::kJobResult: id = IDC_JOB_RESULT; break;
    }
    SetDlgItemTextA(m_.window, id, text.c_str());
  }
  // The list is rebuilt on each call; extent sets how far it scrolls sideways.
  void SetWarnings(const std::vector<std::string>& warnings, int extent) override {
    HWND list = GetDlgItem(m_.window, IDC_WARNINGS);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& w : warnings) {
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
    }
    SendMessageA(list, LB_SETHORIZONTALEXTENT, extent, 0);
  }
  void EnableInfoCommands(bool enabled) override {
    EnableMenuItem(GetMenu(m_.window), CMD_PRINTER_INFO, enabled ? MF_ENABLED : MF_GRAYED);
  }
  // In tray mode a hidden window is not brought forward; otherwise the window is raised.
  void PopUp() override {
    if (!m_.command.systray || IsWindowVisible(m_.window)) SetForegroundWindow(m_.window);
  }
  // An unchanged layer list returns at once, so the picture is composed only when it changes. The
  // configured size is used only when positive and inside the control; the default {0, 0} from
  // RunMainDialog always takes the control's client size.
  void SetPicture(const std::vector<std::string>& bitmaps) override {
    if (bitmaps == layers_) return;
    layers_ = bitmaps;
    RECT frame = {};
    GetClientRect(GetDlgItem(m_.window, IDC_PICTURE), &frame);
    SIZE size = m_.picture_size;
    if (size.cx <= 0 || size.cy <= 0 || size.cx > frame.right || size.cy > frame.bottom) {
      size = {frame.right, frame.bottom};
    }
    HBITMAP picture = status::ComposePrinterPicture(m_.library, bitmaps, GetSysColor(COLOR_3DFACE),
                                                    size, 0);
    // STM_SETIMAGE returns the bitmap the control held before.
    HBITMAP old = reinterpret_cast<HBITMAP>(SendDlgItemMessageA(
        m_.window, IDC_PICTURE, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture)));
    // The previous bitmap and picture_ are deleted only when they differ from what the control now
    // holds, so no handle is freed twice.
    if (old != nullptr && old != picture) DeleteObject(old);
    if (picture_ != nullptr && picture_ != old) DeleteObject(picture_);
    picture_ = picture;
  }
  // Without a tray nothing changes; otherwise the window's small icon follows the tray colour.
  void SetIcon(const char* icon, const std::string& tip) override {
    if (m_.tray) {
      m_.tray->Modify(icon, tip);
      SendMessageA(m_.window, WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(m_.tray->Icon(icon)));
    }
  }
  // Does nothing in this program.
  void OpenSuppliesDialog() override {}
  void ShowDataFileError(const std::string& text, const std::string& caption) override {
    MessageBoxA(m_.window, text.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP);
  }

 private:
  Monitor& m_;
  std::vector<std::string> layers_;
  HBITMAP picture_ = nullptr;
};

// Defined here, where TrayIcon and WindowDisplay are complete types.
Monitor::Monitor() = default;
Monitor::~Monitor() = default;

namespace {

// Reads an integer from [Misc] of the data file; fallback is used when the key is absent.
int ReadInt(const Monitor& m, const char* key, int fallback) {
  return static_cast<int>(GetPrivateProfileIntA("Misc", key, fallback, m.data_file.c_str()));
}

// Each thread runs one PollingCycle; the kThreadEnded case in MainProc joins it and starts the
// next.
DWORD WINAPI PollingThread(void* monitor) {
  PollingCycle(*static_cast<Monitor*>(monitor));
  return 0;
}

// stop_event is manual-reset, so it is cleared first or the new thread would see the last stop at
// once. The caller must have joined the previous thread, whose handle is overwritten.
void StartCycle(Monitor& m) {
  ResetEvent(m.stop_event);
  m.poller = CreateThread(nullptr, 0, PollingThread, &m, 0, nullptr);
}

// Blocks until the thread ends; clearing poller makes later calls return at once.
void JoinPoller(Monitor& m) {
  if (m.poller == nullptr) return;
  WaitForSingleObject(m.poller, INFINITE);
  CloseHandle(m.poller);
  m.poller = nullptr;
}

// The polling thread is asked to stop and waited for while this thread goes
// on handling messages, so its last posts are served and no wait stalls the
// window. It is never left running past the parser and the channel.
void StopPolling(Monitor& m) {
  if (m.poller == nullptr) return;
  SetEvent(m.stop_event);
  HANDLE thread = m.poller;
  // The thread gets a higher priority so it reaches its stop sooner while this thread pumps
  // messages.
  SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL);
  for (;;) {
    // WAIT_OBJECT_0 means the thread ended; WAIT_OBJECT_0 + 1 means messages are waiting; any
    // other result also ends the loop.
    const DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
    if (r != WAIT_OBJECT_0 + 1) break;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Replies posted during the stop are dropped; their strings, allocated by the poller, are
      // freed here since nothing will feed them.
      if (msg.message == kReplyMessage) {
        delete reinterpret_cast<std::string*>(msg.lParam);
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  JoinPoller(m);
}

// closing guards against a second call from the close message, menu or system menu. The poller is
// stopped before the parser is destroyed, and EndDialog comes last so DialogBoxParamA returns with
// 0.
void Close(Monitor& m) {
  if (m.closing) return;
  m.closing = true;
  if (m.tray) m.tray->Remove();
  ShowWindow(m.window, SW_HIDE);
  StopPolling(m);
  m.model->DestroyParser();
  EndDialog(m.window, 0);
}

// SW_RESTORE undoes minimizing; SW_SHOW brings back a window hidden to the tray.
void ShowAndRestore(Monitor& m) {
  ShowWindow(m.window, SW_RESTORE);
  ShowWindow(m.window, SW_SHOW);
  SetForegroundWindow(m.window);
}

// Centred on the screen, the horizontal position on a multiple of 8.
void Centre(HWND window) {
  // The x position rounds to the nearest multiple of 8: a 300 wide window on a 1024 wide screen
  // gives 362, then (362 + 4) / 8 * 8 = 360; negative positions become 0.
  RECT r = {};
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  x = x < 0 ? 0 : (x + 4) / 8 * 8;
  if (y < 0) y = 0;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The reduced view shows only the status group and shrinks the window to
// it; the expanded view has the template's full height.
void SetExpanded(Monitor& m, bool expanded) {
  // Example of the reduced height in screen coordinates: window top 100 and group bottom 250 give
  // 250 + 8 - 100 = 158.
  m.expanded = expanded;
  for (int id : {IDC_JOB_GROUP, IDC_JOB_NAME, IDC_PAGE_NUMBER, IDC_JOB_RESULT, IDC_WARNINGS}) {
    ShowWindow(GetDlgItem(m.window, id), expanded ? SW_SHOW : SW_HIDE);
  }
  RECT window = {}, group = {};
  GetWindowRect(m.window, &window);
  GetWindowRect(GetDlgItem(m.window, IDC_STATUS_GROUP), &group);
  const int height = expanded ? m.full_height : group.bottom + 8 - window.top;
  SetWindowPos(m.window, nullptr, 0, 0, window.right - window.left, height,
               SWP_NOMOVE | SWP_NOZORDER);
  // Only the command for the other view stays enabled.
  EnableMenuItem(GetMenu(m.window), CMD_VIEW_REDUCE, expanded ? MF_ENABLED : MF_GRAYED);
  EnableMenuItem(GetMenu(m.window), CMD_VIEW_EXPAND, expanded ? MF_GRAYED : MF_ENABLED);
}

void InitDialog(Monitor& m, HWND window) {
  m.window = window;
  Centre(window);
  // The expanded view ends below the warnings list, whatever the menu bar
  // took from the template's height.
  RECT frame = {}, list = {}, client = {};
  // border is the frame below the client area; with frame top 100, list bottom 400 and border 3,
  // full_height is 400 + 7 + 3 - 100 = 310.
  GetWindowRect(window, &frame);
  GetWindowRect(GetDlgItem(window, IDC_WARNINGS), &list);
  GetClientRect(window, &client);
  POINT client_bottom = {0, client.bottom};
  ClientToScreen(window, &client_bottom);
  const int border = frame.bottom - client_bottom.y;
  m.full_height = list.bottom + 7 + border - frame.top;
  // TimeValue and UstatusTimeOut are seconds turned into milliseconds (defaults 5 and 40);
  // UstatusDtimed stays in seconds.
  m.poll.time_value_ms = static_cast<uint32_t>(ReadInt(m, "TimeValue", 5)) * 1000;
  m.poll.silence_ms = static_cast<uint32_t>(ReadInt(m, "UstatusTimeOut", 40)) * 1000;
  m.poll.dtimed_s = ReadInt(m, "UstatusDtimed", 20);

  // Data, host and display must exist before the model, which takes them by reference; the parser
  // is created before any polling starts.
  m.data = std::make_unique<status::IniStatusData>(m.data_file);
  m.host = std::make_unique<status::WindowsStatusHost>();
  m.display = std::make_unique<WindowDisplay>(m);
  status::StatusIdentity identity;
  identity.data_file = m.data_file;
  identity.export_status = m.command.mode != monitor::Mode::kPrinter;
  identity.printer_name = m.command.printer;
  identity.port = m.command.target;
  m.model = std::make_unique<status::StatusModel>(*m.data, *m.display, *m.host, identity);
  // The poller gets the capabilities the model read from its settings.
  m.poll.capabilities = m.model->settings().capabilities;
  m.model->CreateParser();

  m.tray = std::make_unique<TrayIcon>(window);
  m.tray->Add("YELLOWICON", "YJStatus");

  // Size and maximize are removed from the system menu; an Exit item is added unless SysMenuExit
  // is 0.
  HMENU system = GetSystemMenu(window, FALSE);
  DeleteMenu(system, SC_SIZE, MF_BYCOMMAND);
  DeleteMenu(system, SC_MAXIMIZE, MF_BYCOMMAND);
  if (ReadInt(m, "SysMenuExit", 1) != 0) {
    AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(system, MF_STRING, CMD_SYSMENU_EXIT, "E&xit");
  }

  // The report command stays only when PrintPrinterStatus is exactly 1.
  if (ReadInt(m, "PrintPrinterStatus", 0) != 1) {
    DeleteMenu(GetMenu(window), CMD_PRINT_PRINTER_STATUS, MF_BYCOMMAND);
  }

  std::string caption;
  if (m.command.mode != monitor::Mode::kPrinter) {
    caption = m.command.printer + " (" + m.command.target + ")";
  } else {
    char title[256] = {};
    GetPrivateProfileStringA("Misc", "StatusTitle", "", title, sizeof title, m.data_file.c_str());
    caption = title;
  }
  if (!caption.empty()) SetWindowTextA(window, caption.c_str());

  SetExpanded(m, true);
  // The checking code is shown until the first reply arrives.
  m.model->SetCode(status::kCodeChecking);
  m.model->ShowStatus(false);

  // The target is filled in before the thread starts, since the thread reads it; parser_exists
  // captures the Monitor by reference.
  m.target.channel = &m.channel;
  m.target.profile = connection::MonitorProfile(connection::OsFamily::kNt,
                                                m.command.mode != monitor::Mode::kPrinter);
  m.target.address_mode = m.command.mode == monitor::Mode::kAddress;
  m.target.parser_exists = [&m] { return m.model->HasParser(); };
  m.stop_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Polling starts only when the command line named a printer.
  if (m.command.named) StartCycle(m);
  if (m.command.systray) ShowWindow(window, SW_HIDE);
}

INT_PTR CALLBACK MainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // DWLP_USER is zero until WM_INITDIALOG, so earlier messages get FALSE.
  Monitor* m = reinterpret_cast<Monitor*>(GetWindowLongPtrA(window, DWLP_USER));
  if (message == WM_INITDIALOG) {
    m = reinterpret_cast<Monitor*>(lparam);
    SetWindowLongPtrA(window, DWLP_USER, lparam);
    InitDialog(*m, window);
    return TRUE;
  }
  if (m == nullptr) return FALSE;
  // RegisterWindowMessageA gives 0 on failure, and the check keeps a zero message from closing the
  // program.
  if (message == m->close_message && m->close_message != 0) {
    Close(*m);
    return TRUE;
  }
  switch (message) {
    case WM_SHOWWINDOW:
      // A modal dialog is shown by its loop; in the tray it stays hidden.
      if (wparam && m->command.systray && !m->closing) {
        m->command.systray = false;
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
      }
      return FALSE;
    case kReplyMessage: {
      // Owning the string frees it on every return path.
      std::unique_ptr<std::string> reply(reinterpret_cast<std::string*>(lparam));
      if (m->closing || !m->model->HasParser()) return TRUE;
      m->model->FeedReply(*reply);
      m->model->ShowStatus(false);
      return TRUE;
    }
    case kCodeMessage:
      if (m->closing) return TRUE;
      // A no-connection code does not replace a no-data code; every other code is set.
      if (m->model->fields().code != status::kCodeNoData ||
          wparam != status::kCodeNoConnection) {
        m->model->SetCode(static_cast<uint32_t>(wparam));
      }
      m->model->ShowStatus(false);
      return TRUE;
    case kThreadEnded:
      // Every end of a cycle starts the next.
      JoinPoller(*m);
      m->model->ClearOptions();
      if (!m->closing) StartCycle(*m);
      return TRUE;
    case kTrayMessage:
      if (lparam == WM_RBUTTONUP) {
        HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDM_POPUP));
        POINT at = {};
        GetCursorPos(&at);
        // Bringing the window forward first lets the popup close when the user clicks elsewhere;
        // TrackPopupMenu returns before the menu is destroyed, and the choice arrives as
        // WM_COMMAND.
        SetForegroundWindow(window);
        TrackPopupMenu(GetSubMenu(menu, 0), TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr);
        DestroyMenu(menu);
      } else if (lparam == WM_LBUTTONDBLCLK) {
        ShowAndRestore(*m);
      }
      return TRUE;
    case WM_SYSCOMMAND:
      if (LOWORD(wparam) == CMD_SYSMENU_EXIT) {
        Close(*m);
        return TRUE;
      }
      // The low four bits of wparam are used by the system, so they are masked off.
      if ((wparam & 0xFFF0) == SC_CLOSE) {
        // The close box only hides; exiting goes through the menus or the close message.
        ShowWindow(window, SW_HIDE);
        return TRUE;
      }
      if ((wparam & 0xFFF0) == SC_RESTORE) {
        ShowAndRestore(*m);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      ShowWindow(window, SW_HIDE);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDCANCEL:
        case IDOK:
          ShowWindow(window, SW_HIDE);  // monitoring goes on in the tray
          return TRUE;
        case CMD_SHOW_STATUS:
          ShowAndRestore(*m);
          return TRUE;
        case CMD_EXIT:
        case CMD_SYSMENU_EXIT:
          Close(*m);
          return TRUE;
        case CMD_PRINT_PRINTER_STATUS:
          PrintStatusReport(*m);
          return TRUE;
        case CMD_VIEW_REDUCE:
          SetExpanded(*m, false);
          return TRUE;
        case CMD_VIEW_EXPAND:
          SetExpanded(*m, true);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

INT_PTR RunMainDialog(HINSTANCE instance, Monitor& monitor) {
  // The close message is registered before the dialog exists, so MainProc can compare against it
  // from its first message.
  monitor.close_message = RegisterWindowMessageA(kCloseMessage);
  monitor.picture_size = {0, 0};
  char bitmap[64] = {};
  GetPrivateProfileStringA("Misc", "DLLBitmapSize", "", bitmap, sizeof bitmap,
                           monitor.data_file.c_str());
  if (bitmap[0] != '\0') monitor.picture_size = status::BitmapResourceSize(monitor.library, bitmap);

  char name[32] = {};
  GetPrivateProfileStringA("Misc", "MainDlg", "MAIN", name, sizeof name, monitor.data_file.c_str());
  std::string dialog = name;
  // Only these three template names are accepted; any other falls back to MAIN.
  if (dialog != "MAIN" && dialog != "MAINSMALL" && dialog != "MAIN_601W") dialog = "MAIN";
  const INT_PTR result = DialogBoxParamA(instance, dialog.c_str(), nullptr, MainProc,
                                         reinterpret_cast<LPARAM>(&monitor));
  // A dialog that could not be made still stops its cycle.
  if (monitor.poller != nullptr) {
    SetEvent(monitor.stop_event);
    JoinPoller(monitor);
  }
  // The tray is reset here, so its destructor removes the icon before the program ends.
  monitor.tray.reset();
  if (monitor.stop_event != nullptr) CloseHandle(monitor.stop_event);
  return result;
}

}  // namespace stwtch03
