// MONCTR03.EXE, the status monitor center: one window with the list of the
// package's printers found on the network (SLP) and listed by address.
//
// The list is built in the window thread at start-up: the addresses of the
// "IP Address" setting, then discovery, then rows that never told their
// model are dropped. Settings live under HKLM\Software\TARVIN MOREX\PSMC03
// and are stored when the window is destroyed.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "center_rules.h"
#include "printer_entry.h"
#include "resource.h"
#include "slp_discovery.h"
#include "slp_message.h"
#include "connection_profile.h"
#include "tcp_channel.h"

namespace {

// Must match the class name registered in WinMain; WinMain searches for it to find a window that
// is already running.
constexpr char kClassName[] = "MRXPSMCClass03";
constexpr char kSettingsKey[] = "Software\\TARVIN MOREX\\PSMC03";
// Widths of the name, port, status and toner columns in average character widths; multiplied by
// the font's width when no saved widths exist.
constexpr int kDefaultColumns[4] = {20, 16, 28, 27};  // average character widths

// Loaded from the registry once at start-up and saved in WM_DESTROY; the options dialog changes
// the timeouts and `use_web_page` in between.
struct Settings {
  std::string addresses;  // "IP Address"
  RECT window = {};
  bool have_window = false;
  int columns[4] = {};
  bool have_columns = false;
  DWORD detection_timeout_ms = 1000;
  DWORD query_timeout_ms = 1000;
  DWORD use_web_page = 0;
};

// Everything the window owns.
// The status thread tells the window that a row's status changed.
constexpr UINT kRowChanged = WM_APP + 1;
// The shortest time one full pass of status queries over all rows may take; a faster pass waits
// for the rest.
constexpr DWORD kPassFloorMs = 5000;
// How long stopping waits for the status thread before giving up and leaving it running.
constexpr DWORD kStopWaitMs = 15000;

struct Center {
  HINSTANCE instance = nullptr;
  HWND window = nullptr;
  HWND list = nullptr;
  int char_width = 8;
  int char_height = 16;
  Settings settings;
  // Rows are rebuilt only while the status thread is stopped; the thread
  // writes a row's status and toner under `row_lock`.
  std::vector<center::PrinterEntry> rows;
  std::mutex row_lock;
  // Signaled by StopStatusThread and reset by StartStatusThread; the status thread polls it
  // between rows and waits on it between passes.
  HANDLE stop = nullptr;  // manual-reset
  HANDLE thread = nullptr;
  // The monitor the center started last, and the row it watches.
  HANDLE monitor = nullptr;
  // Lets StartMonitor tell the user that a monitor is already running when the same row is
  // activated again.
  size_t monitor_row = 0;
  // Registered window message sent to the monitor windows to ask them to close.
  UINT close_message = 0;  // "RMVDRVClose03"
};

// With a buffer length of 0, LoadStringW returns a pointer into the read-only resource and its
// length; the text is not NUL-terminated, so the length bounds the copy. Gives an empty string
// when the id is missing.
std::wstring Load(HINSTANCE instance, UINT id) {
  const wchar_t* text = nullptr;
  const int length = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
  return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

std::wstring FromCodePage(const std::string& text, UINT code_page) {
  if (text.empty()) return {};
  // The first call only measures the wide length; the early return above avoids passing it a
  // zero-length input. A conversion failure gives n == 0 and so an empty result.
  const int n = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// Holds one HKLM key opened for reading, or created for writing. If opening fails, `key_` stays
// null: every getter then reports nothing found and every setter does nothing.
class RegistryKey {
 public:
  RegistryKey(const char* path, bool write) {
    if (write) {
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key_, nullptr);
    } else {
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key_);
    }
  }
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Accepts only a REG_DWORD of exactly four bytes; `*value` is left unchanged on any failure.
  bool Dword(const char* name, DWORD* value) const {
    DWORD type = 0, size = sizeof *value;
    DWORD read = 0;
    if (!key_ || RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&read),
                                  &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof read) {
      return false;
    }
    *value = read;
    return true;
  }
  // Exactly `size` bytes of binary data.
  bool Binary(const char* name, void* data, DWORD size) const {
    DWORD type = 0, got = size;
    return key_ &&
           RegQueryValueExA(key_, name, nullptr, &type, static_cast<BYTE*>(data), &got) ==
               ERROR_SUCCESS &&
           type == REG_BINARY && got == size;
  }
  // Rejects values that are missing, not REG_SZ, empty, or larger than 64 KiB.
  std::string Text(const char* name) const {
    DWORD type = 0, size = 0;
    if (!key_ || RegQueryValueExA(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size == 0 || size > 65536) {
      return {};
    }
    std::string text(size, '\0');
    if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                         &size) != ERROR_SUCCESS) {
      return {};
    }
    text.resize(std::min<size_t>(size, text.size()));
    return text.substr(0, text.find('\0'));
  }
  void SetDword(const char* name, DWORD value) {
    if (key_) RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value);
  }
  void SetBinary(const char* name, const void* data, DWORD size) {
    if (key_) RegSetValueExA(key_, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size);
  }

 private:
  HKEY key_ = nullptr;
};

