#include "dialog_texts.h"

namespace uiext {

namespace {

// Captions and labels are short; a longer entry is cut to this.
constexpr int kTextChars = 512;

struct Loading {
  HWND dialog;
  HMODULE strings;
  int count;
};

BOOL CALLBACK LoadOne(HWND child, LPARAM parameter) {
  auto* loading = reinterpret_cast<Loading*>(parameter);
  // Only the dialog's own controls: the children of a combo box or of a
  // nested dialog have ids of their own meaning.
  if (GetParent(child) != loading->dialog) return TRUE;
  const int id = GetDlgCtrlID(child);
  if (id <= 0 || id >= 0xFFFF) return TRUE;
  char text[kTextChars];
  if (LoadStringA(loading->strings, static_cast<UINT>(id), text, sizeof text) > 0) {
    SetWindowTextA(child, text);
    ++loading->count;
  }
  return TRUE;
}

}  // namespace

int LoadChildTexts(HWND dialog, HMODULE strings) {
  if (dialog == nullptr || strings == nullptr) return 0;
  Loading loading = {dialog, strings, 0};
  EnumChildWindows(dialog, &LoadOne, reinterpret_cast<LPARAM>(&loading));
  return loading.count;
}

}  // namespace uiext
