// The one way this thread's messages are handled before dispatch: the hosted pages' keys, then the
// form's (Tab, Enter). The main loop, every loop that pumps messages itself and the modal loops of
// message boxes and dialogs all go through it, so a key means the same wherever it is read.
#pragma once
#include <windows.h>

#include <functional>

#include "win/handles_win.h"

namespace qr {

// True when the filter used the message and it must go no further. One per thread, set by the
// window that owns the pages; none: every message is dispatched as it is.
using MessageFilter = std::function<bool(const MSG&)>;
void SetMessageFilter(MessageFilter filter);

// Filters, translates and dispatches one message taken from the queue.
void HandleQueuedMessage(const MSG& msg);

// For as long as it lives, the filter also runs in this thread's modal loops of dialogs and message
// boxes (a WH_MSGFILTER hook). Menus keep their own keys. Without a hook those loops go on as before.
class ModalLoopFilter {
 public:
  ModalLoopFilter();

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp);
  UniqueAny<HHOOK, UnhookWindowsHookEx> hook_;
};

}  // namespace qr
