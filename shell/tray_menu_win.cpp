// The tray icon's four-command popup menu and the exit confirmation.
#include "shell/tray_win.h"
#include "win/handles_win.h"

namespace qr {

int ShowTrayMenu(HWND owner) {
  POINT at{};
  // A failed read leaves (0, 0): the menu still opens.
  (void)GetCursorPos(&at);
  const UniqueMenu menu(CreatePopupMenu());
  if (!menu.get()) return kCmdNone;
  static constexpr const wchar_t* kItems[] = {L"显示窗口", L"搜索文件", L"直接上网", L"退出程序"};
  UINT_PTR id = kCmdShow;
  for (const wchar_t* text : kItems) {
    // An item that cannot be appended is simply missing, as every menu step skips on failure.
    (void)AppendMenuW(menu.get(), MF_STRING, id++, text);
  }
  // A menu whose owner is not in front neither closes on a click elsewhere nor gets the keyboard:
  // the owner comes to the front first, and the message posted after lets the shell see the menu
  // has ended (TrackPopupMenu's documented idiom). Either failing leaves a menu that still works.
  HWND before = GetForegroundWindow();
  (void)SetForegroundWindow(owner);
  const BOOL chosen = TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0,
                                     owner, nullptr);
  (void)PostMessageW(owner, WM_NULL, 0, 0);
  const int command = chosen >= kCmdShow && chosen <= kCmdExit ? static_cast<int>(chosen) : kCmdNone;
  // Dismissed (Esc, a click elsewhere): the keyboard goes back to the window that had it, rather
  // than staying with an owner that may be hidden, where every key would be lost.
  if (command == kCmdNone && before && before != owner && IsWindow(before) && GetForegroundWindow() == owner)
    (void)SetForegroundWindow(before);  // refused: the keys stay with the owner, as before
  return command;
}

bool ConfirmExit(HWND owner) {
  return MessageBoxW(owner, L"你确定要退出程序吗?", L"提示", MB_OKCANCEL) == IDOK;
}

}  // namespace qr
