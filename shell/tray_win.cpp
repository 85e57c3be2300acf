// The tray icon record and its add/re-add/remove calls.
#include "shell/tray_win.h"

#include <algorithm>
#include <utility>

namespace qr {
namespace {

constexpr UINT kTrayCallbackMessage = WM_MOUSEMOVE;  // 512: picTray decodes the code in lParam

}  // namespace

TrayIcon::TrayIcon(TrayIcon&& other) noexcept
    : data_(other.data_), added_(std::exchange(other.added_, false)), tried_(std::exchange(other.tried_, false)) {}

TrayIcon& TrayIcon::operator=(TrayIcon&& other) noexcept {
  if (this != &other) {
    Remove();
    data_ = other.data_;
    added_ = std::exchange(other.added_, false);
    tried_ = std::exchange(other.tried_, false);
  }
  return *this;
}

TrayIcon::~TrayIcon() { Remove(); }

void TrayIcon::Fill(HWND picTray, HICON icon, std::wstring_view tip) {
  data_ = NOTIFYICONDATAW{};
  data_.cbSize = sizeof(NOTIFYICONDATAW);
  data_.hWnd = picTray;
  data_.uID = 0;
  data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data_.uCallbackMessage = kTrayCallbackMessage;
  data_.hIcon = icon;
  const size_t n = std::min(tip.size(), std::size(data_.szTip) - 1);
  std::copy_n(tip.begin(), n, data_.szTip);
  data_.szTip[n] = L'\0';
}

bool TrayIcon::TryAdd() {
  if (data_.hWnd == nullptr || added_) return added_;
  // Refused when the late add did not go through after all, which is the usual case.
  if (data_.uID != 0) (void)Shell_NotifyIconW(NIM_DELETE, &data_);
  ++data_.uID;
  tried_ = true;
  added_ = Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;
  return added_;
}

bool TrayIcon::ReAdd() {
  if (data_.hWnd == nullptr) return false;
  // The new taskbar holds no icon, so the add goes through under the same uID as before.
  tried_ = true;
  added_ = Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;
  return added_;
}

void TrayIcon::Remove() {
  // Also after a refused add: the shell may have carried it out after answering.
  if (!tried_) return;
  added_ = tried_ = false;
  // At exit the process ends whatever the shell answers.
  (void)Shell_NotifyIconW(NIM_DELETE, &data_);
}

}  // namespace qr
