/*
 * Creates the child windows that host embedded browsers. Each call registers the class, whose
 * procedure is WindowThunk instantiated for BrowserWindowHandler::OnBrowserMessage, and the
 * handler goes in as the creation parameter.
 */
#include "win/browser_window_win.h"

#include "win/control_ids.h"
#include "win/window_win.h"

namespace qr {
namespace {

bool RegisterBrowserClass(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.lpfnWndProc = WindowThunk<BrowserWindowHandler, &BrowserWindowHandler::OnBrowserMessage>;
  wc.hInstance = instance;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = QR_BROWSER_CLASS;
  return RegisterWindowClass(wc);
}

}  // namespace

HWND CreateBrowserWindow(HWND parent, int id, const RECT& place, bool visible,
                         BrowserWindowHandler* handler) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!RegisterBrowserClass(instance)) return nullptr;
  // WS_CLIPCHILDREN keeps the host's own painting off the embedded control's child windows.
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP | (visible ? WS_VISIBLE : 0);
  // The rectangle {10, 20, 310, 220} gives a 300 by 200 window at (10, 20); the id travels in the
  // menu slot, as child ids do.
  return CreateWindowExW(0, QR_BROWSER_CLASS, L"", style, place.left, place.top,
                         place.right - place.left, place.bottom - place.top, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, handler);
}

}  // namespace qr
