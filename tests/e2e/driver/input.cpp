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
  Send(in);
  Sleep(50);  // let the target's queue take the keys before the next step reads
}

void PressKey(WORD vk) {
  std::vector<INPUT> in = {Key(vk, 0, 0), Key(vk, 0, KEYEVENTF_KEYUP)};
  Send(in);
  Sleep(50);
}

void KeyDown(WORD vk) {
  std::vector<INPUT> in = {Key(vk, 0, 0)};
  Send(in);
}

void KeyUp(WORD vk) {
  std::vector<INPUT> in = {Key(vk, 0, KEYEVENTF_KEYUP)};
  Send(in);
}

void ClickCentre(HWND h) {
  RECT r{};
  if (!GetWindowRect(h, &r)) return;
  int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  int w = GetSystemMetrics(SM_CXSCREEN), hgt = GetSystemMetrics(SM_CYSCREEN);
  INPUT i[3]{};
  for (INPUT& e : i) {
    e.type = INPUT_MOUSE;
    e.mi.dx = (x * 65535 + w / 2) / (w - 1);
    e.mi.dy = (y * 65535 + hgt / 2) / (hgt - 1);
  }
  i[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  i[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
  i[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
  // The move goes first on its own: under load Wine could take a press in the same batch at the
  // pointer's old place, and the click was lost.
  (void)SendInput(1, &i[0], sizeof(INPUT));  // see Send above
  (void)WaitFor([&] {
    POINT at{};
    return GetCursorPos(&at) && at.x == x && at.y == y;
  }, 500);
  Sleep(30);
  (void)SendInput(2, &i[1], sizeof(INPUT));
  Sleep(80);
}

bool BringToFront(HWND top) {
  // Wine lets another process hand over the foreground; the check below tells whether it did.
  (void)SetForegroundWindow(top);
  const ULONGLONG end = GetTickCount64() + 2000;
  while (GetForegroundWindow() != top && GetTickCount64() < end) Sleep(20);
  return GetForegroundWindow() == top;
}

bool FocusByClick(HWND h) {
  for (int attempt = 0; attempt < 3 && !HasFocus(h); ++attempt) {
    ClickCentre(h);
    (void)WaitFor([&] { return HasFocus(h); }, 700);
  }
  return HasFocus(h);
}

void TypeInto(HWND edit, const std::wstring& text) {
  // Keys go where the focus is, and under load a click or the foreground can be lost on the way:
  // click until the box has the focus, type, and type again while the box does not read back.
  for (int round = 0; round < 3; ++round) {
    (void)SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));  // checked by the read-back
    if (round > 0) (void)BringToFront(GetAncestor(edit, GA_ROOT));  // the read-back tells
    (void)FocusByClick(edit);  // the read-back tells
    TypeText(text);
    if (WaitFor([&] { return TextOf(edit) == text; }, 1000)) return;
  }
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
