#include "win/browser_window_win.h"

#include "win/control_ids.h"

namespace qr {
namespace {

LRESULT CALLBACK BrowserProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* handler = reinterpret_cast<BrowserWindowHandler*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (handler) return handler->OnBrowserMessage(hwnd, msg, wp, lp);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

bool RegisterBrowserClass(HINSTANCE instance) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(instance, QR_BROWSER_CLASS, &existing)) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = BrowserProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = QR_BROWSER_CLASS;
  return RegisterClassExW(&wc) != 0;
}

}  // namespace

HWND CreateBrowserWindow(HWND parent, int id, const RECT& place, bool visible,
                         BrowserWindowHandler* handler) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!RegisterBrowserClass(instance)) return nullptr;
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP | (visible ? WS_VISIBLE : 0);
  return CreateWindowExW(0, QR_BROWSER_CLASS, L"", style, place.left, place.top,
                         place.right - place.left, place.bottom - place.top, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, handler);
}

}  // namespace qr
