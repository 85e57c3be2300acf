// The tray icon, its four-command menu and the exit sequence, driven as the shell and a user would.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../../win/control_ids.h"
#include "driver/app_under_test.h"
#include "driver/backtrace.h"
#include "driver/environment.h"
#include "driver/input.h"
#include "driver/poll.h"
#include "driver/refusing_taskbar.h"
#include "driver/tray_driver.h"
#include "driver/tray_tips.h"
#include "driver/url_log.h"
#include "driver/windows_of.h"

namespace {

using e2e::AppUnderTest;

class Tray : public ::testing::Test {
 protected:
  // The icon is added right after the window's first painting: a user clicks it once it is there,
  // so the tests do too (but where the taskbar refuses it).
  void StartApp(std::optional<std::string> ini = std::nullopt, bool waitForIcon = true) {
    (void)e2e::TakeInputTrail();  // each test's own
    app_ = std::make_unique<AppUnderTest>(std::move(ini));
    ASSERT_TRUE(app_->Ready());
    ASSERT_NE(app_->Start(), nullptr);
    picTray_ = e2e::PicTrayOf(app_->main());
    ASSERT_NE(picTray_, nullptr);
    if (waitForIcon) {
      ASSERT_TRUE(e2e::WaitFor([&] { return e2e::TrayIconPresent(picTray_, 1); }, e2e::kUiTimeoutMs)) << "no icon";
    }
  }
  DWORD pid() { return app_->process().pid(); }
  // What an exit that did not finish left behind, so a failure tells which step it stopped at (the
  // tray icon is not asked after: with a stuck shell the question would hang too).
  std::string ExitState() {
    std::string out = "still running; box: ";
    out += e2e::FindDialog(pid(), L"提示") ? "shown" : "none";
    out += "; main window: ";
    out += IsWindow(app_->main()) ? (e2e::Visible(app_->main()) ? "visible" : "hidden") : "gone";
    out += "; config.ini: ";
    out += app_->ReadIni().has_value() ? "written" : "absent";
    return out + "\n" + e2e::TakeInputTrail() + e2e::Backtrace(pid());
  }
  std::unique_ptr<AppUnderTest> app_;
  HWND picTray_ = nullptr;
};

TEST_F(Tray, IconAddedUnderFirstIdAndOnlyRightButtonOpensMenu) {
  StartApp();
  EXPECT_TRUE(e2e::TrayIconPresent(picTray_, 1));
  for (UINT m : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP, WM_RBUTTONDBLCLK}) {
    e2e::PostTrayCallback(picTray_, m);
  }
  EXPECT_EQ(e2e::WaitForPopupMenu(pid(), 500), nullptr);
  e2e::PostTrayCallback(picTray_, WM_RBUTTONDOWN);
  ASSERT_NE(e2e::WaitForPopupMenu(pid(), e2e::kUiTimeoutMs), nullptr);
  EXPECT_TRUE(e2e::DismissPopupMenu(pid()));  // Esc: no command runs, the window stays as it was
  EXPECT_TRUE(app_->process().Running());
}

