#include "input.h"

#include <vector>

#include "poll.h"
#include "windows_of.h"

namespace e2e {
namespace {

void Send(std::vector<INPUT>& in) {
  // A partial send shows up as a wrong text in the control, which the test reports.
  (void)SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

INPUT Key(WORD vk, WORD scan, DWORD flags) {
  INPUT i{};
  i.type = INPUT_KEYBOARD;
  i.ki.wVk = vk;
  i.ki.wScan = scan;
  i.ki.dwFlags = flags;
  return i;
}

bool HasFocus(HWND h) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(h, nullptr), &info) && info.hwndFocus == h;
}

}  // namespace

void TypeText(const std::wstring& text) {
  std::vector<INPUT> in;
  for (wchar_t c : text) {
    in.push_back(Key(0, c, KEYEVENTF_UNICODE));
    in.push_back(Key(0, c, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
  }
  Send(in);  // the caller waits for what the keys do
}

void PressKey(WORD vk) {
  std::vector<INPUT> in = {Key(vk, 0, 0), Key(vk, 0, KEYEVENTF_KEYUP)};
  Send(in);  // the caller waits for what the key does
}

void KeyDown(WORD vk) {
  std::vector<INPUT> in = {Key(vk, 0, 0)};
  Send(in);
}

void KeyUp(WORD vk) {
  std::vector<INPUT> in = {Key(vk, 0, KEYEVENTF_KEYUP)};
  Send(in);
}

namespace {

INPUT MouseAt(int x, int y, DWORD flags) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  INPUT e{};
  e.type = INPUT_MOUSE;
  e.mi.dx = (x * 65535 + w / 2) / (w - 1);
  e.mi.dy = (y * 65535 + h / 2) / (h - 1);
  e.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  return e;
}

}  // namespace

void PressAt(int x, int y) {
  // The press and the release carry the place: a press without one lands wherever Wine believes
  // the pointer is when it takes the press, and a late pointer update from an earlier move (the
  // last test's click) could still hold the old place then.
  INPUT click[2] = {MouseAt(x, y, MOUSEEVENTF_LEFTDOWN), MouseAt(x, y, MOUSEEVENTF_LEFTUP)};
  (void)SendInput(2, click, sizeof(INPUT));  // see Send above
}

void ClickCentre(HWND h) {
  RECT r{};
  if (!GetWindowRect(h, &r)) return;
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  // The move goes first on its own, as a hand moves before it presses: hover states are right.
  INPUT move = MouseAt(x, y, 0);
  (void)SendInput(1, &move, sizeof(INPUT));  // see Send above
  (void)WaitFor([&] {
    POINT at{};
    return GetCursorPos(&at) && at.x == x && at.y == y;
  }, 500);
  PressAt(x, y);
}

bool BringToFront(HWND top) {
  // Wine lets another process hand over the foreground; the check below tells whether it did.
  (void)SetForegroundWindow(top);
  const ULONGLONG end = GetTickCount64() + 2000;
  while (GetForegroundWindow() != top && GetTickCount64() < end) Sleep(20);
  return GetForegroundWindow() == top;
}

bool FocusByClick(HWND h) {
  if (!HasFocus(h)) ClickCentre(h);
  // Over once the box has the focus and the button is up again (the box let its capture go).
  return WaitFor([&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(h, nullptr), &info) && info.hwndFocus == h &&
           info.hwndCapture == nullptr;
  }, kUiTimeoutMs);
}

void TypeInto(HWND edit, const std::wstring& text) {
  // Once, as a user types: the caller reads the box back, and a lost click or key fails the test.
  (void)SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));  // checked by the read-back
  (void)FocusByClick(edit);  // the read-back tells
  TypeText(text);
  (void)WaitFor([&] { return TextOf(edit) == text; }, kUiTimeoutMs);
}

void PressCtrl(WORD letter) {
  INPUT in[4]{};
  for (INPUT& i : in) i.type = INPUT_KEYBOARD;
  in[0].ki.wVk = VK_CONTROL;
  in[1].ki.wVk = letter;
  in[2].ki.wVk = letter;
  in[2].ki.dwFlags = KEYEVENTF_KEYUP;
  in[3].ki.wVk = VK_CONTROL;
  in[3].ki.dwFlags = KEYEVENTF_KEYUP;
  (void)SendInput(4, in, sizeof(INPUT));  // a lost key shows up as a missing action
}

void PumpFor(DWORD ms) {
  (void)WaitFor([] {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      (void)TranslateMessage(&m);  // false for non-key messages
      (void)DispatchMessageW(&m);  // results of posted messages are not used
    }
    return false;
  }, ms);
}

void FocusOwnWindow(HWND h) {
  HWND top = GetAncestor(h, GA_ROOT);
  (void)SetForegroundWindow(top);  // checked through GetFocus below by the caller's results
  (void)SetFocus(h);
  PumpFor(150);
}

}  // namespace e2e
