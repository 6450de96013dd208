/*
 * Shows strings 9544 and 9642 as an OK/Cancel warning box and returns true only on OK; a missing
 * string returns false unshown.
 */
#include "win_ask_user.h"

namespace options_query {

bool AskBeforeResetBox(HWND owner, HINSTANCE resources) {
  char text[512] = {};
  char caption[128] = {};
  if (LoadStringA(resources, 9544, text, sizeof text) <= 0 ||
      LoadStringA(resources, 9642, caption, sizeof caption) <= 0) {
    return false;
  }
  return MessageBoxA(owner, text, caption, MB_OKCANCEL | MB_ICONWARNING) == IDOK;
}

}  // namespace options_query
