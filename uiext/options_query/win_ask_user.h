// The question the installed-options query asks before it resets the
// settings: message 9544 with caption 9642 from UIEXTN03's strings, OK and
// Cancel, owned by the property page.
#pragma once

#include <windows.h>

namespace options_query {

// True when the user answers OK. Without its texts the box is not shown
// and the answer is Cancel: nothing is reset on a question never asked.
bool AskBeforeResetBox(HWND owner, HINSTANCE resources);

}  // namespace options_query
