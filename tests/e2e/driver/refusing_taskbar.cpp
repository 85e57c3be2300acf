#include "refusing_taskbar.h"

#include <shellapi.h>

#include "win/control_ids.h"
#include "unique_handle.h"

namespace e2e {
namespace {

constexpr wchar_t kTaskbarClass[] = L"Shell_TrayWnd";

}  // namespace

RefusingTaskbar::RefusingTaskbar() {
  UniqueHandle created(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!created) return;
  thread_ = std::thread([this, h = created.get()] { Run(h); });
  (void)WaitForSingleObject(created.get(), 5000);  // `ready_` tells
}

void RefusingTaskbar::Run(HANDLE created) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kTaskbarClass;
  (void)RegisterClassExW(&wc);  // registered by an earlier test of this driver: fine
  // Topmost and newest: first in the order in which the shell's calls look the taskbar up.
  HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kTaskbarClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                nullptr, wc.hInstance, this);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    threadId_ = GetCurrentThreadId();
    ready_ = window != nullptr && FindWindowExW(nullptr, nullptr, kTaskbarClass, nullptr) == window;
  }
  (void)SetEvent(created);
  if (!window) return;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) (void)DispatchMessageW(&msg);
  (void)DestroyWindow(window);  // ours, on its own thread
}

LRESULT CALLBACK RefusingTaskbar::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    (void)SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
  }
  auto* self = reinterpret_cast<RefusingTaskbar*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg != WM_COPYDATA || !self) return DefWindowProcW(hwnd, msg, wp, lp);
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
  const HWND main = FindWindowW(QR_MAIN_CLASS, nullptr);
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->calls_.push_back({static_cast<DWORD>(data->dwData), main && IsWindowVisible(main)});
  }
  // The real taskbar comes after this window in the same order.
  if (HWND real = FindWindowExW(nullptr, hwnd, kTaskbarClass, nullptr)) {
    DWORD_PTR ignored = 0;
    (void)SendMessageTimeoutW(real, WM_COPYDATA, wp, lp, SMTO_ABORTIFHUNG, 2000, &ignored);  // shows in the icons
  }
  return FALSE;
}

std::vector<RefusingTaskbar::Call> RefusingTaskbar::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

void RefusingTaskbar::Close() {
  if (!thread_.joinable()) return;
  DWORD id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = threadId_;
  }
  (void)PostThreadMessageW(id, WM_QUIT, 0, 0);  // the join below waits for it
  thread_.join();
}

}  // namespace e2e
