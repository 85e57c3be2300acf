#include "search/input_win.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/codepage_win.h"
#include "win/message_pump_win.h"

namespace qr {
namespace {

// After sending keys: how long to let them be handled. A copy ends the wait early, once the
// clipboard changes; otherwise the wait is this bounded settle time.
constexpr DWORD kKeysSettleMs = 250;

INPUT KeyInput(WORD vk, WORD scan, DWORD flags) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = scan;
  in.ki.dwFlags = flags;
  return in;
}

std::vector<INPUT> ToInputs(const std::vector<KeyAction>& keys) {
  std::vector<INPUT> inputs;
  inputs.reserve(keys.size() * 2);
  for (const KeyAction& k : keys) {
    switch (k.kind) {
      case KeyAction::Kind::Down:
      case KeyAction::Kind::Up: {
        const WORD scan = static_cast<WORD>(MapVirtualKeyW(k.vk, MAPVK_VK_TO_VSC));
        DWORD flags = k.kind == KeyAction::Kind::Up ? KEYEVENTF_KEYUP : 0;
        // Insert of the editing block, not the keypad's 0 that shares its scan code.
        if (k.vk == VK_INSERT) flags |= KEYEVENTF_EXTENDEDKEY;
        inputs.push_back(KeyInput(k.vk, scan, flags));
        break;
      }
      case KeyAction::Kind::Char:
        // Unicode input types the character itself: no key syntax, any script.
        inputs.push_back(KeyInput(0, k.ch, KEYEVENTF_UNICODE));
        inputs.push_back(KeyInput(0, k.ch, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
        break;
    }
  }
  return inputs;
}

// Pumps messages until `done` or the time is up.
template <typename Done>
void PumpFor(DWORD ms, Done done) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    PumpPendingMessages();
    if (done()) return;
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return;
    // Woken by any new message, or after a short slice to look at `done` again.
    (void)MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(10, end - now)),
                                    QS_ALLINPUT);
  }
}

class ClipboardLock {
 public:
  explicit ClipboardLock(HWND owner) {
    // Another program may hold the clipboard for a moment; a few short tries.
    for (int i = 0; i < 5 && !open_; ++i) {
      if (i > 0) Sleep(10);
      open_ = OpenClipboard(owner) != FALSE;
    }
  }
  ClipboardLock(const ClipboardLock&) = delete;
  ClipboardLock& operator=(const ClipboardLock&) = delete;
  ~ClipboardLock() {
    // Closing cannot fail in a way that matters once the text is read.
    if (open_) (void)CloseClipboard();
  }
  bool open() const { return open_; }

 private:
  bool open_ = false;
};

class GlobalView {
 public:
  explicit GlobalView(HANDLE h) : h_(h), p_(h ? GlobalLock(h) : nullptr) {}
  GlobalView(const GlobalView&) = delete;
  GlobalView& operator=(const GlobalView&) = delete;
  ~GlobalView() {
    // The lock count only matters to the clipboard's owner; nothing to do on failure.
    if (p_) (void)GlobalUnlock(h_);
  }
  const void* data() const { return p_; }
  size_t size() const { return p_ ? GlobalSize(h_) : 0; }

 private:
  HANDLE h_;
  void* p_;
};

}  // namespace

void PumpPendingMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    HandleQueuedMessage(msg);  // the pages' and the form's keys, as in the main loop
  }
}

void WinDesktop::SendKeys(const std::vector<KeyAction>& keys) {
  std::vector<INPUT> inputs = ToInputs(keys);
  if (inputs.empty()) return;
  const DWORD sequence = GetClipboardSequenceNumber();
  const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  if (sent == 0) return;
  PumpFor(kKeysSettleMs, [&] { return GetClipboardSequenceNumber() != sequence; });
}

int WinDesktop::ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int WinDesktop::ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

void WinDesktop::MoveCursor(int x, int y) {
  // The clicks go to wherever the cursor is; a failed move is not reported.
  (void)SetCursorPos(x, y);
}

bool WinDesktop::ButtonsSwapped() { return GetSystemMetrics(SM_SWAPBUTTON) != 0; }

void WinDesktop::Click(MouseButton button) {
  INPUT clicks[2]{};
  clicks[0].type = clicks[1].type = INPUT_MOUSE;
  const bool left = button == MouseButton::Left;
  clicks[0].mi.dwFlags = left ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN;
  clicks[1].mi.dwFlags = left ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP;
  // Each press carries the place the cursor was moved to: a press without one lands wherever the
  // system believes the pointer is when it takes the press, and under Wine a late pointer update
  // can still hold the old place then.
  POINT at{};
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  if (GetCursorPos(&at) && w > 1 && h > 1) {
    for (INPUT& c : clicks) {
      c.mi.dx = (at.x * 65535 + w / 2) / (w - 1);
      c.mi.dy = (at.y * 65535 + h / 2) / (h - 1);
      c.mi.dwFlags |= MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    }
  }
  // A refused click is skipped like any failing step of the click step.
  (void)SendInput(2, clicks, sizeof(INPUT));
}

void WinDesktop::LetPendingEventsRun() {
  // Synthetic input reaches the queue a moment after SendInput returns: a short settle first.
  PumpFor(30, [] { return false; });
}

std::optional<std::u16string> WinDesktop::ReadClipboardText(size_t maxUnits) {
  ClipboardLock lock(owner_);
  if (!lock.open()) return std::nullopt;
  // Only what is asked for is read: the end is the first NUL, the block's size or `maxUnits`.
  if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    GlobalView view(GetClipboardData(CF_UNICODETEXT));
    if (view.data()) {
      const auto* p = static_cast<const wchar_t*>(view.data());
      const size_t max = std::min(view.size() / sizeof(wchar_t), maxUnits);
      size_t n = 0;
      while (n < max && p[n] != L'\0') ++n;
      return U(std::wstring_view(p, n));
    }
  }
  if (IsClipboardFormatAvailable(CF_TEXT)) {
    GlobalView view(GetClipboardData(CF_TEXT));
    if (view.data()) {
      const auto* p = static_cast<const char*>(view.data());
      // A character of any ANSI code page takes at most 4 bytes and gives at least one unit.
      const size_t max = std::min(view.size(), maxUnits > SIZE_MAX / 4 ? SIZE_MAX : maxUnits * 4);
      size_t n = 0;
      while (n < max && p[n] != '\0') ++n;
      std::u16string text = WinCodePage().Decode(std::string_view(p, n));
      if (text.size() > maxUnits) text.resize(maxUnits);
      return text;
    }
  }
  return std::u16string();
}

std::u16string WinDesktop::ForegroundWindowClass() {
  wchar_t name[256] = {};
  HWND front = GetForegroundWindow();
  const int n = front ? GetClassNameW(front, name, ARRAYSIZE(name)) : 0;
  return std::u16string(name, name + (n > 0 ? n : 0));
}

bool WinDesktop::KeyHeld(uint16_t vk) {
  // The asynchronous state is the keyboard's; this thread's GetKeyState lags behind its queue.
  return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

uint64_t WinDesktop::NowMs() { return GetTickCount64(); }

}  // namespace qr