// Every value that is missing or has the wrong type keeps its default: no saved window or columns,
// and 1000 ms for both timeouts.
Settings ReadSettings() {
  Settings s;
  RegistryKey key(kSettingsKey, false);
  s.addresses = key.Text("IP Address");
  s.have_window = key.Binary("Window Rect", &s.window, sizeof s.window);
  s.have_columns = key.Binary("Column Widths", s.columns, sizeof s.columns);
  DWORD value = 0;
  // A zero timeout would end every phase before any printer could answer.
  if (key.Dword("Detection Timeout", &value) && value != 0) s.detection_timeout_ms = value;
  if (key.Dword("Query Timeout", &value) && value != 0) s.query_timeout_ms = value;
  // Any nonzero "Use WHL" is stored as 1, so later code can compare it with 0.
  if (key.Dword("Use WHL", &value)) s.use_web_page = value ? 1 : 0;
  return s;
}

// Reads the geometry from the live window and list, so it must run while both still exist. "IP
// Address" is only ever read, never written here.
void SaveSettings(const Center& c) {
  RegistryKey key(kSettingsKey, true);
  RECT window;
  if (GetWindowRect(c.window, &window)) key.SetBinary("Window Rect", &window, sizeof window);
  int columns[4];
  for (int i = 0; i < 4; ++i) {
    // Stores only the four visible columns; the fifth, zero-width column is not saved.
    columns[i] = static_cast<int>(SendMessageW(c.list, LVM_GETCOLUMNWIDTH, i, 0));
  }
  key.SetBinary("Column Widths", columns, sizeof columns);
  key.SetDword("Detection Timeout", c.settings.detection_timeout_ms);
  key.SetDword("Query Timeout", c.settings.query_timeout_ms);
  key.SetDword("Use WHL", c.settings.use_web_page);
}

// Runs in the window thread and blocks for the whole discovery, and only while the status thread
// is stopped. It starts from the configured addresses and finishes with the rows that reported a
// model, all set to connecting.
void BuildRows(Center& c) {
  c.rows.clear();
  for (const auto& address : center::ParseAddressList(c.settings.addresses)) {
    center::PrinterEntry row;
    row.name = center::kUnknownName;
    row.address_text = address;
    row.added_by_address = true;
    c.rows.push_back(row);
  }
  center::DiscoveryOptions options;
  options.detection_timeout_ms = c.settings.detection_timeout_ms;
  // Rows listed by address are asked for their model together with the
  // printers that answer the service request; when nothing answers, they
  // keep the unknown name and are dropped below.
  center::DiscoverPrinters(options, &c.rows, 0);
  // Keeps discovered printers and listed addresses that reported a model; a row still named
  // `kUnknownName` is dropped.
  std::vector<center::PrinterEntry> kept;
  for (auto& row : c.rows) {
    if (row.name != center::kUnknownName) kept.push_back(std::move(row));
  }
  c.rows = std::move(kept);
  for (auto& row : c.rows) row.status = center::kConnecting;
}

