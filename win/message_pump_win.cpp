#include "win/message_pump_win.h"

#include <utility>

namespace qr {
namespace {

MessageFilter& Filter() {
  static MessageFilter filter;  // the GUI thread's; only that thread touches it
  return filter;
}

bool Filtered(const MSG& msg) {
  try {
    return Filter() && Filter()(msg);
  } catch (...) {
    return false;  // a filter that failed leaves the message to its window
  }
}

}  // namespace

void SetMessageFilter(MessageFilter filter) { Filter() = std::move(filter); }

void HandleQueuedMessage(const MSG& msg) {
  if (Filtered(msg)) return;
  (void)TranslateMessage(&msg);  // tells only whether a character was made
  (void)DispatchMessageW(&msg);  // the window procedure's result is of no use here
}

ModalLoopFilter::ModalLoopFilter()
    : hook_(SetWindowsHookExW(WH_MSGFILTER, Hook, nullptr, GetCurrentThreadId())) {}

LRESULT CALLBACK ModalLoopFilter::Hook(int code, WPARAM wp, LPARAM lp) {
  // Dialog boxes and message boxes; a menu's loop keeps every key for its own navigation.
  if (code == MSGF_DIALOGBOX && lp && Filtered(*reinterpret_cast<const MSG*>(lp))) return 1;
  return CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace qr
