// The two pages of the main dialog: the pick list and the progress list.
#include <windows.h>
#include <commctrl.h>

#include "app.h"
#include "resource.h"

namespace rmvdrv {
namespace {

constexpr int kColumns = 6;
// There is one text control and one picture control per line, numbered consecutively from
// IDC_STEP_TEXT and IDC_STEP_PICTURE.
constexpr int kSteps = uninstall::RemovalSequence::kProgressLines;

HIMAGELIST g_step_images = nullptr;
HFONT g_bold = nullptr;
// The line shown in bold. -1 means none, so every picture starts with image 0.
int g_current_line = -1;

HWND List() { return GetDlgItem(TheApp().pick_list, IDC_PRINTER_LIST); }

// Replaces only the view bits of the list's style.
void SetViewStyle(DWORD view) {
  HWND list = List();
  const LONG_PTR style = GetWindowLongPtrA(list, GWL_STYLE);
  SetWindowLongPtrA(list, GWL_STYLE, (style & ~LVS_TYPEMASK) | view);
}

void SelectAll() {
  LVITEMA item = {};
  item.stateMask = LVIS_SELECTED;
  item.state = LVIS_SELECTED;
  // Item index -1 applies the state to every item.
  SendMessageA(List(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
}

void SetCell(HWND list, int row, int column, const std::string& text) {
  LVITEMA item = {};
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text.c_str());
  SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
}

// Sets full-row selection and loads small and large image lists with magenta as the transparent
// colour. It then adds six 80-pixel columns and a placeholder row.
void InitPickList(HWND page) {
  ReplacePlaceholders(page);
  HWND list = GetDlgItem(page, IDC_PRINTER_LIST);
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  HINSTANCE instance = TheApp().instance;
  HIMAGELIST small = ImageList_LoadImageA(instance, MAKEINTRESOURCEA(IDB_PRINTERS_SMALL), 16, 0,
                                          RGB(255, 0, 255), IMAGE_BITMAP, LR_CREATEDIBSECTION);
  HIMAGELIST large = ImageList_LoadImageA(instance, MAKEINTRESOURCEA(IDB_PRINTERS_LARGE), 32, 0,
                                          RGB(255, 0, 255), IMAGE_BITMAP, LR_CREATEDIBSECTION);
  SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small));
  SendMessageA(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(large));
  for (int c = 0; c < kColumns; ++c) {
    // Columns 0 to 2 take strings upward from IDS_COL_NAME and columns 3 to 5 upward from
    // IDS_COL_DEFAULT, skipping IDS_LOCAL in between. For example, column 4 loads 185,
    // IDS_COL_PACKAGE.
    const std::string title = LoadText(c < 3 ? IDS_COL_NAME + c : IDS_COL_DEFAULT + (c - 3));
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = 80;
    column.iSubItem = c;
    column.pszText = const_cast<char*>(title.c_str());
    SendMessageA(list, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&column));
  }
  // Until the loading sequence has listed the printers.
  const std::string loading = LoadText(IDS_LOADING_ROW);
  LVITEMA item = {};
  item.mask = LVIF_TEXT;
  item.pszText = const_cast<char*>(loading.c_str());
  SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void ShowContextMenu(HWND page, LPARAM lparam) {
  HMENU menu = LoadMenuA(TheApp().instance, MAKEINTRESOURCEA(IDM_VIEW));
  if (menu == nullptr) return;
  // Casting through short keeps negative coordinates for monitors left of or above the primary
  // one.
  POINT at = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  if (lparam == -1) {  // from the keyboard: at the list's corner
    RECT rect;
    GetWindowRect(List(), &rect);
    at = {rect.left + 8, rect.top + 8};
  }
  const bool removing = TheApp().removing;
  HMENU popup = GetSubMenu(menu, 0);
  EnableMenuItem(popup, IDM_REMOVE, MF_BYCOMMAND | (removing ? MF_GRAYED : MF_ENABLED));
  // The chosen command reaches PickListProc as WM_COMMAND to the page. The menu resource is freed
  // once the popup has closed.
  TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, page, nullptr);
  DestroyMenu(menu);
}

