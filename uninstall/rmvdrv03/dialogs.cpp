// The loading dialog, the About box and the plan viewer ("Other Details").
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <ctime>

#include "app.h"
#include "resource.h"

namespace rmvdrv {
namespace {

using uninstall::LoadingSequence;

// State that RunLoadingDialog owns on its stack and LoadingProc reaches through DWLP_USER while
// the modal dialog runs.
struct Loading {
  LoadingSequence* sequence;
  bool busy;  // a tick or the stop question is running
};

// Drives a LoadingSequence from a timer. Each WM_TIMER advances the bar one unit, runs one Tick
// and shows the step count. The dialog ends with IDOK on kDone, IDABORT for any other finished
// result, or IDCANCEL when the user confirms stopping.
INT_PTR CALLBACK LoadingProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* loading = reinterpret_cast<Loading*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, DWLP_USER, lparam);
      ReplacePlaceholders(dialog);
      SendDlgItemMessageA(dialog, IDC_LOADING_PROGRESS, PBM_SETRANGE32, 0,
                          LoadingSequence::kSteps + 11);
      SendDlgItemMessageA(dialog, IDC_LOADING_PROGRESS, PBM_SETSTEP, 1, 0);
      // The first tick comes after 400 ms. That tick re-arms the same id at 200 ms, which sets the
      // interval for every later tick.
      SetTimer(dialog, LoadingSequence::kTimerId, 400, nullptr);
      return TRUE;
    case WM_TIMER: {
      // Tick and the stop question can show message boxes whose loops deliver more WM_TIMER
      // messages. busy drops those instead of nesting a second Tick.
      if (wparam != LoadingSequence::kTimerId || loading->busy) return TRUE;
      loading->busy = true;
      SetTimer(dialog, LoadingSequence::kTimerId, 200, nullptr);  // after the first 400 ms
      SendDlgItemMessageA(dialog, IDC_LOADING_PROGRESS, PBM_STEPIT, 0, 0);
      const auto result = loading->sequence->Tick();
      char status[32];
      // The count is clamped to kSteps, so a step past the last still reads as complete. If kSteps
      // were 10, step 11 would show "10 / 10".
      std::snprintf(status, sizeof status, "%d / %d",
                    loading->sequence->step() > LoadingSequence::kSteps
                        ? LoadingSequence::kSteps
                        : loading->sequence->step(),
                    LoadingSequence::kSteps);
      SetDlgItemTextA(dialog, IDC_LOADING_STATUS, status);
      loading->busy = false;
      if (result != LoadingSequence::Result::kRunning) {
        KillTimer(dialog, LoadingSequence::kTimerId);
        EndDialog(dialog, result == LoadingSequence::Result::kDone ? IDOK : IDABORT);
      }
      return TRUE;
    }
    case WM_COMMAND:
      // Only Cancel is handled here. It joins WM_CLOSE so that the button, Esc and the close box
      // all ask the same question.
      if (LOWORD(wparam) != IDCANCEL) return FALSE;
      [[fallthrough]];
    case WM_CLOSE: {
      // A close request that arrives during a tick is ignored rather than opening the question
      // inside it.
      if (loading->busy) return TRUE;
      loading->busy = true;  // no tick while the question is open
      WindowHost host;
      const bool stop = host.Show(uninstall::kMsgStopUninstall, MB_YESNO | MB_ICONQUESTION, {},
                                  uninstall::kCaptionUninstall) == IDYES;
      loading->busy = false;
      // Answering No leaves the timer armed, so ticking resumes where it stopped.
      if (stop) {
        KillTimer(dialog, LoadingSequence::kTimerId);
        EndDialog(dialog, IDCANCEL);
      }
      return TRUE;
    }
  }
  return FALSE;
}

// Puts the label in column 0 at position row and the value in subitem 1.
void AddRow(HWND list, int row, const std::string& label, const std::string& value) {
  LVITEMA item = {};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.pszText = const_cast<char*>(label.c_str());
  SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  item.iSubItem = 1;
  item.pszText = const_cast<char*>(value.c_str());
  SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
}

void AddColumns(HWND list, const std::vector<std::string>& titles, int width) {
  // LVM_DELETECOLUMN on index 0 returns zero once no column is left, so this loop clears every
  // existing column before the new ones go in.
  while (SendMessageA(list, LVM_DELETECOLUMN, 0, 0)) {
  }
  for (size_t c = 0; c < titles.size(); ++c) {
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = width;
    column.pszText = const_cast<char*>(titles[c].c_str());
    SendMessageA(list, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&column));
  }
}

std::string FileVersion() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &unused);
  std::vector<char> data(size);
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (size == 0 || !GetFileVersionInfoA(path, 0, size, data.data()) ||
      !VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) ||
      info == nullptr) {
    return {};
  }
  char text[64];
  std::snprintf(text, sizeof text, "%u.%02u.%02u.%02u",
                static_cast<unsigned>(HIWORD(info->dwFileVersionMS)),
                static_cast<unsigned>(LOWORD(info->dwFileVersionMS)),
                static_cast<unsigned>(HIWORD(info->dwFileVersionLS)),
                static_cast<unsigned>(LOWORD(info->dwFileVersionLS)));
  return text;
}

