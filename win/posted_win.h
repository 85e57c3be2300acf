// The one way back to a window's thread: a worker hands an object over in a posted message's
// lParam, and the window takes ownership when the message arrives.
#pragma once
#include <windows.h>

#include <memory>

namespace qr {

// Posts `object` to `window`; when the message cannot be posted (window gone, queue full) nobody
// would receive it, so it is freed here and the answer is false.
template <typename T>
bool PostOwned(HWND window, UINT message, std::unique_ptr<T> object) {
  if (!PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(object.get()))) return false;
  (void)object.release();  // now the window's
  return true;
}

// The object a PostOwned message carries, owned by the receiver from here on.
template <typename T>
std::unique_ptr<T> TakePosted(LPARAM lp) {
  return std::unique_ptr<T>(reinterpret_cast<T*>(lp));
}

// Frees what was posted to `window` as `message` and not yet received: the window is going.
template <typename T>
void DropPosted(HWND window, UINT message) {
  MSG msg;
  while (PeekMessageW(&msg, window, message, message, PM_REMOVE)) (void)TakePosted<T>(msg.lParam);
}

}  // namespace qr
