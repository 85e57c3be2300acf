// The notification-area icon and its four-command menu.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <string_view>

namespace qr {

// Owns the one tray icon: filled once (tip = the caption at that moment), added with uID counting
// from 1, re-added with the same record when the taskbar is re-created, removed by Remove() or on
// destruction.
class TrayIcon {
 public:
  TrayIcon() = default;
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;
  ~TrayIcon();

  // The FillTrayIconData step: fills the record for `picTray` (callback message 512 = WM_MOUSEMOVE).
  void Fill(HWND picTray, HICON icon, std::wstring_view tip);
  // One add under the next uID (1 first). Before a retry the previous uID is removed: an add the
  // shell answered late may still have gone through, and would stay behind as a second icon.
  bool TryAdd();
  // On the registered "TaskbarCreated" message: add again with the same record.
  bool ReAdd();
  // In the exit sequence, once the hotkeys and the window procedure are gone: NIM_DELETE with the
  // record unchanged since the add.
  void Remove();

 private:
  NOTIFYICONDATAW trayIconData_{};
  bool trayAddResult_ = false;  // the shell said yes
  bool tried_ = false;  // an add under the current uID was made, whatever the shell said
};

// While the notification area is not up (a busy log-on) the add is retried this often, from a
// timer once the window shows; after that the "TaskbarCreated" message brings the icon.
inline constexpr unsigned kTrayRetryMs = 1000;
inline constexpr int kTrayRetries = 60;

// Menu command ids, in menu order.
enum TrayCommand { kCmdNone = 0, kCmdShow = 1, kCmdSearch = 2, kCmdPortal = 3, kCmdExit = 4 };
// Shows "显示窗口", "搜索文件", "直接上网", "退出程序" at the pointer; returns the chosen id or 0.
int ShowTrayMenu(HWND owner);
// The confirmation "你确定要退出程序吗?" titled "提示" (OK/Cancel); true for OK.
bool ConfirmExit(HWND owner);

}  // namespace qr
