// One way to make a window: the object handed to CreateWindowEx is stored at WM_NCCREATE and
// every message reaches its handler through one barrier.
#pragma once
#include <windows.h>

namespace qr {

// Runs a window procedure's work. With this toolchain's unwinder a C++ exception cannot cross a
// user32 frame (the process would end), so it stops here: the failed handler is skipped and the
// message answered 0, which for every message we handle means "nothing happened".
template <typename F>
LRESULT Guarded(F&& handle) noexcept {
  try {
    return handle();
  } catch (...) {
    return 0;
  }
}

// The window procedure of a class whose windows belong to objects of T: CreateWindowEx's last
// argument is the T*, and T::Handler(hwnd, msg, wp, lp) answers. Messages before WM_NCCREATE and
// after DetachWindow get the default answer.
template <typename T, LRESULT (T::*Handler)(HWND, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK WindowThunk(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
  if (msg == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lp);
    // The previous value is 0 for a fresh window.
    (void)SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  return Guarded([&] { return (self->*Handler)(hwnd, msg, wp, lp); });
}

// Hands a window's messages to nobody from now on (its owner is going away first).
inline void DetachWindow(HWND hwnd) noexcept {
  if (hwnd) (void)SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);  // the old value is not needed
}

// Registers a window class of this module once; true when it is (or already was) registered.
inline bool RegisterWindowClass(WNDCLASSEXW wc) noexcept {
  wc.cbSize = sizeof wc;
  if (!wc.hInstance) wc.hInstance = GetModuleHandleW(nullptr);
  if (!wc.hCursor) wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace qr
