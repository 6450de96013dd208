/*
 * Puts string-table texts into dialogs: a window whose whole text equals one of the angle-bracket
 * names in the table gets the resource string with the paired ID. ReplacePlaceholders checks the
 * dialog and its direct children, and LoadText reads each string from TheApp().instance.
 */
#include <windows.h>

#include <cstring>

#include "app.h"
#include "resource.h"

namespace rmvdrv {
namespace {

struct Placeholder {
  const char* name;
  UINT id;
};

// Step names map to IDS_STEP_FIRST plus n minus one, so the nine step IDs must be consecutive.
const Placeholder kPlaceholders[] = {
    {"<IDS_CAPTION>", IDS_CAPTION},
    {"<IDS_BTN_UNINSTALL>", IDS_BTN_UNINSTALL},
    {"<IDS_BTN_CANCEL>", IDS_BTN_CANCEL},
    {"<IDS_LOADING_CAPTION>", IDS_LOADING_CAPTION},
    {"<IDS_LOADING_TEXT>", IDS_LOADING_TEXT},
    {"<IDS_SELECT_CAPTION>", IDS_SELECT_CAPTION},
    {"<IDS_SELECT_WARNING>", IDS_SELECT_WARNING},
    {"<IDS_STEP_1>", IDS_STEP_FIRST},
    {"<IDS_STEP_2>", IDS_STEP_FIRST + 1},
    {"<IDS_STEP_3>", IDS_STEP_FIRST + 2},
    {"<IDS_STEP_4>", IDS_STEP_FIRST + 3},
    {"<IDS_STEP_5>", IDS_STEP_FIRST + 4},
    {"<IDS_STEP_6>", IDS_STEP_FIRST + 5},
    {"<IDS_STEP_7>", IDS_STEP_FIRST + 6},
    {"<IDS_STEP_8>", IDS_STEP_FIRST + 7},
    {"<IDS_STEP_9>", IDS_STEP_FIRST + 8},
    {"<IDS_OK>", IDS_OK},
    {"<IDS_ABOUT_CAPTION>", IDS_ABOUT_CAPTION},
    {"<IDS_ABOUT_TITLE>", IDS_ABOUT_TITLE},
};

void Replace(HWND window) {
  char text[64] = {};
  // Texts not starting with '<' are skipped before the table search; a text of 64 or more
  // characters is cut and then matches no name.
  if (GetWindowTextA(window, text, sizeof text) == 0 || text[0] != '<') return;
  for (const Placeholder& p : kPlaceholders) {
    if (std::strcmp(text, p.name) == 0) {
      SetWindowTextA(window, LoadText(p.id).c_str());
      return;
    }
  }
}

}  // namespace

std::string LoadText(UINT id) {
  char text[1024] = {};
  // LoadStringA returns the copied length, or 0 when the ID has no string, which gives an empty
  // result.
  const int n = LoadStringA(TheApp().instance, id, text, sizeof text);
  return std::string(text, n > 0 ? n : 0);
}

void ReplacePlaceholders(HWND dialog) {
  Replace(dialog);
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    Replace(child);
  }
}

}  // namespace rmvdrv