// The link time stamp of the program's image.
std::string BuildStamp() {
  // Reaches the NT headers of the loaded image through the DOS header's e_lfanew and reads the
  // linker's TimeDateStamp, seconds since 1970 in UTC. If the conversion fails, text stays zeroed
  // and the result is empty.
  const auto* base = reinterpret_cast<const BYTE*>(GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const std::time_t stamp = nt->FileHeader.TimeDateStamp;
  char text[64] = {};
  std::tm utc = {};
  if (gmtime_s(&utc, &stamp) == 0) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

// Formats the platform name, major.minor.build and the service-pack text. For example, NT
// reporting 10, 0 and 1234 with no service pack gives "Windows NT 10.0.1234 " with a trailing
// space. Platforms other than VER_PLATFORM_WIN32_NT show as plain "Windows".
std::string Platform() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExA(&version);
#pragma GCC diagnostic pop
  char text[160];
  std::snprintf(text, sizeof text, "%s %lu.%lu.%lu %s",
                version.dwPlatformId == VER_PLATFORM_WIN32_NT ? "Windows NT" : "Windows",
                version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber,
                version.szCSDVersion);
  return text;
}

// Fills the About box once at WM_INITDIALOG. Either OK or Cancel closes it with IDOK.
INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      ReplacePlaceholders(dialog);
      SetDlgItemTextA(dialog, IDC_ABOUT_VERSION, (LoadText(IDS_ABOUT_VERSION) + " " + FileVersion()).c_str());
      HWND list = GetDlgItem(dialog, IDC_ABOUT_LIST);
      // Both columns start at 100 pixels and are untitled; the value column is then set to 230.
      AddColumns(list, {"", ""}, 100);
      SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, 230);
      AddRow(list, 0, LoadText(IDS_ABOUT_VERSION), FileVersion());
      AddRow(list, 1, LoadText(IDS_ABOUT_BUILD), BuildStamp());
      AddRow(list, 2, LoadText(IDS_ABOUT_PLATFORM), Platform());
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) EndDialog(dialog, IDOK);
      return TRUE;
  }
  return FALSE;
}

// --- Other Details ---

struct KindView {
  int kind;  // uninstall::ItemKind, or -1 for the directories
  std::vector<std::string> columns;
};

// Index i belongs to radio button IDC_KIND_FIRST + i and is the value stored in Details::kind, so
// this order must match the dialog's buttons. The number of column titles also decides whether
// ShowKind splits entries into fields. For example, button 1103 selects kFiles.
const KindView kKindViews[12] = {
    {uninstall::kDeleteIni, {"file", "section", "entry"}},
    {uninstall::kDeleteLoadRun, {"Display", "File Name"}},
    {uninstall::kDrivers, {"driver"}},
    {uninstall::kFiles, {"file"}},
    {uninstall::kHooks, {"file", "export"}},
    {uninstall::kMonitors, {"Monitor Name"}},
    {uninstall::kRegistryKeys, {"Base Key", "Sub Key", "Value Name", "Deltree"}},
    {uninstall::kPrintProcessors, {"Print Processor Name"}},
    {uninstall::kServices, {"NT Service Name"}},
    {uninstall::kShortcuts, {"Program Group", "Shortcut Description", "Special Location"}},
    {uninstall::kUnSelfRegister, {"FileName", "Function Export"}},
    {-1, {"Dir Variable", "Dir Location"}},
};

// Built by ShowOtherDetails on its stack and passed to DetailsProc through DWLP_USER. kind indexes
// kKindViews.
struct Details {
  uninstall::Component plan;       // the plan for the selected printers
  const uninstall::Component* own; // the one component they belong to, if any
  uninstall::Directories dirs;
  int kind = 0;
};

