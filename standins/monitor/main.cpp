// A stand-in for the status monitor STWTCH03.EXE as the center meets it: a
// window of the monitor's class that appends its command line to the file
// named by MONITOR_STANDIN_LOG and closes on the registered message
// "RMVDRVClose03" (or WM_CLOSE).
#include <windows.h>

#include <cstdio>

namespace {

UINT g_close_message = 0;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == g_close_message && g_close_message != 0) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  char log[MAX_PATH] = {};
  if (GetEnvironmentVariableA("MONITOR_STANDIN_LOG", log, MAX_PATH) > 0) {
    if (FILE* f = std::fopen(log, "ab")) {
      std::fprintf(f, "%s\n", GetCommandLineA());
      std::fclose(f);
    }
  }
  g_close_message = RegisterWindowMessageA("RMVDRVClose03");
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = "MRXStatusClass_03";
  if (!RegisterClassA(&window_class)) return 1;
  HWND window = CreateWindowExA(0, "MRXStatusClass_03", "STWTCH03 stand-in", WS_OVERLAPPEDWINDOW,
                                0, 0, 200, 100, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, SW_SHOWNOACTIVATE);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}
