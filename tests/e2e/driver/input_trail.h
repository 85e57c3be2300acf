// What reaches the input queue from any program while it is watched: low-level hooks on this
// thread see every injected click and key, so a test can wait for the program's own input (the
// quick search's clicks and typing) instead of for a time long enough for it.
#pragma once
#include <windows.h>

#include <string>

namespace e2e {

class InputTrail {
 public:
  InputTrail();  // one at a time per driver
  ~InputTrail();
  InputTrail(const InputTrail&) = delete;
  InputTrail& operator=(const InputTrail&) = delete;

  bool watching() const { return mouse_ && keys_; }
  // Left presses released within a pixel of `at` since the watch began.
  int ClicksNear(POINT at) const;
  // The units typed as text (KEYEVENTF_UNICODE key presses) since the watch began.
  const std::wstring& typed() const;
  // Runs this thread's messages until `done` or `timeoutMs`: the hooks are called through them,
  // and the program's input waits on them.
  template <class Pred>
  bool PumpUntil(Pred done, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
      Pump();
      if (done()) return true;
      if (GetTickCount64() >= end) return false;
      (void)MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);  // woken by the next message
    }
  }

 private:
  static void Pump();
  HHOOK mouse_ = nullptr;
  HHOOK keys_ = nullptr;
};

}  // namespace e2e
