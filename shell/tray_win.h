// The notification-area icon and its four-command menu.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <string_view>

namespace qr {

// Owns the one tray icon: filled once (tip = the caption at that moment), added with uID counting
// from 1 (bounded retries), re-added with the same record when the taskbar is re-created, removed
// by Remove() or on destruction. Move-only.
class TrayIcon {
 public:
  TrayIcon() = default;
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;
  TrayIcon(TrayIcon&& other) noexcept;
  TrayIcon& operator=(TrayIcon&& other) noexcept;
  ~TrayIcon();

  // Load step 4: fill the record for `picTray` (callback message 512 = WM_MOUSEMOVE).
  void Fill(HWND picTray, HICON icon, std::wstring_view tip);
  // Load step 5: add, counting uID up from 1 until the shell accepts or the retries run out.
  bool Add();
  // On the registered "TaskbarCreated" message: add again with the same record.
  bool ReAdd();
  // Exit step 4: NIM_DELETE with the record unchanged since the add.
  void Remove();

 private:
  NOTIFYICONDATAW data_{};
  bool added_ = false;
};

// Menu command ids, in menu order.
enum TrayCommand { kCmdNone = 0, kCmdShow = 1, kCmdSearch = 2, kCmdPortal = 3, kCmdExit = 4 };
// Shows "显示窗口", "搜索文件", "直接上网", "退出程序" at the pointer; returns the chosen id or 0.
int ShowTrayMenu(HWND owner);
// The confirmation "你确定要退出程序吗?" titled "提示" (OK/Cancel); true for OK.
bool ConfirmExit(HWND owner);

}  // namespace qr
