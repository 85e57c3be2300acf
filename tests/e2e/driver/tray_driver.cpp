#include "tray_driver.h"

#include <shellapi.h>

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

#include "win/control_ids.h"
#include "environment.h"
#include "input.h"
#include "loopback_faults.h"
#include "poll.h"
#include "windows_of.h"

namespace e2e {
namespace {

std::string g_trail;

void Note(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  (void)vsnprintf(line, sizeof line, format, args);
  va_end(args);
  char at[32];
  (void)snprintf(at, sizeof at, "%llu ms: ", GetTickCount64() % 1000000);
  g_trail += std::string(at) + line + "\n";
}

std::string DescribeAt(POINT p) {
  HWND h = WindowFromPoint(p);
  wchar_t cls[64] = L"", text[64] = L"";
  if (h) {
    (void)GetClassNameW(h, cls, 64);  // empty names say enough on failure
    (void)GetWindowTextW(h, text, 64);
  }
  char out[500];
  (void)snprintf(out, sizeof out, "(%ld,%ld) over %p %s \"%s\" id %d", p.x, p.y, static_cast<void*>(h),
                 ToCodePage(cls, CP_UTF8).c_str(), ToCodePage(text, CP_UTF8).c_str(), h ? GetDlgCtrlID(h) : 0);
  return out;
}

// Whether the thread that owns `menu` runs its menu loop: from then on the loop, not the window
// in front, takes the keys and the pointer.
bool InMenuLoop(HWND menu) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(menu, nullptr), &info) &&
         ((info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE)) != 0 || info.hwndMenuOwner != nullptr);
}

}  // namespace

std::string TakeInputTrail() { return std::exchange(g_trail, {}); }

HWND PicTrayOf(HWND mainWindow) {
  if (HWND h = FindWindowExW(mainWindow, nullptr, QR_TRAY_CLASS, nullptr)) return h;
  if (HWND h = GetDlgItem(mainWindow, IDC_PICTRAY)) return h;
  DWORD pid = 0;
  (void)GetWindowThreadProcessId(mainWindow, &pid);
  const std::vector<HWND> top = TopWindowsOf(pid, QR_TRAY_CLASS);
  return top.empty() ? nullptr : top.front();
}

void PostTrayCallback(HWND picTray, UINT mouseMessage) {
  // A lost post shows up as a missing menu, which the test reports.
  (void)PostMessageW(picTray, WM_MOUSEMOVE, 1, mouseMessage);
}

HWND WaitForPopupMenu(DWORD pid, DWORD timeoutMs) {
  HWND menu = nullptr;
  (void)WaitFor([&] { return (menu = FindVisibleWindow(pid, L"#32768")) != nullptr; }, timeoutMs);
  return menu;
}

bool PickTrayCommand(HWND mainWindow, DWORD pid, int index) {
  PostTrayCallback(PicTrayOf(mainWindow), WM_RBUTTONDOWN);
  HWND menu = WaitForPopupMenu(pid, kUiTimeoutMs);
  Note("tray menu for item %d: %s", index, menu ? "open" : "did not open");
  if (!menu) return false;
  const bool looping = WaitFor([&] { return InMenuLoop(menu); }, kUiTimeoutMs);
  const HMENU items = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
  const UINT item = static_cast<UINT>(index - 1);
  auto highlighted = [&] {
    return items && (GetMenuState(items, item, MF_BYPOSITION) & MF_HILITE) != 0;
  };
  auto closed = [&] { return FindVisibleWindow(pid, L"#32768") == nullptr; };
  // The mouse, not the keyboard: the menu takes it through its capture wherever the focus is, and
  // a pointer over an item cannot overshoot the way queued Down keys wrap round a slow menu. The
  // click is made only once the menu itself shows the wanted item highlighted; one try, as a user
  // makes it (a lost event fails the test, which scripts/e2e.sh runs once more).
  RECT r{};
  if (!items || !GetMenuItemRect(nullptr, items, item, &r)) {
    // No item rectangle: four items of equal height inside the menu's frame.
    if (!GetWindowRect(menu, &r)) return closed();
    const int border = GetSystemMetrics(SM_CYEDGE) + 1;
    const int height = (r.bottom - r.top - 2 * border) / 4;
    r.top += border + height * (index - 1);
    r.bottom = r.top + height;
  }
  // The pointer must move to be seen: where a previous test left it on this very spot, one pixel on.
  POINT at{};
  int x = (r.left + r.right) / 2;
  const int y = (r.top + r.bottom) / 2;
  if (GetCursorPos(&at) && at.x == x && at.y == y) ++x;
  (void)SetCursorPos(x, y);
  const bool lit = items && WaitFor(highlighted, kUiTimeoutMs);  // a menu without its handle is clicked blind
  (void)GetCursorPos(&at);
  Note("menu %s: item rect (%ld,%ld)-(%ld,%ld), %s, pointer %s", looping ? "in its loop" : "not seen in its loop",
       r.left, r.top, r.right, r.bottom, lit ? "highlighted" : "not highlighted", DescribeAt(at).c_str());
  if (items && !lit) return false;
  PressAt(x, y);  // checked by the menu closing below
  if (WaitFor(closed, kUiTimeoutMs)) return true;
  Note("menu still open");
  return false;
}