// The list item's lParam holds the index into `rows`, not the list position, because hidden rows
// are skipped. If row 0 is hidden, row 1 becomes item 0 with lParam 1. ShowRowStatus and WM_NOTIFY
// depend on this.
void FillList(Center& c) {
  SendMessageW(c.list, LVM_DELETEALLITEMS, 0, 0);
  int index = 0;
  for (size_t i = 0; i < c.rows.size(); ++i) {
    const center::PrinterEntry& row = c.rows[i];
    if (row.hidden) continue;
    const std::wstring texts[4] = {
        FromCodePage(row.name, CP_ACP), FromCodePage(row.address_text, CP_ACP),
        FromCodePage(center::StatusColumnText(row.status, false, std::nullopt), CP_UTF8),
        FromCodePage(row.toner, CP_ACP)};
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = index;
    // Image 2 marks rows with bidirectional communication off; every other row starts with image 1
    // until its first status arrives.
    item.iImage = row.bidi_off ? 2 : 1;
    item.lParam = static_cast<LPARAM>(i);
    item.pszText = const_cast<wchar_t*>(texts[0].c_str());
    // Subitems are set on the index the list returns, which may differ from the requested `index`.
    const int at = static_cast<int>(SendMessageW(c.list, LVM_INSERTITEMW, 0,
                                                 reinterpret_cast<LPARAM>(&item)));
    for (int column = 1; column < 4; ++column) {
      LVITEMW sub = {};
      sub.iSubItem = column;
      sub.pszText = const_cast<wchar_t*>(texts[column].c_str());
      SendMessageW(c.list, LVM_SETITEMTEXTW, at, reinterpret_cast<LPARAM>(&sub));
    }
    ++index;
  }
}

// One DSTATUS query over a fresh TCP connection to port 9100.
bool QueryStatus(uint32_t address, DWORD query_timeout_ms, center::StatusReading* reading) {
  // Builds an already-resolved TCP/IP channel; `address` is in host byte order and htonl converts
  // it.
  connection::PrinterChannel channel;
  channel.kind = connection::kPortTcpip;
  channel.resolved = true;
  channel.address.sin_family = AF_INET;
  channel.address.sin_addr.s_addr = htonl(address);
  const connection::ConnectionProfile profile =
      connection::CenterProfile(connection::OsFamily::kNt, query_timeout_ms);
  char buffer[2048];
  // One byte of the buffer is kept back from the exchange, which may write up to `sizeof buffer -
  // 1` bytes.
  connection::ReplyBuffer reply{buffer, sizeof buffer - 1};
  // An empty reply or one that overflowed the buffer counts as a failed query, like a failed
  // exchange.
  if (!connection::TcpExchange(channel, "#GET#\n@PJL INFO DSTATUS", reply, profile) ||
      reply.length == 0 || reply.too_long) {
    return false;
  }
  *reading = center::ParseStatusReply(std::string_view(buffer, reply.length), 0);
  return true;
}

// Queries the rows one at a time in order, over and over, until `stop` is signaled. It posts
// kRowChanged when a row's status or toner changes. It ends at once when there are no rows.
DWORD WINAPI StatusThread(void* parameter) {
  Center& c = *static_cast<Center*>(parameter);
  connection::SocketLibrary sockets;
  ULONGLONG pass_began = GetTickCount64();
  size_t row = 0;
  while (WaitForSingleObject(c.stop, 0) == WAIT_TIMEOUT && !c.rows.empty()) {
    // End of a pass: if it took 1200 ms, the thread waits the remaining 3800 ms on `stop`. Any
    // result other than a timeout ends the thread.
    if (row >= c.rows.size()) {
      row = 0;
      const ULONGLONG spent = GetTickCount64() - pass_began;
      if (spent < kPassFloorMs &&
          WaitForSingleObject(c.stop, static_cast<DWORD>(kPassFloorMs - spent)) != WAIT_TIMEOUT) {
        break;
      }
      pass_began = GetTickCount64();
    }
    const center::PrinterEntry& entry = c.rows[row];
    // Hidden rows, rows with bidirectional communication off and rows without an address are never
    // queried, but still take their turn in the pass.
    if (!entry.hidden && !entry.bidi_off && entry.address != center::kNoAddress) {
      center::StatusReading reading;
      // A failed query shows as cannot-connect with no toner text.
      if (!QueryStatus(entry.address, c.settings.query_timeout_ms, &reading)) {
        reading.status = center::kCannotConnect;
        reading.toner.clear();
      }
      bool changed;
      {
        std::lock_guard<std::mutex> lock(c.row_lock);
        // The row is written only under `row_lock`, and a message goes out only when the status or
        // toner text really changed.
        center::PrinterEntry& target = c.rows[row];
        changed = target.status != reading.status || target.toner != reading.toner;
        target.status = reading.status;
        target.toner = reading.toner;
      }
      // Posted, not sent, so this thread never waits for the window thread; `wparam` carries the
      // row index.
      if (changed) PostMessageW(c.window, kRowChanged, row, 0);
    }
    ++row;
  }
  return 0;
}

