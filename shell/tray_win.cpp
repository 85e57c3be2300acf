// The tray icon record and its add/re-add/remove calls.
#include "shell/tray_win.h"

#include <algorithm>
#include <utility>

namespace qr {
namespace {

constexpr UINT kTrayCallbackMessage = WM_MOUSEMOVE;  // 512: picTray decodes the code in lParam
// The shell refuses the icon while its notification area is not up; a few seconds of retries,
// then start-up goes on and the "TaskbarCreated" message brings the icon later.
constexpr int kAddAttempts = 20;
constexpr DWORD kAddRetryDelayMs = 150;

}  // namespace

TrayIcon::TrayIcon(TrayIcon&& other) noexcept
    : data_(other.data_), added_(std::exchange(other.added_, false)) {}

TrayIcon& TrayIcon::operator=(TrayIcon&& other) noexcept {
  if (this != &other) {
    Remove();
    data_ = other.data_;
    added_ = std::exchange(other.added_, false);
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

bool TrayIcon::Add() {
  for (int attempt = 0; attempt < kAddAttempts; ++attempt) {
    if (attempt > 0) Sleep(kAddRetryDelayMs);
    ++data_.uID;
    if (Shell_NotifyIconW(NIM_ADD, &data_)) {
      added_ = true;
      return true;
    }
  }
  return false;
}

bool TrayIcon::ReAdd() {
  if (data_.hWnd == nullptr) return false;
  // The new taskbar holds no icon, so the add goes through under the same uID as before.
  if (Shell_NotifyIconW(NIM_ADD, &data_)) {
    added_ = true;
    return true;
  }
  return false;
}

void TrayIcon::Remove() {
  if (!added_) return;
  added_ = false;
  // At exit the process ends whatever the shell answers.
  (void)Shell_NotifyIconW(NIM_DELETE, &data_);
}

}  // namespace qr
