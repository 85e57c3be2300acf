// The two global hotkeys, pressed with real keyboard input while a Wine window has the focus.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "driver/app_under_test.h"
#include "driver/environment.h"
#include "driver/input.h"
#include "driver/poll.h"
#include "driver/url_log.h"
#include "driver/windows_of.h"

namespace {

HWND OwnFocusWindow() {
  return CreateWindowExW(0, L"EDIT", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200, 60, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

TEST(Hotkeys, CtrlWOpensPortalAlsoWithMainWindowHidden) {
  const std::wstring log = e2e::InstallUrlRecorder();
  e2e::AppUnderTest app(std::nullopt);
  ASSERT_NE(app.Start(), nullptr);
  (void)PostMessageW(app.main(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(e2e::WaitFor([&] { return !e2e::Visible(app.main()); }, e2e::kUiTimeoutMs));
  HWND focus = OwnFocusWindow();
  e2e::FocusOwnWindow(focus);
  e2e::PressCtrl('W');
  EXPECT_TRUE(e2e::WaitFor([&] { return !e2e::ReadUtf8File(log).empty(); }, 5000));
  EXPECT_EQ(e2e::ReadUtf8File(log), L"http://127.0.0.1:18432/?432\n");
  (void)DestroyWindow(focus);  // a leftover window only lives until the driver ends
}

TEST(Hotkeys, HotkeyHeldByAnotherProgramStaysTheirs) {
  const std::wstring log = e2e::InstallUrlRecorder();
  const std::wstring holderLog = e2e::DriverFolder() + L"\\e2e-holder-log.txt";
  (void)DeleteFileW(holderLog.c_str());  // absent is fine
  (void)SetEnvironmentVariableW(L"QR_HOLDER_LOG", holderLog.c_str());
  std::wstring cmd = L"\"" + e2e::DriverFolder() + L"\\hotkey_holder.exe\" Q";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  e2e::Process holder(e2e::UniqueHandle(pi.hProcess), pi.dwProcessId);
  (void)CloseHandle(pi.hThread);  // the process handle is enough
  // The holder names its window "held" once the hotkey is registered.
  ASSERT_TRUE(e2e::WaitFor([&] {
    const std::vector<HWND> w = e2e::TopWindowsOf(pi.dwProcessId, L"QrHotkeyHolder");
    return !w.empty() && e2e::TextOf(w.front()) == L"held";
  }, 5000));

  e2e::AppUnderTest app(std::nullopt);
  ASSERT_NE(app.Start(), nullptr) << "start-up must complete although Ctrl+Q is taken";
  HWND focus = OwnFocusWindow();
  e2e::FocusOwnWindow(focus);
  e2e::PressCtrl('Q');
  EXPECT_TRUE(e2e::WaitFor([&] { return !e2e::ReadUtf8File(holderLog).empty(); }, e2e::kUiTimeoutMs));
  // Answered once the app has handled what came before: had it the hotkey, its window shows.
  DWORD_PTR unused = 0;
  EXPECT_NE(SendMessageTimeoutW(app.main(), WM_NULL, 0, 0, SMTO_BLOCK, e2e::kUiTimeoutMs, &unused), 0);
  EXPECT_FALSE(e2e::Visible(e2e::SearchWindowOf(app.process().pid()))) << "Ctrl+Q does nothing in the app";
  e2e::PressCtrl('W');
  EXPECT_TRUE(e2e::WaitFor([&] { return !e2e::ReadUtf8File(log).empty(); }, 5000));
  holder.Terminate();
  (void)DestroyWindow(focus);  // see above
}

}  // namespace
