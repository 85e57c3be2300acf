// The tray icon record and its add/re-add/remove calls.
#include "shell/tray_win.h"

#include <algorithm>
#include <utility>

namespace qr {
namespace {

constexpr UINT kTrayCallbackMessage = WM_MOUSEMOVE;  // 512: picTray decodes the code in lParam

}  // namespace

TrayIcon::~TrayIcon() { Remove(); }

void TrayIcon::Fill(HWND picTray, HICON icon, std::wstring_view tip) {
  trayIconData_ = NOTIFYICONDATAW{};
  trayIconData_.cbSize = sizeof(NOTIFYICONDATAW);
  trayIconData_.hWnd = picTray;
  trayIconData_.uID = 0;
  trayIconData_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  trayIconData_.uCallbackMessage = kTrayCallbackMessage;
  trayIconData_.hIcon = icon;
  const size_t n = std::min(tip.size(), std::size(trayIconData_.szTip) - 1);
  std::copy_n(tip.begin(), n, trayIconData_.szTip);
  trayIconData_.szTip[n] = L'\0';
}

bool TrayIcon::TryAdd() {
  if (trayIconData_.hWnd == nullptr || trayAddResult_) return trayAddResult_;
  // Refused when the late add did not go through after all, which is the usual case.
  if (trayIconData_.uID != 0) (void)Shell_NotifyIconW(NIM_DELETE, &trayIconData_);
  ++trayIconData_.uID;
  tried_ = true;
  trayAddResult_ = Shell_NotifyIconW(NIM_ADD, &trayIconData_) != FALSE;
  return trayAddResult_;
}

bool TrayIcon::ReAdd() {
  if (trayIconData_.hWnd == nullptr) return false;
  // The new taskbar holds no icon, so the add goes through under the same uID as before.
  tried_ = true;
  trayAddResult_ = Shell_NotifyIconW(NIM_ADD, &trayIconData_) != FALSE;
  return trayAddResult_;
}

void TrayIcon::Remove() {
  // Also after a refused add: the shell may have carried it out after answering.
  if (!tried_) return;
  trayAddResult_ = tried_ = false;
  // At exit the process ends whatever the shell answers.
  (void)Shell_NotifyIconW(NIM_DELETE, &trayIconData_);
}

}  // namespace qr
