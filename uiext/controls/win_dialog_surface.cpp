/*
 * WinDialogSurface puts the dialog-surface calls onto a Win32 dialog. Most calls find the child
 * window with Child and do nothing, or answer empty, 0 or -1, when it is absent. List calls pick
 * CB_ or LB_ messages by the control's class name. Texts are read wide and turned narrow with
 * wintext::ToNarrow. ModuleTexts loads string resources from module_, and ShowPage uses it to find
 * a tab by its caption. RunDialog runs a modal dialog with the procedure registered in procedures_
 * for the button's kind and passes parameter_.
 */
#include "win_dialog_surface.h"

#include <commctrl.h>

#include <vector>

#include "win_text.h"

namespace controls {

// A control exists exactly when Child finds a window for the id.
bool WinDialogSurface::HasControl(uint32_t id) { return Child(id) != nullptr; }

void WinDialogSurface::SetText(uint32_t id, const std::string& text) {
  if (HWND control = Child(id)) SetWindowTextA(control, text.c_str());
}

std::string WinDialogSurface::Text(uint32_t id, size_t max_chars) {
  HWND control = Child(id);
  if (control == nullptr) return {};
  // Characters may be two bytes in the ANSI code page: read the wide text
  // and count characters there.
  std::vector<wchar_t> text(max_chars + 1);
  const int length = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
  return wintext::ToNarrow(std::wstring_view(text.data(), length > 0 ? length : 0));
}

void WinDialogSurface::Enable(uint32_t id, bool enabled) {
  if (HWND control = Child(id)) EnableWindow(control, enabled);
}

void WinDialogSurface::Show(uint32_t id, bool shown) {
  if (HWND control = Child(id)) ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
}

void WinDialogSurface::SetRedraw(uint32_t id, bool on) {
  HWND control = Child(id);
  if (control == nullptr) return;
  SendMessageA(control, WM_SETREDRAW, on, 0);
  // Painting done while redraw was off is not shown, so turning it back on invalidates the control
  // to force a repaint.
  if (on) InvalidateRect(control, nullptr, TRUE);
}

void WinDialogSurface::Focus(uint32_t id) {
  if (HWND control = Child(id)) SetFocus(control);
}

void WinDialogSurface::LimitText(uint32_t id, uint32_t max_chars) {
  if (HWND control = Child(id)) SendMessageA(control, EM_LIMITTEXT, max_chars, 0);
}

bool WinDialogSurface::IsCombo(HWND control) const {
  char name[32] = "";
  GetClassNameA(control, name, sizeof name);
  // The name is compared without regard to case, and any other class is treated as a list box.
  return lstrcmpiA(name, "ComboBox") == 0;
}

void WinDialogSurface::ResetItems(uint32_t id) {
  HWND control = Child(id);
  if (control == nullptr) return;
  SendMessageA(control, IsCombo(control) ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
}

void WinDialogSurface::AddItem(uint32_t id, const std::string& text, int32_t data) {
  HWND control = Child(id);
  if (control == nullptr) return;
  const bool combo = IsCombo(control);
  const LRESULT index = SendMessageA(control, combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                                     reinterpret_cast<LPARAM>(text.c_str()));
  // A negative index means CB_ERR or CB_ERRSPACE (or the LB_ forms), so no item exists to carry
  // the data.
  if (index < 0) return;
  SendMessageA(control, combo ? CB_SETITEMDATA : LB_SETITEMDATA, index,
               static_cast<LPARAM>(data));
}

int WinDialogSurface::ItemCount(uint32_t id) {
  HWND control = Child(id);
  if (control == nullptr) return 0;
  const LRESULT count = SendMessageA(control, IsCombo(control) ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  // LB_ERR and CB_ERR are negative and map to 0 items.
  return count > 0 ? static_cast<int>(count) : 0;
}

int32_t WinDialogSurface::ItemData(uint32_t id, int index) {
  HWND control = Child(id);
  if (control == nullptr) return 0;
  return static_cast<int32_t>(
      SendMessageA(control, IsCombo(control) ? CB_GETITEMDATA : LB_GETITEMDATA, index, 0));
}

int WinDialogSurface::Selection(uint32_t id) {
  HWND control = Child(id);
  if (control == nullptr) return -1;
  const LRESULT index = SendMessageA(control, IsCombo(control) ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  // With nothing selected, CB_GETCURSEL and LB_GETCURSEL return -1, which is passed through as -1.
  return index >= 0 ? static_cast<int>(index) : -1;
}

void WinDialogSurface::Select(uint32_t id, int index) {
  HWND control = Child(id);
  if (control == nullptr) return;
  SendMessageA(control, IsCombo(control) ? CB_SETCURSEL : LB_SETCURSEL, index, 0);
}

void WinDialogSurface::SetCheck(uint32_t id, bool checked) {
  // This and the next two calls go through dialog_ by id instead of Child.
  CheckDlgButton(dialog_, static_cast<int>(id), checked ? BST_CHECKED : BST_UNCHECKED);
}

bool WinDialogSurface::Checked(uint32_t id) {
  return IsDlgButtonChecked(dialog_, static_cast<int>(id)) == BST_CHECKED;
}

void WinDialogSurface::CheckRadio(uint32_t first, uint32_t last, uint32_t checked) {
  // The checked id is set, and every other button from first to last is cleared.
  CheckRadioButton(dialog_, static_cast<int>(first), static_cast<int>(last),
                   static_cast<int>(checked));
}

void WinDialogSurface::SetSliderRange(uint32_t id, int32_t minimum, int32_t maximum, int32_t tic,
                                      int32_t page) {
  HWND control = Child(id);
  if (control == nullptr) return;
  // The minimum is set without redrawing and the maximum with redraw, so the slider repaints once.
  // The tic frequency goes in wParam and the page size in lParam.
  SendMessageA(control, TBM_SETRANGEMIN, FALSE, minimum);
  SendMessageA(control, TBM_SETRANGEMAX, TRUE, maximum);
  SendMessageA(control, TBM_SETTICFREQ, tic, 0);
  SendMessageA(control, TBM_SETPAGESIZE, 0, page);
}

void WinDialogSurface::SetSliderPosition(uint32_t id, int32_t position) {
  if (HWND control = Child(id)) SendMessageA(control, TBM_SETPOS, TRUE, position);
}

int32_t WinDialogSurface::SliderPosition(uint32_t id) {
  HWND control = Child(id);
  return control != nullptr ? static_cast<int32_t>(SendMessageA(control, TBM_GETPOS, 0, 0)) : 0;
}

void WinDialogSurface::SetSpinRange(uint32_t id, int32_t low, int32_t high) {
  // The lower bound goes in the high word, the upper in the low word.
  if (HWND control = Child(id)) {
    // The WORD casts keep 16 bits per bound, so each bound must fit in a short: 70000 would become
    // 4464.
    SendMessageA(control, UDM_SETRANGE, 0,
                 MAKELPARAM(static_cast<WORD>(high), static_cast<WORD>(low)));
  }
}

void WinDialogSurface::SetIcon(uint32_t id, uint32_t icon) {
  HWND control = Child(id);
  if (control == nullptr) return;
  // Icons loaded by LoadIcon are shared: nothing to free when replaced.
  HICON handle = icon != 0 ? LoadIconA(module_, MAKEINTRESOURCEA(icon)) : nullptr;
  SendMessageA(control, STM_SETICON, reinterpret_cast<WPARAM>(handle), 0);
}

// MB_OK plays the default system sound.
void WinDialogSurface::Beep() { MessageBeep(MB_OK); }

void WinDialogSurface::ShowMessage(const std::string& text, const std::string& caption,
                                  BoxKind kind) {
  ::MessageBoxA(dialog_, text.c_str(), caption.c_str(),
              MB_OK | (kind == BoxKind::kError ? MB_ICONERROR : MB_ICONWARNING));
}

void WinDialogSurface::ShowPage(uint32_t tab_string_id) {
  // The page's parent is the property sheet, and the tab is found by comparing captions with the
  // loaded string.
  HWND sheet = GetParent(dialog_);
  const std::optional<std::string> wanted = ModuleTexts(module_).Text(tab_string_id);
  if (sheet == nullptr || !wanted) return;
  HWND tabs = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
  if (tabs == nullptr) return;
  const int count = static_cast<int>(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // Captions are read into 128 wide characters, so a longer caption would be cut and fail to
    // match. If no tab matches, the current page stays.
    wchar_t text[128] = L"";
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 128;
    if (SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item)) &&
        wintext::ToNarrow(text) == *wanted) {
      SendMessageA(sheet, PSM_SETCURSEL, i, 0);
      return;
    }
  }
}

std::optional<intptr_t> WinDialogSurface::RunDialog(const ButtonRecord& button) {
  const auto it = procedures_.find(button.procedure);
  // With no procedure for the kind or an empty template, no dialog is run.
  if (it == procedures_.end() || button.dialog_template[0] == '\0') return std::nullopt;
  // Owning the dialog by the sheet makes it modal to the whole sheet, not just this page.
  HWND owner = GetParent(dialog_) != nullptr ? GetParent(dialog_) : dialog_;
  const INT_PTR result =
      DialogBoxParamA(module_, button.dialog_template, owner, it->second, parameter_);
  // DialogBoxParamA returns -1 when the dialog cannot be created, and this is reported as nullopt.
  if (result == -1) return std::nullopt;
  return result;
}

std::optional<std::string> ModuleTexts::Text(uint32_t string_id) {
  // String resource ids are 16 bits, so 0 and values above 0xFFFF cannot name one.
  if (string_id == 0 || string_id > 0xFFFF) return std::nullopt;
  // The wide table is what the resource holds; LoadStringW with a zero
  // length hands out a pointer to it, so no text is cut.
  const wchar_t* text = nullptr;
  const int length = LoadStringW(module_, string_id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || text == nullptr) return std::nullopt;
  // Resource strings carry no terminator, so the returned length bounds the view.
  return wintext::ToNarrow(std::wstring_view(text, length));
}

}  // namespace controls