// Rebuilds the columns from kKindViews. Rows come from the directory variables, or from a
// component's item list with each entry split by EntryFields when there is more than one column.
void ShowKind(HWND dialog, Details* details) {
  HWND list = GetDlgItem(dialog, IDC_DETAILS_LIST);
  const KindView& view = kKindViews[details->kind];
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  AddColumns(list, view.columns, 120);
  std::vector<std::vector<std::string>> rows;
  if (view.kind < 0) {
    for (const auto& [variable, path] : details->dirs.Variables()) rows.push_back({variable, path});
  } else {
    // Only the own component's items are listed when the box is checked and own exists. In every
    // other case, including a checked box with a null own, the whole plan is listed.
    const bool own_only = IsDlgButtonChecked(dialog, IDC_UNZ_ONLY) == BST_CHECKED;
    const uninstall::Component& source =
        own_only && details->own != nullptr ? *details->own : details->plan;
    for (const std::string& entry : source.list(static_cast<uninstall::ItemKind>(view.kind)).items()) {
      rows.push_back(view.columns.size() > 1 ? uninstall::EntryFields(entry)
                                             : std::vector<std::string>{entry});
    }
  }
  // An empty kind still shows one "(empty)" row.
  if (rows.empty()) rows.push_back({"(empty)"});
  for (size_t r = 0; r < rows.size(); ++r) {
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(r);
    item.pszText = const_cast<char*>(rows[r][0].c_str());
    const int row = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    // Fields beyond the column count are dropped and missing ones leave blank cells. For example,
    // three fields under two columns show only the first two.
    for (size_t c = 1; c < rows[r].size() && c < view.columns.size(); ++c) {
      item.iSubItem = static_cast<int>(c);
      item.pszText = const_cast<char*>(rows[r][c].c_str());
      SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    }
  }
  for (size_t c = 0; c < view.columns.size(); ++c) {
    // Each column becomes as wide as the larger of its content and its title.
    SendMessageA(list, LVM_SETCOLUMNWIDTH, c, LVSCW_AUTOSIZE_USEHEADER);
  }
}

INT_PTR CALLBACK DetailsProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* details = reinterpret_cast<Details*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(dialog, DWLP_USER, lparam);
      // GetWindowLongPtrA above still returned zero for this message, so the pointer is taken from
      // lparam.
      details = reinterpret_cast<Details*>(lparam);
      const uninstall::UninstallState& state = TheApp().state;
      const std::vector<size_t> selected = SelectedRows();
      std::string caption = "Extra Info - EMPTY AND UNKNOWN SETTINGS!!!";
      // More than one selected row gives "Multiple Printers". Exactly one row with a known
      // component names the manufacturer for a manufacturer component, otherwise the printer. No
      // selection, or a printer without a component, keeps the default caption.
      if (selected.size() > 1) {
        caption = "Extra Info - Multiple Printers";
      } else if (selected.size() == 1 && details->own != nullptr) {
        caption = details->own->manufacturer ? "Extra Info - Mfg: " + details->own->name
                                             : "Extra Info - Printer: " +
                                                   state.printers[selected[0]].name;
      }
      SetWindowTextA(dialog, caption.c_str());
      ReplacePlaceholders(dialog);
      CheckRadioButton(dialog, IDC_KIND_FIRST, IDC_KIND_FIRST + 11, IDC_KIND_FIRST);
      EnableWindow(GetDlgItem(dialog, IDC_UNZ_ONLY), details->own != nullptr);
      ShowKind(dialog, details);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      if (id >= IDC_KIND_FIRST && id < IDC_KIND_FIRST + 12) {
        details->kind = id - IDC_KIND_FIRST;
        ShowKind(dialog, details);
      } else if (id == IDC_UNZ_ONLY) {
        ShowKind(dialog, details);
      } else if (id == IDOK || id == IDCANCEL) {
        EndDialog(dialog, IDOK);
      }
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

// The sequence and its shared state live in this frame, which outlasts the modal dialog. The
// result is IDOK only when loading finished.
INT_PTR RunLoadingDialog(HWND owner) {
  WindowHost host;
  LoadingSequence sequence(&TheApp().state, &host);
  Loading loading = {&sequence, false};
  return DialogBoxParamA(TheApp().instance, MAKEINTRESOURCEA(IDD_LOADING), owner, LoadingProc,
                         reinterpret_cast<LPARAM>(&loading));
}

void ShowAbout(HWND owner) {
  DialogBoxParamA(TheApp().instance, MAKEINTRESOURCEA(IDD_ABOUT), owner, AboutProc, 0);
}

void ShowOtherDetails(HWND owner) {
  const uninstall::UninstallState& state = TheApp().state;
  // The plan as it would be if the selected rows were removed now; the
  // printer records themselves are left as they are.
  std::vector<uninstall::Printer> printers = state.printers;
  const std::vector<size_t> selected = SelectedRows();
  for (uninstall::Printer& p : printers) p.selected = false;
  for (size_t index : selected) printers[index].selected = true;
  Details details;
  details.plan = uninstall::BuildRemovalPlan(state.base, state.components, &printers, state.logs).items;
  // own is looked up only for a single selection, from that printer's driver. With no selection or
  // several, it is null.
  details.own = selected.size() == 1 ? uninstall::ComponentOf(state.components, state.printers[selected[0]].driver)
                                     : nullptr;
  details.dirs = uninstall::FindDirectories();
  // The package directories are derived from those just found, so FindDirectories must run first.
  details.dirs.package = uninstall::PackageDirectories(details.dirs);
  DialogBoxParamA(TheApp().instance, MAKEINTRESOURCEA(IDD_DETAILS), owner, DetailsProc,
                  reinterpret_cast<LPARAM>(&details));
}

}  // namespace rmvdrv
