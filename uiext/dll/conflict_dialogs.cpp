/*
 * Implements the two modal conflict dialogs and the presenter that opens them. Each dialog
 * procedure fills its caption and labels from the string table of the module the dialog was
 * created from. It then overwrites the fields it knows with texts from the data passed as the
 * dialog parameter. Both dialogs end through one command handler: the resolve button ends with
 * IDOK and Cancel with IDCANCEL, which the presenter turns into true or false.
 */
#include "conflict_dialogs.h"

#include <string>

#include "dialog_texts.h"

namespace {

constexpr int kCaptionConflicts = 9400;
constexpr int kResolve = 9416;
constexpr int kCannotResolve = 9417;
constexpr int kTriggerName = 9410;
constexpr int kTriggerValue = 9411;
constexpr int kTargetName = 9412;
constexpr int kTargetValue = 9413;
constexpr int kResolvedName = 9414;
constexpr int kResolvedValue = 9415;
constexpr int kCaptionOptionConflict = 9450;
constexpr int kOldOptions = 9453;
constexpr int kNewOptions = 9457;
constexpr int kOptionResolve = 9458;

// This is the instance the dialog was created from, the resources module the presenter hands to
// DialogBoxParamA, so strings come from the same module as the template.
HMODULE Resources(HWND dialog) {
  return reinterpret_cast<HMODULE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
}

void SetCaption(HWND dialog, int string_id) {
  char text[256];
  if (LoadStringA(Resources(dialog), string_id, text, sizeof text) > 0) {
    SetWindowTextA(dialog, text);
  }
}

// An item name without its first "&": the dialog is no place for a mnemonic.
std::string WithoutMnemonic(std::string text) {
  // Only the first ampersand goes: "&Paper" gives "Paper", but "A&&B" gives "A&B".
  const size_t amp = text.find('&');
  if (amp != std::string::npos) text.erase(amp, 1);
  return text;
}

// Every "&" gone, for the name the resolution section shows.
std::string WithoutAmpersands(std::string text) {
  // Unlike WithoutMnemonic, "A&&B" gives "AB".
  std::string plain;
  for (char c : text) {
    if (c != '&') plain += c;
  }
  return plain;
}

INT_PTR Command(HWND dialog, WPARAM wparam, int resolve) {
  const int id = LOWORD(wparam);
  // Any other command returns FALSE so the dialog manager handles it as usual; Esc and the close
  // box arrive as IDCANCEL.
  if (id == resolve) {
    EndDialog(dialog, IDOK);
  } else if (id == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
  } else {
    return FALSE;
  }
  return TRUE;
}

}  // namespace

extern "C" INT_PTR CALLBACK DlgProcConflicts(HWND dialog, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(dialog, GWLP_USERDATA, lparam);
      SetCaption(dialog, kCaptionConflicts);
      // Runs before the context texts are set, so the labels loaded by control id do not overwrite
      // them.
      uiext::LoadChildTexts(dialog, Resources(dialog));
      const auto* context = reinterpret_cast<const settings::ExtensionContext*>(lparam);
      // Without a context the dialog shows only the string-table texts.
      if (context == nullptr) return TRUE;
      // Index 0 and 1 are the trigger's name and value, 2 and 3 the target's, and 4 the value the
      // target would be changed to.
      const auto& t = context->conflict_texts;
      SetDlgItemTextA(dialog, kTriggerName, WithoutMnemonic(t[0]).c_str());
      SetDlgItemTextA(dialog, kTriggerValue, t[1].c_str());
      SetDlgItemTextA(dialog, kTargetName, WithoutMnemonic(t[2]).c_str());
      SetDlgItemTextA(dialog, kTargetValue, t[3].c_str());
      SetDlgItemTextA(dialog, kResolvedName, WithoutAmpersands(t[2]).c_str());
      if (!t[4].empty()) {
        SetDlgItemTextA(dialog, kResolvedValue, t[4].c_str());
      } else {
        // Nothing to change the target to: only Cancel is left.
        char text[256] = {};
        LoadStringA(Resources(dialog), kCannotResolve, text, sizeof text);
        SetDlgItemTextA(dialog, kResolvedValue, text);
        EnableWindow(GetDlgItem(dialog, kResolve), FALSE);
      }
      return TRUE;
    }
    case WM_COMMAND:
      return Command(dialog, wparam, kResolve);
    // Reported as handled, so default processing does not pass the help request on.
    case WM_HELP:
      return TRUE;
    default:
      return FALSE;
  }
}

namespace uiext {

INT_PTR CALLBACK DlgProcOptionConflict(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(dialog, GWLP_USERDATA, lparam);
      SetCaption(dialog, kCaptionOptionConflict);
      LoadChildTexts(dialog, Resources(dialog));
      const auto* shown = reinterpret_cast<const OptionConflictDialog*>(lparam);
      // A missing parameter or list leaves both list boxes empty.
      if (shown == nullptr || shown->lists == nullptr) return TRUE;
      for (const std::string& name : shown->lists->old_names) {
        SendDlgItemMessageA(dialog, kOldOptions, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(name.c_str()));
      }
      for (const std::string& name : shown->lists->new_names) {
        SendDlgItemMessageA(dialog, kNewOptions, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(name.c_str()));
      }
      return TRUE;
    }
    case WM_COMMAND:
      return Command(dialog, wparam, kOptionResolve);
    case WM_HELP:
      return TRUE;
    default:
      return FALSE;
  }
}

bool DialogConflictPresenter::ShowConflicts(settings::ExtensionContext& context) {
  // True only for Resolve; Cancel, and a dialog that cannot be created, both give false.
  return DialogBoxParamA(resources_, "_CONFLICTS", owner_, &DlgProcConflicts,
                         reinterpret_cast<LPARAM>(&context)) == IDOK;
}

bool DialogConflictPresenter::ShowOptionConflict(settings::ExtensionContext& context,
                                                 const rules::OptionConflictLists& lists) {
  // This lives on this stack frame for the whole modal loop, so the pointer handed to the dialog
  // stays valid until the dialog ends.
  OptionConflictDialog shown = {&context, &lists};
  return DialogBoxParamA(resources_, "_OPTIONCONFLICT", owner_, &DlgProcOptionConflict,
                         reinterpret_cast<LPARAM>(&shown)) == IDOK;
}

}  // namespace uiext
