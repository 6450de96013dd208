// Dialog templates of the extension carry placeholder texts such as
// "IDC_ST_NUP"; at start-up every child control whose id has an entry in
// the module's string table gets that entry as its text. Controls without
// an entry keep their template text.
#pragma once

#include <windows.h>

namespace uiext {

// Returns how many controls got a text.
int LoadChildTexts(HWND dialog, HMODULE strings);

}  // namespace uiext