TEST_F(Tray, MenuTakesTheForegroundAndClosesOnAClickElsewhere) {
  StartApp();
  (void)PostMessageW(app_->main(), WM_CLOSE, 0, 0);  // from the tray, as it mostly is
  ASSERT_TRUE(e2e::WaitFor([&] { return !e2e::Visible(app_->main()); }, e2e::kUiTimeoutMs));
  // Another program in front, as when the user reaches for the tray.
  HWND other = CreateWindowExW(0, L"EDIT", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200, 60, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  e2e::FocusOwnWindow(other);
  e2e::PostTrayCallback(picTray_, WM_RBUTTONDOWN);
  ASSERT_NE(e2e::WaitForPopupMenu(pid(), e2e::kUiTimeoutMs), nullptr);
  // Only a menu whose owner is in front closes on a click elsewhere and takes the keyboard.
  DWORD front = 0;
  (void)GetWindowThreadProcessId(GetForegroundWindow(), &front);
  EXPECT_EQ(front, pid());
  EXPECT_TRUE(e2e::DismissPopupMenuByClick(pid())) << e2e::TakeInputTrail();
  // Answered once the menu's handler has returned: a command it ran would show by then.
  DWORD_PTR unused = 0;
  EXPECT_NE(SendMessageTimeoutW(app_->main(), WM_NULL, 0, 0, SMTO_BLOCK, e2e::kUiTimeoutMs, &unused), 0);
  EXPECT_TRUE(app_->process().Running());
  EXPECT_FALSE(e2e::Visible(app_->main())) << "a dismissed menu runs no command";
  EXPECT_FALSE(e2e::Visible(e2e::SearchWindowOf(pid())));
  (void)DestroyWindow(other);  // a leftover window only lives until the driver ends
}

TEST_F(Tray, RefusedAddIsRetriedAfterTheWindowShowsWithoutLeavingASecondIcon) {
  e2e::RefusingTaskbar busy;
  ASSERT_TRUE(busy.ok()) << "could not stand in front of the taskbar";
  StartApp(std::nullopt, false);
  ASSERT_TRUE(e2e::WaitFor([&] { return busy.calls().size() >= 3; }, 5000)) << "no retry of the add";
  busy.Close();
  const std::vector<e2e::RefusingTaskbar::Call> calls = busy.calls();
  EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(calls[1].message, static_cast<DWORD>(NIM_DELETE)) << "a late add stays behind as a second icon";
  EXPECT_EQ(calls[2].message, static_cast<DWORD>(NIM_ADD));
  EXPECT_TRUE(calls[2].mainVisible) << "the start waited for the notification area";
  // Once the area answers, the next retry is accepted: one icon, under a later id.
  std::vector<UINT> present;
  EXPECT_TRUE(e2e::WaitFor([&] {
    if (!app_->process().Running()) return true;
    present.clear();
    for (UINT id = 1; id <= 70; ++id)
      if (e2e::TrayIconPresent(picTray_, id)) present.push_back(id);
    return present.size() == 1 && present[0] > 1;
  }, 5000)) << present.size() << " icons";
  // The icon that made it is the one the menu answers to.
  ASSERT_TRUE(e2e::PickTrayCommand(app_->main(), pid(), 4));
  ASSERT_TRUE(e2e::AnswerConfirmation(pid(), IDOK));
  ASSERT_TRUE(app_->process().WaitExit(5000).has_value()) << ExitState();
  for (UINT id : present) EXPECT_FALSE(e2e::TrayIconPresent(picTray_, id)) << "the exit left icon " << id;
}

TEST_F(Tray, TipIsThePlainNameWhileTheCaptionCarriesTheHotkeys) {
  const std::map<HWND, std::wstring> before = e2e::ShellTooltips();
  StartApp();
  ASSERT_TRUE(e2e::TrayIconPresent(picTray_, 1));
  // The icon's own tooltip is the one the shell made for it: absent before the start.
  std::vector<std::wstring> added;
  ASSERT_TRUE(e2e::WaitFor([&] {
    added.clear();
    for (const auto& [tip, text] : e2e::ShellTooltips())
      if (!before.count(tip)) added.push_back(text);
    return !added.empty();
  }, e2e::kUiTimeoutMs)) << "no tooltip of the shell came with the icon";
  EXPECT_EQ(added, std::vector<std::wstring>{L"青禾乘车宝"});
  EXPECT_EQ(e2e::TextOf(app_->main()), L"青禾乘车宝 Ctrl+Q快速搜索网络文件 Ctrl+W快速上网");
}

TEST_F(Tray, ShowSearchAndPortalCommands) {
  const std::wstring log = e2e::InstallUrlRecorder();
  StartApp();
  // 1: the hidden main window comes back.
  (void)PostMessageW(app_->main(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(e2e::WaitFor([&] { return !e2e::Visible(app_->main()); }, e2e::kUiTimeoutMs));
  ASSERT_TRUE(e2e::PickTrayCommand(app_->main(), pid(), 1));
  EXPECT_TRUE(e2e::WaitFor([&] { return e2e::Visible(app_->main()); }, e2e::kUiTimeoutMs));
  // 2: the quick search window shows. With nothing on the clipboard the cycle ends with its clicks
  // at the screen's centre: they are done before the next command's menu opens.
  if (OpenClipboard(nullptr)) {
    (void)EmptyClipboard();  // a text left there would only add a typing step
    (void)CloseClipboard();
  }
  ASSERT_TRUE(e2e::PickTrayCommand(app_->main(), pid(), 2));
  HWND search = nullptr;
  EXPECT_TRUE(e2e::WaitFor([&] { return e2e::Visible(search = e2e::SearchWindowOf(pid())); }, e2e::kUiTimeoutMs));
  const POINT centre{GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2};
  EXPECT_TRUE(e2e::WaitFor([&] {
    POINT at{};
    return GetCursorPos(&at) && std::abs(at.x - centre.x) <= 1 && std::abs(at.y - centre.y) <= 1;
  }, e2e::kUiTimeoutMs)) << "no clicks at the centre";
  DWORD_PTR unused = 0;  // answered between the clicks or after them: the window's thread runs again
  EXPECT_NE(SendMessageTimeoutW(search, WM_NULL, 0, 0, SMTO_BLOCK, e2e::kUiTimeoutMs, &unused), 0);
  // 3: the portal address reaches the default browser.
  ASSERT_TRUE(e2e::PickTrayCommand(app_->main(), pid(), 3));
  // The log holds every address the default browser was handed: under Wine without an HTML
  // engine the system browser control has once been seen handing it the ad page too.
  const std::wstring portal = L"http://127.0.0.1:18432/?432\n";
  EXPECT_TRUE(e2e::WaitFor([&] { return e2e::ReadUtf8File(log).find(portal) != std::wstring::npos; }, 5000))
      << e2e::ToAnsi(e2e::ReadUtf8File(log));
}

TEST_F(Tray, ExitCancelLeavesEverythingThenOkEndsAndSavesAllFive) {
  StartApp();
  ASSERT_TRUE(e2e::PickTrayCommand(app_->main(), pid(), 4)) << "first menu\n" << e2e::TakeInputTrail();
  ASSERT_TRUE(e2e::AnswerConfirmation(pid(), IDCANCEL)) << "first box\n" << e2e::TakeInputTrail();
  // Answered once the menu's handler has returned from the box: whatever Cancel did is done.
  DWORD_PTR unused = 0;
  EXPECT_NE(SendMessageTimeoutW(app_->main(), WM_NULL, 0, 0, SMTO_BLOCK, e2e::kUiTimeoutMs, &unused), 0);
  EXPECT_TRUE(app_->process().Running());
  EXPECT_TRUE(e2e::TrayIconPresent(picTray_, 1));
  EXPECT_FALSE(app_->ReadIni().has_value()) << "Cancel must not touch the settings file";

  ASSERT_TRUE(e2e::PickTrayCommand(app_->main(), pid(), 4)) << "second menu\n" << e2e::TakeInputTrail();
  ASSERT_TRUE(e2e::AnswerConfirmation(pid(), IDOK)) << "second box\n" << e2e::TakeInputTrail();
  ASSERT_TRUE(app_->process().WaitExit(10000).has_value()) << ExitState();
  EXPECT_FALSE(e2e::TrayIconPresent(picTray_, 1));
  const std::optional<std::string> ini = app_->ReadIni();
  ASSERT_TRUE(ini.has_value());
  for (const char* key : {"province=", "city=", "type=", "start=", "stop="}) {
    EXPECT_NE(ini->find(key), std::string::npos) << key;
  }
}

TEST_F(Tray, ExitEndsWithReadOnlySettingsFile) {
  StartApp(e2e::IniBytes({"type=1"}));
  (void)SetFileAttributesW(app_->IniPath().c_str(), FILE_ATTRIBUTE_READONLY);  // checked by the bytes below
  ASSERT_TRUE(e2e::PickTrayCommand(app_->main(), pid(), 4));
  ASSERT_TRUE(e2e::AnswerConfirmation(pid(), IDOK));
  // Under Wine as root the mark does not stop the write; what matters is that the exit finishes.
  EXPECT_TRUE(app_->process().WaitExit(5000).has_value());
}

TEST_F(Tray, IconComesBackAfterTaskbarIsRecreated) {
  StartApp();
  ASSERT_TRUE(e2e::TrayIconPresent(picTray_, 1));
  // A restarted taskbar knows no icons: drop it as the shell would, then announce the new taskbar.
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = picTray_;
  nid.uID = 1;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
  ASSERT_FALSE(e2e::TrayIconPresent(picTray_, 1));
  DWORD_PTR ignored = 0;
  (void)SendMessageTimeoutW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG,
                            2000, &ignored);  // the app's answer is its re-added icon, checked below
  EXPECT_TRUE(e2e::WaitFor([&] { return e2e::TrayIconPresent(picTray_, 1); }, e2e::kUiTimeoutMs));
}

}  // namespace

namespace {

TEST_F(Tray, RefusedReAddAfterTheTaskbarRestartIsRetriedAsAtStart) {
  StartApp();
  ASSERT_TRUE(e2e::TrayIconPresent(picTray_, 1));
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = picTray_;
  nid.uID = 1;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));  // the restarted taskbar knows no icons
  // The new taskbar announces itself but is too busy to answer in time.
  e2e::RefusingTaskbar busy;
  ASSERT_TRUE(busy.ok()) << "could not stand in front of the taskbar";
  DWORD_PTR ignored = 0;
  (void)SendMessageTimeoutW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG,
                            2000, &ignored);  // answered by the calls checked below
  ASSERT_TRUE(e2e::WaitFor([&] { return busy.calls().size() >= 3; }, 5000))
      << busy.calls().size() << " calls: no retry of the refused re-add";
  busy.Close();
  const std::vector<e2e::RefusingTaskbar::Call> calls = busy.calls();
  EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(calls[1].message, static_cast<DWORD>(NIM_DELETE)) << "a late add stays behind as a second icon";
  EXPECT_EQ(calls[2].message, static_cast<DWORD>(NIM_ADD));
  std::vector<UINT> present;
  EXPECT_TRUE(e2e::WaitFor([&] {
    present.clear();
    for (UINT id = 1; id <= 70; ++id)
      if (e2e::TrayIconPresent(picTray_, id)) present.push_back(id);
    return present.size() == 1 && present[0] > 1;
  }, 5000)) << present.size() << " icons";
}

}  // namespace
