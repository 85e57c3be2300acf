// The two global hotkeys, the main window's subclassing procedure and the portal action.
#include "shell/hotkeys_win.h"

#include <shellapi.h>

#include <string>
#include <utility>

#include "base/codepage_win.h"
#include "win/window_win.h"

namespace qr {
namespace {

// One main window per process: the procedure finds its owner here.
HotkeyWindowProc* g_installed = nullptr;

// Without repeats a held combination is one press; Windows before 7 refuses the flag.
bool RegisterHotKeyCall(HWND window, HotkeyId id, UINT modifiers, UINT key) {
  if (RegisterHotKey(window, static_cast<int>(id), modifiers | MOD_NOREPEAT, key)) return true;
  return GetLastError() == ERROR_INVALID_PARAMETER && RegisterHotKey(window, static_cast<int>(id), modifiers, key);
}

}  // namespace

HotkeyRegistration HotkeyRegistration::RegisterHotkeyText(HWND window, HotkeyId id, std::wstring_view text,
                                                          const ModifierNames& names) {
  HotkeyRegistration registration;
  registration.id_ = id;
  const WinCodePage codePage;  // a non-ASCII key character takes its code from the ANSI code page
  const std::optional<HotkeySpec> spec = ParseHotkeyText(U(text), names, &codePage);
  if (!spec) return registration;
  // The key code is widened with its sign, as the platform call takes it. A combination another
  // program holds is simply absent.
  const UINT key = static_cast<UINT>(static_cast<int>(spec->key));
  if (RegisterHotKeyCall(window, id, spec->modifiers, key)) registration.window_ = window;
  return registration;
}

HotkeyRegistration::HotkeyRegistration(HotkeyRegistration&& other) noexcept
    : window_(std::exchange(other.window_, nullptr)), id_(other.id_) {}

HotkeyRegistration& HotkeyRegistration::operator=(HotkeyRegistration&& other) noexcept {
  if (this != &other) {
    reset();
    window_ = std::exchange(other.window_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

void HotkeyRegistration::reset() noexcept {
  // A window already gone took its hotkeys with it.
  if (window_) (void)UnregisterHotKey(std::exchange(window_, nullptr), static_cast<int>(id_));
}

HotkeyWindowProc::~HotkeyWindowProc() { Restore(); }

bool HotkeyWindowProc::Install(HWND window, std::function<void(uint16_t key)> onQuickSearch,
                               std::function<void()> onPortal) {
  if (window_ != nullptr || g_installed != nullptr) return false;
  onQuickSearch_ = std::move(onQuickSearch);
  onPortal_ = std::move(onPortal);
  window_ = window;
  g_installed = this;
  SetLastError(0);
  const LONG_PTR old =
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HotkeyWindowProc::WindowProc));
  if (old == 0 && GetLastError() != 0) {
    window_ = nullptr;
    g_installed = nullptr;
    return false;
  }
  old_ = reinterpret_cast<WNDPROC>(old);
  return true;
}

void HotkeyWindowProc::Restore() {
  if (window_ == nullptr) return;
  // The exit goes on whether or not the old procedure could be put back.
  (void)SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_));
  window_ = nullptr;
  if (g_installed == this) g_installed = nullptr;
}

LRESULT CALLBACK HotkeyWindowProc::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HotkeyWindowProc* self = g_installed;
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_HOTKEY) {
    return Guarded([&]() -> LRESULT {
      if (wParam == static_cast<WPARAM>(HotkeyId::QuickSearch) && self->onQuickSearch_) {
        self->onQuickSearch_(HIWORD(lParam));  // the combination's key, whose release the copy awaits
      } else if (wParam == static_cast<WPARAM>(HotkeyId::Portal) && self->onPortal_) {
        self->onPortal_();
      }
      return 0;
    });
  }
  return CallWindowProcW(self->old_, window, message, wParam, lParam);
}

void OpenPortal(std::wstring_view address) {
  // Nothing waits for the browser and the result is not examined.
  (void)ShellExecuteW(nullptr, nullptr, std::wstring(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace qr
