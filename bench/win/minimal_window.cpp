// The yardstick of the start-up, memory and idle benchmarks: a Win32 program that only opens an
// empty window and runs its message loop.
#include <windows.h>

namespace {

LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"QrMinimalWindow";
  if (!RegisterClassW(&wc)) return 1;
  HWND h = CreateWindowExW(0, wc.lpszClassName, L"minimal", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640,
                           480, nullptr, nullptr, instance, nullptr);
  if (!h) return 1;
  (void)ShowWindow(h, show);  // returns the previous visibility
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    (void)TranslateMessage(&msg);  // tells only whether a character was made
    (void)DispatchMessageW(&msg);  // the window procedure's result is of no use here
  }
  return 0;
}
