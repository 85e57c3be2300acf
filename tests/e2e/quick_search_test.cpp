// Ctrl+Q end to end: copy from a window of the driver, the topmost centred search window, the two
// clicks at the screen's centre and the literal typing of the copied text, a hotkey held a while
// and a clipboard of megabytes.
#include <gtest/gtest.h>
#include <windows.h>

#include "driver/app_under_test.h"
#include "driver/clipboard.h"
#include "driver/environment.h"
#include "driver/input.h"
#include "driver/input_trail.h"
#include "driver/poll.h"
#include "driver/probe_faults.h"
#include "driver/windows_of.h"

namespace {

HWND Edit(const wchar_t* text, int x, int y) {
  return CreateWindowExW(WS_EX_TOPMOST, L"EDIT", text, WS_POPUP | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, x, y, 320, 28,
                         nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

std::wstring OwnText(HWND h) {
  wchar_t buf[256] = L"";
  (void)GetWindowTextW(h, buf, 256);  // empty on failure, which the checks report
  return buf;
}

// A window that keeps every character typed into it and takes the focus when clicked: an edit
// control takes many seconds for thousands of characters under Wine.
class CharSink {
 public:
  CharSink(int x, int y, int width, int height) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &CharSink::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QrCharSink";
    (void)RegisterClassW(&wc);  // registered already by an earlier test: fine
    hwnd_ = CreateWindowExW(WS_EX_TOPMOST, L"QrCharSink", L"", WS_POPUP | WS_VISIBLE | WS_BORDER, x, y, width,
                            height, nullptr, nullptr, wc.hInstance, this);
  }
  CharSink(const CharSink&) = delete;
  CharSink& operator=(const CharSink&) = delete;
  ~CharSink() {
    if (hwnd_) (void)DestroyWindow(hwnd_);  // only lives until the driver ends otherwise
  }
  HWND hwnd() const { return hwnd_; }
  const std::wstring& text() const { return text_; }

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE)
      (void)SetWindowLongPtrW(h, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
    auto* self = reinterpret_cast<CharSink*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (self && msg == WM_CHAR) self->text_ += static_cast<wchar_t>(wp);
    if (msg == WM_LBUTTONDOWN) (void)SetFocus(h);  // the previous focus is of no use
    return DefWindowProcW(h, msg, wp, lp);
  }
  HWND hwnd_ = nullptr;
  std::wstring text_;
};

// Runs at most `most` of this thread's waiting messages: a flood of typed keys cannot hold the test.
void PumpSome(int most) {
  MSG m;
  for (int i = 0; i < most && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    (void)TranslateMessage(&m);  // false for non-key messages
    (void)DispatchMessageW(&m);  // results of posted messages are not used
  }
}

POINT ScreenCentre() { return {GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2}; }

void EmptyTheClipboard() {
  ASSERT_TRUE(OpenClipboard(nullptr));
  (void)EmptyClipboard();  // checked by what the cycle types
  (void)CloseClipboard();
}

void SelectAllAndFocus(HWND edit) {
  e2e::FocusOwnWindow(edit);
  (void)SendMessageW(edit, EM_SETSEL, 0, -1);  // no result
}

class QuickSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<e2e::AppUnderTest>(std::nullopt);
    ASSERT_NE(app_->Start(), nullptr);
    (void)PostMessageW(app_->main(), WM_CLOSE, 0, 0);  // out of the way: only the search window counts
    // Made, hidden, once the main window has painted.
    ASSERT_TRUE(e2e::WaitFor([&] { return (search_ = e2e::SearchWindowOf(app_->process().pid())) != nullptr; },
                             e2e::kUiTimeoutMs));
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    source_ = Edit(L"", 20, 20);
    target_ = Edit(L"", w / 2 - 160, h / 2 - 14);
  }
  void TearDown() override {
    (void)DestroyWindow(source_);  // leftovers only live until the driver ends
    (void)DestroyWindow(target_);
  }
  // Shows the search window once, then moves it aside so that the target box lies under the centre.
  void ShowAndMoveAside() {
    ASSERT_NO_FATAL_FAILURE(ShowOnceWithNothingToType());
    ASSERT_TRUE(SetWindowPos(search_, nullptr, 0, GetSystemMetrics(SM_CYSCREEN) - 160, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    (void)SetWindowTextW(target_, L"");
  }
  // Ctrl+Q with the clipboard empty, so that the cycle types nothing: it has ended once its two
  // clicks at the screen's centre are in (they land on the search window).
  void ShowOnceWithNothingToType() {
    ASSERT_NO_FATAL_FAILURE(EmptyTheClipboard());
    SelectAllAndFocus(source_);
    e2e::PressCtrl('Q');
    e2e::InputTrail trail;  // after the driver's own keys: the click step comes half a second later
    ASSERT_TRUE(trail.watching());
    ASSERT_TRUE(trail.PumpUntil([&] { return trail.ClicksNear(ScreenCentre()) >= 2; }, 5000))
        << "the cycle's two clicks were not seen";
    EXPECT_TRUE(e2e::Visible(search_));
  }
  // Ctrl+Q with `text` selected in the source box; the time until the target box holds `text`.
  DWORD SearchAndTime(const std::wstring& text) {
    (void)SetWindowTextW(source_, text.c_str());
    SelectAllAndFocus(source_);
    const ULONGLONG t0 = GetTickCount64();
    e2e::PressCtrl('Q');
    (void)e2e::WaitFor([&] {
      e2e::PumpFor(10);
      return OwnText(target_) == text;
    }, 8000);  // long enough to tell a late arrival from none
    return static_cast<DWORD>(GetTickCount64() - t0);
  }
  std::unique_ptr<e2e::AppUnderTest> app_;
  HWND search_ = nullptr, source_ = nullptr, target_ = nullptr;
};

TEST_F(QuickSearch, WindowAppearsTopmostAndCentred) {
  ASSERT_NO_FATAL_FAILURE(ShowOnceWithNothingToType());
  EXPECT_TRUE(GetWindowLongW(search_, GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT r{}, c{};
  ASSERT_TRUE(GetWindowRect(search_, &r));
  ASSERT_TRUE(GetClientRect(search_, &c));
  EXPECT_EQ(c.right, 544);  // 96 DPI in the test prefix
  EXPECT_EQ(c.bottom, 91);
  EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
  EXPECT_EQ(e2e::TextOf(search_), L"网络文件搜索下载(影视,音乐,游戏,软件,视频,全集)");
}

TEST_F(QuickSearch, CopiedTextArrivesLiterallyAfterAboutOneSecond) {
  ShowAndMoveAside();
  const std::wstring text = L"a+b ~ %{F4} 青禾^C";
  const DWORD ms = SearchAndTime(text);
  EXPECT_EQ(OwnText(target_), text);
  EXPECT_GE(ms, 1000u);
  EXPECT_LE(ms, 2000u) << "typed " << ms << " ms after the hotkey";
  EXPECT_TRUE(app_->process().Running());
}

TEST_F(QuickSearch, EmptyClipboardTypesNothing) {
  ShowAndMoveAside();  // the clipboard is empty from here on
  e2e::FocusOwnWindow(source_);
  (void)SendMessageW(source_, EM_SETSEL, 0, 0);  // nothing selected: the copy leaves the clipboard empty
  e2e::PressCtrl('Q');
  // The cycle's clicks land on the target box, which then has this thread's focus.
  ASSERT_TRUE(e2e::WaitFor([&] {
    e2e::PumpFor(10);
    return GetFocus() == target_;
  }, 5000)) << "the cycle's clicks did not reach the box under the centre";
  // A second cycle with a text: anything the first one typed would stand before it.
  ASSERT_TRUE(e2e::SetClipboardText(L"next"));
  e2e::PressCtrl('Q');  // the box's empty selection copies nothing
  EXPECT_TRUE(e2e::WaitFor([&] {
    e2e::PumpFor(10);
    return OwnText(target_).ends_with(L"next");
  }, 5000));
  EXPECT_EQ(OwnText(target_), L"next") << "the cycle with the empty clipboard typed something";
}

// A user holds Ctrl+Q a moment, the keyboard repeating Q meanwhile. A copy sent over the held keys
// would let Ctrl go in the system's eyes: the next Q would type "q" and no longer be the hotkey.
TEST_F(QuickSearch, HeldHotkeyCopiesOnceLetGo) {
  const std::wstring text = L"held 青禾";
  (void)SetWindowTextW(source_, text.c_str());
  SelectAllAndFocus(source_);
  const DWORD before = GetClipboardSequenceNumber();
  e2e::KeyDown(VK_CONTROL);
  e2e::KeyDown('Q');
  bool ctrlStayedDown = true;
  for (int i = 0; i < 10; ++i) {  // about 300 ms
    e2e::PumpFor(30);
    ctrlStayedDown = ctrlStayedDown && (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
    e2e::KeyDown('Q');
  }
  e2e::PumpFor(30);
  const bool copiedWhileHeld = GetClipboardSequenceNumber() != before;
  e2e::KeyUp('Q');
  e2e::KeyUp(VK_CONTROL);
  EXPECT_TRUE(ctrlStayedDown) << "the program let Ctrl go while the user held it";
  EXPECT_FALSE(copiedWhileHeld) << "copied while the hotkey was held";
  EXPECT_TRUE(e2e::WaitFor([&] {
    e2e::PumpFor(10);
    return GetClipboardSequenceNumber() != before;
  }, 2000)) << "no copy after the keys were let go";
  EXPECT_EQ(e2e::ClipboardText(), text);
  EXPECT_TRUE(e2e::WaitFor([&] { return e2e::Visible(search_); }, e2e::kUiTimeoutMs));
  EXPECT_EQ(OwnText(source_), text) << "a held Q typed into the window in front";
  e2e::InputTrail trail;  // the cycle ends with the copied text typed where it clicked
  ASSERT_TRUE(trail.watching());
  EXPECT_TRUE(trail.PumpUntil([&] { return trail.typed() == text; }, 5000)) << "typed: " << trail.typed().size();
}

// Megabytes of text on the clipboard: the first 4,096 units are typed, and the program answers
// all the while.
TEST_F(QuickSearch, MegabytesOnTheClipboardTypeTheCapWhileTheProgramAnswers) {
  ShowAndMoveAside();
  std::wstring big;  // 2 MB of numbered words, so that the typed prefix is told apart from any other
  for (int i = 0; big.size() < (1u << 20); ++i) big += std::to_wstring(i) + L' ';
  const std::wstring expected = big.substr(0, 4096);
  ASSERT_TRUE(e2e::SetClipboardText(big));
  RECT place{};
  ASSERT_TRUE(GetWindowRect(target_, &place));
  (void)ShowWindow(target_, SW_HIDE);  // the sink takes its place under the screen's centre
  CharSink sink(place.left, place.top, place.right - place.left, place.bottom - place.top);
  ASSERT_NE(sink.hwnd(), nullptr);
  e2e::FocusOwnWindow(source_);
  (void)SendMessageW(source_, EM_SETSEL, 0, 0);  // nothing selected: the copy leaves the clipboard as it is
  e2e::ResponsivenessProbe probe(app_->main(), 20, 1000);  // from a thread of its own: this one types
  e2e::PressCtrl('Q');
  (void)e2e::WaitFor([&] {
    PumpSome(500);
    return sink.text().size() >= expected.size();
  }, 8000);
  const double slowest = probe.Stop();
  // A key of the driver's own after them: input keeps its order, so anything the program typed
  // beyond the cap would stand before it.
  e2e::TypeText(L"|");
  (void)e2e::WaitFor([&] {
    PumpSome(500);
    return !sink.text().empty() && sink.text().back() == L'|';
  }, 8000);
  EXPECT_EQ(probe.unanswered(), 0) << "the program did not answer within a second while it typed";
  EXPECT_GT(probe.probes(), 50) << "slowest answer " << slowest << " ms";
  EXPECT_EQ(sink.text().size(), expected.size() + 1);
  EXPECT_TRUE(sink.text() == expected + L"|") << "typed a text other than the clipboard's first 4096 units";
}

TEST_F(QuickSearch, CloseHidesAndKeepsPendingKeys) {
  ShowAndMoveAside();
  ASSERT_EQ(OwnText(target_), L"");
  (void)SearchAndTime(L"first 一");  // pressed once: a lost hotkey fails the test
  ASSERT_EQ(OwnText(target_), L"first 一");
  (void)PostMessageW(search_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(e2e::WaitFor([&] { return !e2e::Visible(search_); }, e2e::kUiTimeoutMs));
  EXPECT_TRUE(IsWindow(search_));
  // The next cycle cannot read the clipboard while the driver holds it: the kept text comes again,
  // not the clipboard's new one. Held until the typing begins, so the read fell inside.
  (void)SetWindowTextW(target_, L"");
  ASSERT_TRUE(e2e::SetClipboardText(L"other"));
  e2e::FocusOwnWindow(source_);
  (void)SendMessageW(source_, EM_SETSEL, 0, 0);  // nothing selected: the copy leaves the clipboard as it is
  e2e::PressCtrl('Q');
  ASSERT_TRUE(OpenClipboard(nullptr));
  const bool typing = e2e::WaitFor([&] {
    e2e::PumpFor(10);
    return !OwnText(target_).empty();
  }, 5000);
  (void)CloseClipboard();  // the app is the one that must cope
  ASSERT_TRUE(typing) << "nothing was typed while the clipboard was held";
  EXPECT_TRUE(e2e::WaitFor([&] {
    e2e::PumpFor(10);
    return OwnText(target_) == L"first 一";
  }, 3000)) << e2e::ToAnsi(OwnText(target_));
}

}  // namespace
