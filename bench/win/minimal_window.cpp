// The yardstick of the start-up, memory and idle benchmarks: a Win32 program that only opens an
// empty window and runs its message loop. With "--browsers" it first starts OLE and creates two
// WebBrowser objects (not activated), to show what the browser controls alone add to a start.
#include <windows.h>
#include <exdisp.h>
#include <ole2.h>

#include <cwchar>

namespace {

LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int show) {
  IUnknown* browsers[2] = {};
  const bool withBrowsers = commandLine && std::wcsstr(commandLine, L"--browsers");
  if (withBrowsers && SUCCEEDED(OleInitialize(nullptr))) {
    for (IUnknown*& b : browsers) {
      // A failed creation leaves a null pointer; the start is timed either way.
      (void)CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&b));
    }
  }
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
  for (IUnknown* b : browsers) {
    if (b) (void)b->Release();  // the count left is of no interest
  }
  return 0;
}