// The event is made once and reset before each start, so an earlier stop does not end the new
// thread at once. The thread starts suspended so its lower priority is set before it runs. If
// CreateThread fails, `thread` stays null.
void StartStatusThread(Center& c) {
  if (!c.stop) c.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(c.stop);
  c.thread = CreateThread(nullptr, 0, StatusThread, &c, CREATE_SUSPENDED, nullptr);
  if (!c.thread) return;
  SetThreadPriority(c.thread, THREAD_PRIORITY_BELOW_NORMAL);
  ResumeThread(c.thread);
}

// True when the thread has ended. A thread still blocked in a connect after
// the wait keeps its rows: the caller must not rebuild them.
bool StopStatusThread(Center& c) {
  if (!c.thread) return true;
  SetEvent(c.stop);
  // Priority is raised so a thread starved at below-normal priority can reach the stop check
  // quickly.
  SetThreadPriority(c.thread, THREAD_PRIORITY_NORMAL);
  // After a timeout, `thread` stays set and the handle stays open.
  if (WaitForSingleObject(c.thread, kStopWaitMs) != WAIT_OBJECT_0) return false;
  CloseHandle(c.thread);
  c.thread = nullptr;
  return true;
}

// The status and toner columns of the list item showing `row`.
void ShowRowStatus(Center& c, size_t row) {
  std::string status, toner;
  {
    std::lock_guard<std::mutex> lock(c.row_lock);
    // Status and toner are copied under the lock and the list is updated after releasing it, so
    // the status thread is never held up by list drawing.
    if (row >= c.rows.size()) return;
    status = c.rows[row].status;
    toner = c.rows[row].toner;
  }
  // Finds the list item by its lParam, which FillList set to the row index; a hidden row has no
  // item and is ignored.
  LVFINDINFOW find = {};
  find.flags = LVFI_PARAM;
  find.lParam = static_cast<LPARAM>(row);
  const int item = static_cast<int>(SendMessageW(c.list, LVM_FINDITEMW, static_cast<WPARAM>(-1),
                                                 reinterpret_cast<LPARAM>(&find)));
  if (item < 0) return;
  const std::wstring texts[2] = {
      FromCodePage(center::StatusColumnText(status, false, std::nullopt), CP_UTF8),
      FromCodePage(toner, CP_ACP)};
  for (int column = 2; column < 4; ++column) {
    LVITEMW sub = {};
    sub.iSubItem = column;
    sub.pszText = const_cast<wchar_t*>(texts[column - 2].c_str());
    SendMessageW(c.list, LVM_SETITEMTEXTW, item, reinterpret_cast<LPARAM>(&sub));
  }
  LVITEMW icon = {};
  icon.mask = LVIF_IMAGE;
  icon.iItem = item;
  icon.iImage = center::StatusIcon(status, false, std::nullopt);
  SendMessageW(c.list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&icon));
}

// Only closes the process handle; the monitor process itself keeps running.
void ForgetMonitor(Center& c) {
  if (c.monitor) CloseHandle(c.monitor);
  c.monitor = nullptr;
}

void Message(const Center& c, const std::wstring& text) {
  MessageBoxW(c.window, text.c_str(), Load(c.instance, IDS_CAPTION).c_str(), MB_OK | MB_ICONINFORMATION);
}

