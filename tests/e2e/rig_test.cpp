// The rig itself, before any test of the program relies on it: Wine's desktop has a taskbar with a
// notification area, and real input reaches a window of this process exactly.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "driver/input.h"
#include "driver/poll.h"

namespace {

// Runs this thread's messages until `done` holds or the UI time-out passes; whether it held.
template <class Pred>
bool PumpUntil(Pred done) {
  return e2e::WaitFor([&] {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      (void)TranslateMessage(&m);  // false for messages that are not keys: nothing to do
      (void)DispatchMessageW(&m);  // window procedure's result is not used for posted input
    }
    return done();
  }, e2e::kUiTimeoutMs);
}

TEST(Rig, DesktopHasTaskbarWithNotificationArea) {
  HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
  ASSERT_NE(taskbar, nullptr) << "no taskbar: Wine's desktop \"shell\" is not running";
  // Wine draws the notification area inside the taskbar window itself.
  EXPECT_TRUE(IsWindowVisible(taskbar));
}

TEST(Rig, UnicodeKeysAndClicksReachAWindowExactly) {
  HWND frame = CreateWindowExW(0, L"STATIC", L"rig", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 120,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(frame, nullptr);
  HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 300, 24,
                              frame, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  RECT r{};
  ASSERT_TRUE(GetWindowRect(edit, &r));
  const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ASSERT_TRUE(PumpUntil([&] { return WindowFromPoint(centre) == edit; })) << "the box never showed on the screen";
  e2e::ClickCentre(edit);
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit; })) << "the click did not reach the box";
  const std::wstring typed = L"青禾 1路+~%{}()-→";
  e2e::TypeText(typed);
  wchar_t buf[64] = L"";
  (void)PumpUntil([&] {
    (void)GetWindowTextW(edit, buf, 64);  // empty on failure, which the check reports
    return std::wstring(buf) == typed;
  });
  EXPECT_EQ(std::wstring(buf), typed);
  (void)DestroyWindow(frame);  // the child goes with it; a failure leaves a window until exit
}

}  // namespace
