// Saving a screenshot of a window a test shows, into the rig's screenshots
// folder (build/win64/screenshots), for people to look at. A machine
// without the screenshot tools only says so; a shot that fails otherwise
// fails the test.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dialog_robot.h"

namespace robot {

// The screenshots folder beside the rig this process runs in (the rig of
// WINE_RIG_DIR, else the one whose prefix is WINEPREFIX), or empty.
inline std::string ScreenshotPath(const char* name) {
  char path[MAX_PATH] = {};
  if (GetEnvironmentVariableA("WINE_RIG_DIR", path, MAX_PATH) > 0) {
    return std::string(path) + "/../screenshots/" + name;
  }
  if (GetEnvironmentVariableA("WINEPREFIX", path, MAX_PATH) > 0) {
    return std::string(path) + "/../../screenshots/" + name;
  }
  return {};
}

inline void TakeScreenshot(HWND window, const char* name) {
  const std::string png = ScreenshotPath(name);
  const Shot shot = png.empty() ? Shot::kNoTools : Screenshot(window, png);
  if (shot == Shot::kNoTools) {
    std::printf("no screenshot %s (%s)\n", name, ShotText(shot));
  } else {
    EXPECT_EQ(shot, Shot::kSaved) << "screenshot " << name << ": " << ShotText(shot);
  }
}

}  // namespace robot