// Starts the status monitor for `row`; false when it could not be started.
bool StartMonitor(Center& c, size_t row) {
  // The row is copied under the lock because the status thread may be writing its status at the
  // same time.
  center::PrinterEntry entry;
  {
    std::lock_guard<std::mutex> lock(c.row_lock);
    entry = c.rows[row];
  }
  // These rows get no monitor, but true is returned so Activate shows no error.
  if (entry.hidden || entry.bidi_off || entry.status == center::kCannotConnect) return true;
  // A wait of 0 that times out means the last started monitor process is still running.
  if (c.monitor && c.monitor_row == row && WaitForSingleObject(c.monitor, 0) == WAIT_TIMEOUT) {
    Message(c, Load(c.instance, IDS_MONITOR_RUNNING));
    return true;
  }
  // Asks every open monitor window to close, skipping hung ones after a second each. It then polls
  // every 300 ms, up to 1000 times (about five minutes), until none is left.
  if (FindWindowA("MRXStatusClass_03", nullptr)) {
    for (HWND w = FindWindowA("MRXStatusClass_03", nullptr); w;
         w = FindWindowExA(nullptr, w, "MRXStatusClass_03", nullptr)) {
      DWORD_PTR ignored = 0;
      SendMessageTimeoutA(w, c.close_message, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored);
    }
    Sleep(300);
    for (int i = 0; i < 1000 && FindWindowA("MRXStatusClass_03", nullptr); ++i) Sleep(300);
    if (FindWindowA("MRXStatusClass_03", nullptr)) {
      Message(c, Load(c.instance, IDS_MONITOR_NOT_CLOSED));
      return false;
    }
  }
  char directory[MAX_PATH];
  const DWORD length = GetCurrentDirectoryA(MAX_PATH, directory);
  // A length of MAX_PATH or more means the directory did not fit in the buffer.
  if (length == 0 || length >= MAX_PATH) return false;
  std::string command = center::MonitorCommandLine(std::string_view(directory, length), true,
                                                   entry.name, entry.address_text);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  // The previous monitor's handle is released only after the new process has started, so a failed
  // start leaves the old one tracked.
  ForgetMonitor(c);
  c.monitor = process.hProcess;
  c.monitor_row = row;
  return true;
}

bool OpenWebPage(const Center& c, size_t row) {
  const auto url = center::WebPageAddress(c.rows[row].address_text);
  if (!url) return false;
  // ShellExecuteA reports success with a value greater than 32.
  return reinterpret_cast<INT_PTR>(ShellExecuteA(c.window, "open", url->c_str(), nullptr, nullptr,
                                                 SW_SHOWNORMAL)) > 32;
}

// `row` comes from the list item's lParam. ChooseActivation decides between the monitor and the
// web page. The error text follows the web-page setting rather than the action that was chosen.
void Activate(Center& c, size_t row) {
  if (row >= c.rows.size()) return;
  uint32_t address = 0;
  const bool resolves = slp::ParseDottedAddress(c.rows[row].address_text, &address);
  const center::Activation action =
      center::ChooseActivation(true, c.rows[row].name, resolves, c.settings.use_web_page != 0);
  bool ok = true;
  if (action == center::Activation::kMonitor) ok = StartMonitor(c, row);
  if (action == center::Activation::kWebPage) ok = OpenWebPage(c, row);
  if (!ok) {
    const UINT id = c.settings.use_web_page ? IDS_WEB_ERROR : IDS_MONITOR_ERROR;
    Message(c, Load(c.instance, id) + L" " + FromCodePage(c.rows[row].name, CP_ACP));
  }
}

