#include "input.h"

#include <vector>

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
  (void)SendInput(3, i, sizeof(INPUT));  // see Send above
  Sleep(80);
}

bool BringToFront(HWND top) {
  // Wine lets another process hand over the foreground; the check below tells whether it did.
  (void)SetForegroundWindow(top);
  const ULONGLONG end = GetTickCount64() + 2000;
  while (GetForegroundWindow() != top && GetTickCount64() < end) Sleep(20);
  return GetForegroundWindow() == top;
}

void TypeInto(HWND edit, const std::wstring& text) {
  (void)SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));  // checked by the read-back
  // Keys go where the focus is: a click on a window that has only just appeared can be lost, so
  // click again until the box has the focus.
  for (int attempt = 0; attempt < 3 && !HasFocus(edit); ++attempt) {
    ClickCentre(edit);
    const ULONGLONG end = GetTickCount64() + 700;
    while (!HasFocus(edit) && GetTickCount64() < end) Sleep(20);
  }
  TypeText(text);
}

}  // namespace e2e
