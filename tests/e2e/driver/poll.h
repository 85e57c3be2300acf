// Waiting for a condition in another process: poll in 20 ms steps up to a time-out.
#pragma once
#include <windows.h>

namespace e2e {

inline constexpr DWORD kPollStepMs = 20;
inline constexpr DWORD kStartTimeoutMs = 15000;  // cold Wine start included
inline constexpr DWORD kUiTimeoutMs = 3000;
inline constexpr DWORD kQueryTimeoutMs = 10000;

// Calls `done` until it returns true or `timeoutMs` have passed; true when it did.
template <class Pred>
bool WaitFor(Pred done, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    if (done()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(kPollStepMs);
  }
}

}  // namespace e2e
