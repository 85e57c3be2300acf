// Another program holding a global hotkey (Ctrl+Q by default, or the key letter in argv[1]):
// prints "held" or "refused", puts the same word in its window's title (for a driver waiting on it)
// and, for each press it receives, appends a line to the file in
// QR_HOLDER_LOG. Ends on WM_CLOSE.
#include <windows.h>

#include <cstdio>

static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_HOTKEY) {
    char path[MAX_PATH] = "";
    if (GetEnvironmentVariableA("QR_HOLDER_LOG", path, MAX_PATH) > 0) {
      if (FILE* f = std::fopen(path, "ab")) {
        std::fprintf(f, "hotkey %u\n", static_cast<unsigned>(wp));
        std::fclose(f);
      }
    }
    return 0;
  }
  if (m == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

int main(int argc, char** argv) {
  const UINT key = argc > 1 && argv[1][0] ? static_cast<UINT>(argv[1][0]) : 'Q';
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QrHotkeyHolder";
  if (!RegisterClassW(&wc)) return 1;
  HWND w = CreateWindowExW(0, wc.lpszClassName, L"holder", WS_OVERLAPPED, 0, 0, 100, 50, nullptr,
                           nullptr, wc.hInstance, nullptr);
  if (!w) return 1;
  const bool held = RegisterHotKey(w, 7, MOD_CONTROL, key) != FALSE;
  (void)SetWindowTextW(w, held ? L"held" : L"refused");  // the driver reads it back
  std::printf("%s\n", held ? "held" : "refused");
  std::fflush(stdout);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
