// The rig itself, before any test of the program relies on it: Wine's desktop has a taskbar with a
// notification area, and real input reaches a window of this process exactly.
#include <gtest/gtest.h>
#include <windows.h>

#include "driver/input.h"
#include "driver/poll.h"

namespace {

void Pump(DWORD ms) {
  e2e::WaitFor([] {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      (void)TranslateMessage(&m);  // false for messages that are not keys: nothing to do
      (void)DispatchMessageW(&m);  // window procedure's result is not used for posted input
    }
    return false;
  }, ms);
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
  Pump(200);
  e2e::ClickCentre(edit);
  Pump(100);
  const std::wstring typed = L"青禾 1路+~%{}()-→";
  e2e::TypeText(typed);
  Pump(200);
  wchar_t buf[64] = L"";
  (void)GetWindowTextW(edit, buf, 64);  // empty on failure, which the check reports
  EXPECT_EQ(std::wstring(buf), typed);
  (void)DestroyWindow(frame);  // the child goes with it; a failure leaves a window until exit
}

}  // namespace