INT_PTR CALLBACK OptionsProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null until WM_INITDIALOG stores the Center pointer passed to DialogBoxParamW; only WM_COMMAND
  // reads it afterwards.
  auto* c = reinterpret_cast<Center*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      c = reinterpret_cast<Center*>(lparam);
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      CheckRadioButton(dialog, IDC_STATUS_DISPLAY, IDC_WEB_CONNECTION,
                       c->settings.use_web_page ? IDC_WEB_CONNECTION : IDC_STATUS_DISPLAY);
      // Three digits limit each timeout to 999 seconds.
      SendDlgItemMessageW(dialog, IDC_DETECTION_TIMEOUT, EM_LIMITTEXT, 3, 0);
      SendDlgItemMessageW(dialog, IDC_QUERY_TIMEOUT, EM_LIMITTEXT, 3, 0);
      // Milliseconds are shown in whole seconds, rounded down: 1500 ms is shown as 1.
      SetDlgItemInt(dialog, IDC_DETECTION_TIMEOUT, c->settings.detection_timeout_ms / 1000, FALSE);
      SetDlgItemInt(dialog, IDC_QUERY_TIMEOUT, c->settings.query_timeout_ms / 1000, FALSE);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        char text[8];
        GetDlgItemTextA(dialog, IDC_DETECTION_TIMEOUT, text, sizeof text);
        const auto detection = center::TimeoutFromSeconds(text);
        GetDlgItemTextA(dialog, IDC_QUERY_TIMEOUT, text, sizeof text);
        const auto query = center::TimeoutFromSeconds(text);
        // If either field is rejected, the dialog stays open and focus goes to the first bad
        // field: the query field only when detection was accepted.
        if (!detection || !query) {
          MessageBoxW(dialog, Load(c->instance, IDS_TIMEOUT_ZERO).c_str(),
                      Load(c->instance, IDS_CAPTION).c_str(), MB_OK | MB_ICONEXCLAMATION);
          SetFocus(GetDlgItem(dialog, detection ? IDC_QUERY_TIMEOUT : IDC_DETECTION_TIMEOUT));
          return TRUE;
        }
        // The status thread reads the new query timeout at its next query; the detection timeout
        // applies at the next BuildRows.
        c->settings.detection_timeout_ms = *detection;
        c->settings.query_timeout_ms = *query;
        c->settings.use_web_page = IsDlgButtonChecked(dialog, IDC_WEB_CONNECTION) == BST_CHECKED;
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// Creates a report list over the whole client area with four titled columns and a fifth untitled
// column of width 0. Saved widths are used when present, otherwise character widths times
// `char_width` (20 × 8 = 160 px for the name at the default font). It fails if any column lands at
// an index other than the one requested.
bool CreateList(Center& c) {
  RECT client;
  GetClientRect(c.window, &client);
  c.list = CreateWindowExW(0, WC_LISTVIEWW, L"",
                           WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS,
                           0, 0, client.right, client.bottom, c.window, nullptr, c.instance,
                           nullptr);
  if (!c.list) return false;
  SendMessageW(c.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
               LVS_EX_FULLROWSELECT | LVS_EX_TWOCLICKACTIVATE);
  HIMAGELIST images = ImageList_Create(GetSystemMetrics(SM_CXSMICON),
                                       GetSystemMetrics(SM_CYSMICON), ILC_COLOR32 | ILC_MASK, 4, 0);
  // Loads four small icons into the image list; list items refer to them by index.
  for (int id = 500; id <= 503; ++id) {
    HICON icon = static_cast<HICON>(LoadImageW(c.instance, MAKEINTRESOURCEW(IDI_CENTER), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    ImageList_AddIcon(images, icon);
    DestroyIcon(icon);
  }
  SendMessageW(c.list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
  const UINT titles[4] = {IDS_COLUMN_NAME, IDS_COLUMN_PORT, IDS_COLUMN_STATUS, IDS_COLUMN_TONER};
  for (int i = 0; i < 5; ++i) {
    std::wstring title = i < 4 ? Load(c.instance, titles[i]) : std::wstring();
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = title.data();
    column.iSubItem = i;
    column.cx = i == 4 ? 0
                : c.settings.have_columns ? c.settings.columns[i]
                                          : kDefaultColumns[i] * c.char_width;
    if (SendMessageW(c.list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column)) != i) {
      return false;
    }
  }
  return true;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The Center pointer passed to CreateWindowExW is stored at WM_NCCREATE. Messages that arrive
  // before it see `c` as null, which is why every case checks it.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* c = reinterpret_cast<Center*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_SIZE:
      // The first WM_SIZE arrives during CreateWindowExW, before CreateList has made the list, so
      // `list` may still be null.
      if (c && c->list) MoveWindow(c->list, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      // With two-click activation, a double click or Enter on an item raises LVN_ITEMACTIVATE. The
      // item's lParam is read back to get the row index.
      if (c && header->hwndFrom == c->list && header->code == LVN_ITEMACTIVATE) {
        const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(lparam);
        LVITEMW item = {};
        item.mask = LVIF_PARAM;
        item.iItem = activate->iItem;
        if (activate->iItem >= 0 &&
            SendMessageW(c->list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) {
          Activate(*c, static_cast<size_t>(item.lParam));
        }
      }
      return 0;
    }
    case kRowChanged:
      if (c) ShowRowStatus(*c, static_cast<size_t>(wparam));
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDM_EXIT:
          DestroyWindow(window);
          return 0;
        case IDM_OPTIONS:
          if (c) {
            DialogBoxParamW(c->instance, MAKEINTRESOURCEW(IDD_OPTIONS), window, OptionsProc,
                            reinterpret_cast<LPARAM>(c));
          }
          return 0;
        // Shows a wait cursor while discovery blocks the window thread. If the status thread does
        // not stop in time, the rows and list stay as they are.
        case IDM_REFRESH: {
          if (!c) break;
          HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
          if (StopStatusThread(*c)) {
            BuildRows(*c);
            FillList(*c);
            StartStatusThread(*c);
          }
          SetCursor(previous);
          return 0;
        }
      }
      break;
    // WM_DESTROY reaches the parent before its children are destroyed, so SaveSettings can still
    // read the list's column widths.
    case WM_DESTROY:
      if (c) {
        ForgetMonitor(*c);
        StopStatusThread(*c);
        SaveSettings(*c);
      }
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  // Only one center runs at a time: a second start brings the existing window forward and exits.
  if (HWND existing = FindWindowA(kClassName, nullptr)) {
    ShowWindow(existing, SW_SHOWNORMAL);
    SetForegroundWindow(existing);
    return 0;
  }
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  Center center;
  center.instance = instance;
  center.close_message = RegisterWindowMessageA("RMVDRVClose03");
  center.settings = ReadSettings();

  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_CENTER));
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  window_class.lpszMenuName = MAKEINTRESOURCEW(IDM_MAIN);
  window_class.lpszClassName = L"MRXPSMCClass03";
  if (!RegisterClassW(&window_class)) return 1;

  HDC screen = GetDC(nullptr);
  TEXTMETRICW metrics;
  // Character metrics come from the system font; if they cannot be read, the 8×16 defaults stay.
  SelectObject(screen, GetStockObject(SYSTEM_FONT));
  if (GetTextMetricsW(screen, &metrics)) {
    center.char_width = metrics.tmAveCharWidth;
    center.char_height = metrics.tmHeight;
  }
  ReleaseDC(nullptr, screen);
  RECT r = center.settings.window;
  if (!center.settings.have_window) {
    r = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
    // The default width is the sum of the column widths plus two characters: 93 × 8 = 744 px for
    // an 8-pixel font. The default height is 20 text lines.
    r.right = (20 + 16 + 28 + 27 + 2) * center.char_width;
    r.bottom = 20 * center.char_height;
  } else {
    // The saved rectangle is in screen coordinates; CreateWindowExW wants a width and height, so
    // {100, 50, 844, 370} becomes 744 × 320 at (100, 50).
    r.right -= r.left;
    r.bottom -= r.top;
  }
  const std::wstring caption = Load(instance, IDS_CAPTION);
  center.window = CreateWindowExW(0, L"MRXPSMCClass03", caption.c_str(), WS_OVERLAPPEDWINDOW,
                                  r.left, r.top, r.right, r.bottom, nullptr, nullptr, instance,
                                  &center);
  if (!center.window || !CreateList(center)) {
    MessageBoxW(nullptr, Load(instance, IDS_START_ERROR).c_str(), caption.c_str(),
                MB_OK | MB_ICONERROR);
    return 1;
  }
  ShowWindow(center.window, show);
  UpdateWindow(center.window);
  // The window is shown first, then discovery fills the list, and the status thread starts only
  // once the rows exist.
  BuildRows(center);
  FillList(center);
  StartStatusThread(center);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
