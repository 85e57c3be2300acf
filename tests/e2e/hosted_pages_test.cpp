// The keyboard around the hosted ad strip as far as Wine shows it: Wine has no HTML engine, so the
// page itself never takes a key here and every key reaches the form's own handling. Keys are posted
// to the window they are meant for, as the system queues a real key press for the focused window.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "win/control_ids.h"
#include "driver/app_under_test.h"
#include "driver/environment.h"
#include "driver/input.h"
#include "driver/poll.h"
#include "driver/windows_of.h"

namespace {

constexpr wchar_t kSentinel[] = L"(no query yet)";

void PostKey(HWND h, WORD vk) {
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
  EXPECT_TRUE(PostMessageW(h, WM_KEYDOWN, vk, scan | 1));
  EXPECT_TRUE(PostMessageW(h, WM_KEYUP, vk, scan | 1 | 0xC0000000));
}

BOOL CALLBACK CollectChild(HWND h, LPARAM windows) {
  reinterpret_cast<std::vector<HWND>*>(windows)->push_back(h);
  return TRUE;
}

// The strip's window and every window inside it (the control's own, where it could be made).
std::vector<HWND> StripWindows(HWND strip) {
  std::vector<HWND> windows{strip};
  (void)EnumChildWindows(strip, CollectChild, reinterpret_cast<LPARAM>(&windows));  // none is fine
  return windows;
}

HWND FocusOf(HWND main) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info) ? info.hwndFocus : nullptr;
}

bool InStrip(HWND strip, HWND h) { return h && (h == strip || IsChild(strip, h)); }

class HostedPages : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nothing answers on the bus host: a query shows itself by the waiting text alone.
    app_ = std::make_unique<e2e::AppUnderTest>(e2e::IniWithHosts(e2e::ClosedPort()));
    ASSERT_TRUE(app_->Ready());
    ASSERT_NE(app_->Start(), nullptr);
    strip_ = app_->Control(IDC_WEBADS);
    ASSERT_NE(strip_, nullptr);
  }
  std::unique_ptr<e2e::AppUnderTest> app_;
  HWND strip_ = nullptr;
};

TEST_F(HostedPages, EnterInsideTheAdStripRunsNoQueryWhileEnterInABoxDoes) {
  HWND txt = app_->Control(IDC_TXT);
  (void)SendMessageW(txt, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kSentinel));  // read back below
  const std::vector<HWND> windows = StripWindows(strip_);
  for (HWND h : windows) PostKey(h, VK_RETURN);
  // Posted after the keys, so it is handled after them: once it shows, so would any query (whose
  // new text also drops this selection).
  ASSERT_TRUE(PostMessageW(txt, EM_SETSEL, 1, 2));
  EXPECT_TRUE(e2e::WaitFor([&] {
    return SendMessageW(txt, EM_GETSEL, 0, 0) == MAKELRESULT(1, 2) || e2e::TextOf(txt) != kSentinel;
  }, e2e::kUiTimeoutMs));
  EXPECT_EQ(e2e::TextOf(txt), kSentinel) << "Enter posted to " << windows.size() << " window(s) of the strip";

  PostKey(app_->Control(IDC_TXTSTART), VK_RETURN);
  EXPECT_TRUE(e2e::WaitFor([&] { return e2e::TextOf(txt) != kSentinel; }, e2e::kUiTimeoutMs));
  EXPECT_TRUE(app_->process().Running());
}

TEST_F(HostedPages, TabEntersTheAdStripLastAndLeavesItForTheFirstControl) {
  HWND main = app_->main();
  ASSERT_TRUE(e2e::BringToFront(main));
  HWND start = app_->Control(IDC_TXTSTART);
  ASSERT_TRUE(e2e::FocusByClick(start));
  // txtStart, cmbType, then the strip: the end of the tab order.
  PostKey(start, VK_TAB);
  ASSERT_TRUE(e2e::WaitFor([&] { return FocusOf(main) == app_->Control(IDC_CMBTYPE); }, e2e::kUiTimeoutMs));
  PostKey(app_->Control(IDC_CMBTYPE), VK_TAB);
  HWND inStrip = nullptr;
  ASSERT_TRUE(e2e::WaitFor([&] { return InStrip(strip_, inStrip = FocusOf(main)); }, e2e::kUiTimeoutMs))
      << "focus on " << e2e::ClassOf(inStrip);
  // The page (none under Wine) declines Tab, so the form wraps round to its first control.
  PostKey(inStrip, VK_TAB);
  EXPECT_TRUE(e2e::WaitFor([&] { return FocusOf(main) == app_->Control(IDC_COVEREDBOX); }, e2e::kUiTimeoutMs))
      << "focus on " << e2e::ClassOf(FocusOf(main));
  EXPECT_TRUE(app_->process().Running());
}

}  // namespace