INT_PTR CALLBACK PickListProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      InitPickList(page);
      return TRUE;
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wparam) == List()) ShowContextMenu(page, lparam);
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      // Ctrl+A selects every row; GetKeyState is negative while Ctrl is held.
      if (header->idFrom == IDC_PRINTER_LIST && header->code == LVN_KEYDOWN) {
        const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(lparam);
        if (key->wVKey == 'A' && GetKeyState(VK_CONTROL) < 0) SelectAll();
      }
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDM_REMOVE:
          // Posted, so StartRemoval runs from the main dialog's queue after this command returns.
          PostMessageA(TheApp().main, WM_START_REMOVAL, 0, 0);
          return TRUE;
        case IDM_LARGE_ICONS:
          SetViewStyle(LVS_ICON);
          return TRUE;
        case IDM_SMALL_ICONS:
          SetViewStyle(LVS_SMALLICON);
          return TRUE;
        case IDM_LIST:
          SetViewStyle(LVS_LIST);
          return TRUE;
        case IDM_DETAILS:
          SetViewStyle(LVS_REPORT);
          return TRUE;
        case IDM_SELECT_ALL:
          SelectAll();
          return TRUE;
        case IDM_OTHER_DETAILS:
          ShowOtherDetails(TheApp().main);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

void DrawStepPicture(const DRAWITEMSTRUCT* draw) {
  const int line = static_cast<int>(draw->CtlID) - IDC_STEP_PICTURE;
  const int image = line < g_current_line ? 1 : line == g_current_line ? 2 : 0;
  // The background is cleared first because the transparent image would otherwise draw over the
  // previous one.
  FillRect(draw->hDC, &draw->rcItem, GetSysColorBrush(COLOR_BTNFACE));
  ImageList_Draw(g_step_images, image, draw->hDC, draw->rcItem.left, draw->rcItem.top,
                 ILD_TRANSPARENT);
}

INT_PTR CALLBACK ProgressProc(HWND page, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      ReplacePlaceholders(page);
      g_step_images = ImageList_LoadImageA(TheApp().instance, MAKEINTRESOURCEA(IDB_PROGRESS), 16,
                                           0, RGB(255, 0, 255), IMAGE_BITMAP, LR_CREATEDIBSECTION);
      LOGFONTA font = {};
      // The bold font copies the page's font with only the weight changed.
      GetObjectA(reinterpret_cast<HFONT>(SendMessageA(page, WM_GETFONT, 0, 0)), sizeof font, &font);
      font.lfWeight = FW_BOLD;
      g_bold = CreateFontIndirectA(&font);
      for (int i = 0; i < kSteps; ++i) {
        // The pictures are 16 pixels square whatever the dialog units.
        HWND picture = GetDlgItem(page, IDC_STEP_PICTURE + i);
        RECT rect;
        GetWindowRect(picture, &rect);
        MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rect), 2);
        // Keeps each picture's top-left corner and sizes it to the 16-pixel images.
        SetWindowPos(picture, nullptr, rect.left, rect.top, 16, 16, SWP_NOZORDER);
      }
      return TRUE;
    }
    case WM_DRAWITEM:
      DrawStepPicture(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    case WM_DESTROY:
      if (g_bold != nullptr) DeleteObject(g_bold);
      if (g_step_images != nullptr) ImageList_Destroy(g_step_images);
      g_bold = nullptr;
      g_step_images = nullptr;
      return FALSE;
  }
  return FALSE;
}

// Creates a modeless child page and fits it to area, which is in main's client coordinates.
HWND CreatePage(const char* name, DLGPROC proc, HWND main, const RECT& area) {
  HWND page = CreateDialogParamA(TheApp().instance, name, main, proc, 0);
  SetWindowPos(page, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  return page;
}

}  // namespace

HWND CreatePickList(HWND main, const RECT& area) {
  return CreatePage("IDD_SELECT", PickListProc, main, area);
}

HWND CreateProgressPage(HWND main, const RECT& area) {
  return CreatePage("IDD_REMOVE", ProgressProc, main, area);
}

