// The keyboard reaches the program: the focus comes back where it was after the window was hidden
// and shown, and a dismissed tray menu gives the keyboard back. (The screen readers' names are not
// checked here: Wine's oleacc answers no name set through the property service.)
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "../../win/control_ids.h"
#include "driver/app_under_test.h"
#include "driver/environment.h"
#include "driver/input.h"
#include "driver/poll.h"
#include "driver/tray_driver.h"
#include "driver/windows_of.h"

namespace {

HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

std::string Describe(HWND h) {
  if (!h) return "nothing";
  DWORD pid = 0;
  (void)GetWindowThreadProcessId(h, &pid);
  return e2e::ToAnsi(e2e::ClassOf(h)) + " of process " + std::to_string(pid);
}

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)e2e::TakeInputTrail();
    app_ = std::make_unique<e2e::AppUnderTest>(std::nullopt);
    ASSERT_TRUE(app_->Ready());
    ASSERT_NE(app_->Start(), nullptr);
  }
  DWORD pid() { return app_->process().pid(); }
  void Hide() {
    (void)PostMessageW(app_->main(), WM_CLOSE, 0, 0);  // as the close box does
    ASSERT_TRUE(e2e::WaitFor([&] { return !e2e::Visible(app_->main()); }, e2e::kUiTimeoutMs));
  }
  std::unique_ptr<e2e::AppUnderTest> app_;
};

TEST_F(Keyboard, FocusReturnsToTheControlItLeftWhenTheWindowIsShownAgain) {
  HWND box = app_->Control(IDC_TXT);
  ASSERT_TRUE(e2e::FocusByClick(box));
  Hide();
  ASSERT_TRUE(e2e::PickTrayCommand(app_->main(), pid(), 1)) << e2e::TakeInputTrail();
  ASSERT_TRUE(e2e::WaitFor([&] { return e2e::Visible(app_->main()); }, e2e::kUiTimeoutMs));
  EXPECT_TRUE(e2e::WaitFor([&] { return FocusOf(app_->main()) == box; }, e2e::kUiTimeoutMs))
      << "focus on " << Describe(FocusOf(app_->main()));
}

TEST_F(Keyboard, EscOnTheTrayMenuGivesTheKeyboardBackToTheWindowThatHadIt) {
  Hide();
  // Another program's box has the keyboard when the user reaches for the tray.
  HWND other = CreateWindowExW(0, L"EDIT", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200, 60, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  e2e::FocusOwnWindow(other);
  e2e::PostTrayCallback(e2e::PicTrayOf(app_->main()), WM_RBUTTONDOWN);
  ASSERT_NE(e2e::WaitForPopupMenu(pid(), e2e::kUiTimeoutMs), nullptr);
  ASSERT_TRUE(e2e::DismissPopupMenu(pid())) << e2e::TakeInputTrail();
  EXPECT_TRUE(e2e::WaitFor([&] { return GetForegroundWindow() == other; }, e2e::kUiTimeoutMs))
      << "in front: " << Describe(GetForegroundWindow());
  const std::wstring text = L"abc";
  e2e::TypeText(text);
  bool typed = false;
  for (ULONGLONG end = GetTickCount64() + e2e::kUiTimeoutMs; !typed && GetTickCount64() < end;) {
    e2e::PumpFor(e2e::kPollStepMs);  // the box is this thread's
    typed = e2e::TextOf(other) == text;
  }
  EXPECT_TRUE(typed) << "the box holds \"" << e2e::ToAnsi(e2e::TextOf(other)) << "\"";
  (void)DestroyWindow(other);
}

}  // namespace