bool DismissPopupMenu(DWORD pid) {
  auto closed = [&] { return FindVisibleWindow(pid, L"#32768") == nullptr; };
  HWND menu = FindVisibleWindow(pid, L"#32768");
  if (!menu) return true;
  // The key goes to the menu loop once it runs; before, it would reach the window in front.
  const bool looping = WaitFor([&] { return InMenuLoop(menu); }, kUiTimeoutMs);
  Note("dismiss with Esc: menu %s", looping ? "in its loop" : "not seen in its loop");
  PressKey(VK_ESCAPE);
  return WaitFor(closed, kUiTimeoutMs);
}

bool DismissPopupMenuByClick(DWORD pid) {
  auto closed = [&] { return FindVisibleWindow(pid, L"#32768") == nullptr; };
  HWND menu = FindVisibleWindow(pid, L"#32768");
  RECT r{};
  if (!menu || !GetWindowRect(menu, &r)) return closed();
  const bool looping = WaitFor([&] { return InMenuLoop(menu); }, kUiTimeoutMs);
  // Beside the menu on the side with more room, level with its top: the empty desktop.
  const int screen = GetSystemMetrics(SM_CXSCREEN);
  const int x = r.left > screen - r.right ? r.left - 120 : r.right + 120;
  (void)SetCursorPos(x, r.top + 10);
  POINT at{};
  (void)WaitFor([&] { return GetCursorPos(&at) && at.x == x && at.y == r.top + 10; }, kUiTimeoutMs);
  Note("dismiss click: menu (%ld,%ld)-(%ld,%ld) %s, pointer %s", r.left, r.top, r.right, r.bottom,
       looping ? "in its loop" : "not seen in its loop", DescribeAt(at).c_str());
  PressAt(x, r.top + 10);  // checked by the menu closing below
  return WaitFor(closed, kUiTimeoutMs);
}

bool AnswerConfirmation(DWORD pid, int buttonId) {
  HWND box = nullptr;
  // Visible: an answered box is hidden a moment before it is destroyed.
  auto shown = [&] { return (box = FindDialog(pid, L"提示")) != nullptr && IsWindowVisible(box); };
  if (!WaitFor(shown, kUiTimeoutMs)) return false;
  HWND button = GetDlgItem(box, buttonId);
  // Pressed by its own message, not a click on the screen: under load Wine has taken a click at
  // the pointer's previous place, which for a box shown where the last one was is its other button.
  RECT b{}, r{};
  (void)GetWindowRect(box, &b);
  (void)GetWindowRect(button, &r);
  Note("box %p at (%ld,%ld)-(%ld,%ld), button %d at (%ld,%ld)-(%ld,%ld), pressed by BM_CLICK",
       static_cast<void*>(box), b.left, b.top, b.right, b.bottom, buttonId, r.left, r.top, r.right, r.bottom);
  (void)SendMessageW(button, BM_CLICK, 0, 0);  // the box closing below tells
  auto answered = [&] { return !IsWindow(box) || !IsWindowVisible(box); };
  const bool done = WaitFor(answered, kUiTimeoutMs);
  POINT at{};
  (void)GetCursorPos(&at);
  Note("box %s; pointer %s", done ? "answered" : "still open", DescribeAt(at).c_str());
  return done;
}

bool TrayIconPresent(HWND picTray, UINT uid) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = picTray;
  nid.uID = uid;
  nid.uFlags = 0;
  return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

}  // namespace e2e
