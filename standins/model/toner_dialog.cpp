// TonerLevelDialogDoModal, the consumables dialog the status monitor opens
// from the model resource library. It shows the levels the monitor passes
// and lets the user change the supplies warning threshold.
#include <windows.h>

#include <cwchar>

#include "toner_dialog.h"

namespace {

HINSTANCE g_module = nullptr;

// The record the monitor passes: 32-bit integers in this order.
enum RecordField {
  kTonerK, kTonerY, kTonerM, kTonerC,
  kBelt, kDrum, kFuser,
  kThreshold,
  kTypeK, kTypeY, kTypeM, kTypeC,
  kCounterfeitK, kCounterfeitY, kCounterfeitM, kCounterfeitC,
};

void AddLine(HWND list, const wchar_t* name, LONG level, bool counterfeit) {
  wchar_t line[96];
  swprintf(line, 96, L"%ls\t%ld%%%ls", name, static_cast<long>(level),
           counterfeit ? L"  （非原装）" : L"");
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* record = reinterpret_cast<const LONG*>(lparam);
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      const HWND list = GetDlgItem(dialog, IDC_LEVELS);
      const int tab = 100;
      SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
      AddLine(list, L"黑色碳粉 (K)", record[kTonerK], record[kCounterfeitK] != 0);
      AddLine(list, L"青色碳粉 (C)", record[kTonerC], record[kCounterfeitC] != 0);
      AddLine(list, L"品红色碳粉 (M)", record[kTonerM], record[kCounterfeitM] != 0);
      AddLine(list, L"黄色碳粉 (Y)", record[kTonerY], record[kCounterfeitY] != 0);
      AddLine(list, L"转印带", record[kBelt], false);
      AddLine(list, L"感光鼓", record[kDrum], false);
      AddLine(list, L"定影器", record[kFuser], false);
      SetDlgItemInt(dialog, IDC_THRESHOLD, static_cast<UINT>(record[kThreshold]), FALSE);
      SendDlgItemMessageW(dialog, IDC_THRESHOLD, EM_LIMITTEXT, 2, 0);
      return TRUE;
    }
    case WM_COMMAND: {
      const auto* record = reinterpret_cast<const LONG*>(GetWindowLongPtrW(dialog, DWLP_USER));
      if (LOWORD(wparam) == IDOK) {
        BOOL ok = FALSE;
        const UINT value = GetDlgItemInt(dialog, IDC_THRESHOLD, &ok, FALSE);
        EndDialog(dialog, ok && value <= 99 ? static_cast<INT_PTR>(value) : record[kThreshold]);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, record[kThreshold]);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = module;
  return TRUE;
}

// Returns the threshold to keep: the one entered with OK, the one passed in
// otherwise.
extern "C" LONG WINAPI TonerLevelDialogDoModal(const LONG* record) {
  if (record == nullptr) return 0;
  const INT_PTR result =
      DialogBoxParamW(g_module, MAKEINTRESOURCEW(IDD_TONER_LEVELS), GetActiveWindow(), DialogProc,
                      reinterpret_cast<LPARAM>(record));
  return result < 0 ? record[kThreshold] : static_cast<LONG>(result);
}