// Refills the list in report view from app.state.Offered, sizes the columns and selects the first
// row. It then tells the main dialog whether Uninstall can be enabled.
void FillPickList() {
  App& app = TheApp();
  HWND list = List();
  SetViewStyle(LVS_REPORT);
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  const std::string yes = LoadText(IDS_YES), no = LoadText(IDS_NO);
  const std::string local = LoadText(IDS_LOCAL), none = LoadText(IDS_NOT_APPLICABLE);
  const std::vector<size_t> offered = app.state.Offered();
  int row = 0;
  for (size_t index : offered) {
    const uninstall::Printer& p = app.state.printers[index];
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = row;
    item.pszText = const_cast<char*>(p.name.c_str());
    // The image index is a sum of flags: default adds 1, a server adds 2, an alias adds 4. A
    // default printer on a server therefore uses image 3.
    item.iImage = (p.is_default ? 1 : 0) | (!p.server.empty() ? 2 : 0) |
                  (!p.alias_target.empty() ? 4 : 0);
    // Each row stores its index into state.printers, which SelectedRows and ReadSelection read
    // back.
    item.lParam = static_cast<LPARAM>(index);
    // Rows are appended, so the returned position equals row; after the loop, row is the row
    // count.
    row = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    SetCell(list, row, 1, p.driver);
    SetCell(list, row, 2, p.server.empty() ? local : p.server);
    SetCell(list, row, 3, p.is_default ? yes : no);
    SetCell(list, row, 4, p.package ? yes : no);
    SetCell(list, row, 5, p.alias_target.empty() ? none : p.alias_target);
    ++row;
  }
  // Each column as wide as its widest cell or its title.
  for (int c = 0; c < kColumns; ++c) {
    SendMessageA(list, LVM_SETCOLUMNWIDTH, c, LVSCW_AUTOSIZE);
    char title[64] = {};
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT;
    column.pszText = title;
    column.cchTextMax = sizeof title;
    SendMessageA(list, LVM_GETCOLUMNA, c, reinterpret_cast<LPARAM>(&column));
    const int title_width =
        static_cast<int>(SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(title))) + 16;
    // Each column is sized to its cells, then widened to its title plus 16 pixels if narrower. In
    // an empty list every column takes its title width.
    if (row == 0 || SendMessageA(list, LVM_GETCOLUMNWIDTH, c, 0) < title_width) {
      SendMessageA(list, LVM_SETCOLUMNWIDTH, c, title_width);
    }
  }
  SetFocus(list);
  LVITEMA first = {};
  first.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  first.state = LVIS_SELECTED | LVIS_FOCUSED;
  if (row > 0) SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&first));
  // wParam is 1 when at least one printer is listed, otherwise 0.
  SendMessageA(app.main, WM_ENABLE_UNINSTALL, row > 0, 0);
}

// Returns the state.printers indexes of the selected rows, in list order, not the row numbers.
std::vector<size_t> SelectedRows() {
  std::vector<size_t> selected;
  HWND list = List();
  const int rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < rows; ++row) {
    if (!(SendMessageA(list, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED)) continue;
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) {
      selected.push_back(static_cast<size_t>(item.lParam));
    }
  }
  return selected;
}

// Copies each listed row's selection into its printer's selected flag. Printers not in the list,
// and out-of-range indexes, are left as they are.
void ReadSelection() {
  App& app = TheApp();
  HWND list = List();
  const int rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < rows; ++row) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) continue;
    const auto index = static_cast<size_t>(item.lParam);
    if (index >= app.state.printers.size()) continue;
    app.state.printers[index].selected =
        (SendMessageA(list, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
  }
}

// Moves the bold text to line and invalidates every picture so that DrawStepPicture redraws them.
// Does nothing if line is already current. A line of kSteps or more bolds no text and shows every
// picture with image 1.
void SetProgressLine(int line) {
  if (line == g_current_line) return;
  g_current_line = line;
  HWND page = TheApp().progress;
  HFONT normal = reinterpret_cast<HFONT>(SendMessageA(page, WM_GETFONT, 0, 0));
  for (int i = 0; i < kSteps; ++i) {
    SendDlgItemMessageA(page, IDC_STEP_TEXT + i, WM_SETFONT,
                        reinterpret_cast<WPARAM>(i == line ? g_bold : normal), TRUE);
    InvalidateRect(GetDlgItem(page, IDC_STEP_PICTURE + i), nullptr, TRUE);
  }
}

}  // namespace rmvdrv
