// The dialogs that ask the user about a conflict: "_CONFLICTS" (a change
// makes other settings conflict; Resolve changes them, Cancel undoes the
// change) and "_OPTIONCONFLICT" (adding or removing an installed option
// changes others). Their templates and strings are UIEXTN03's resources.
#pragma once

#include <windows.h>

#include "rule_world.h"

// "_CONFLICTS": lParam at WM_INITDIALOG is the page's extension context,
// whose five conflict texts the dialog shows. Ends with IDOK on Resolve
// (9416) and IDCANCEL on Cancel. Exported.
extern "C" INT_PTR CALLBACK DlgProcConflicts(HWND dialog, UINT message, WPARAM wparam,
                                             LPARAM lparam);

namespace uiext {

// What "_OPTIONCONFLICT" shows: the context (texts 1 and 5 carry the old and
// the new option mask) and the names of the options of each mask.
struct OptionConflictDialog {
  settings::ExtensionContext* context;
  const rules::OptionConflictLists* lists;
};

// "_OPTIONCONFLICT": lParam at WM_INITDIALOG is an OptionConflictDialog.
INT_PTR CALLBACK DlgProcOptionConflict(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The conflict dialogs as modal dialogs over the page, from the module
// holding their templates and strings.
class DialogConflictPresenter : public rules::ConflictPresenter {
 public:
  DialogConflictPresenter(HMODULE resources, HWND owner) : resources_(resources), owner_(owner) {}
  bool ShowConflicts(settings::ExtensionContext& context) override;
  bool ShowOptionConflict(settings::ExtensionContext& context,
                          const rules::OptionConflictLists& lists) override;

 private:
  HMODULE resources_;
  HWND owner_;
};

}  // namespace uiext
