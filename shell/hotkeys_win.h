// The main window's replacement window procedure, the two global hotkeys and the portal action.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string_view>

#include "shell/hotkey_text.h"

namespace qr {

// The program's two global hotkeys, by their registration ids.
enum class HotkeyId : int { QuickSearch = 1, Portal = 2 };

// One global hotkey registered on a window, unregistered when the owner goes or is reset.
// Move-only; empty when the text did not parse or another program holds the combination. Registered
// without key repeats where the system knows that flag (Windows 7 and later).
class HotkeyRegistration {
 public:
  HotkeyRegistration() = default;
  // Parses `text` with the core rules and registers it on `window` under `id`; nothing is reported
  // (the registration is empty when that failed).
  static HotkeyRegistration RegisterHotkeyText(HWND window, HotkeyId id, std::wstring_view text,
                                               const ModifierNames& names);
  HotkeyRegistration(HotkeyRegistration&& other) noexcept;
  HotkeyRegistration& operator=(HotkeyRegistration&& other) noexcept;
  HotkeyRegistration(const HotkeyRegistration&) = delete;
  HotkeyRegistration& operator=(const HotkeyRegistration&) = delete;
  ~HotkeyRegistration() { reset(); }
  void reset() noexcept;

 private:
  HWND window_ = nullptr;
  HotkeyId id_ = HotkeyId::QuickSearch;
};

// Subclasses the main window: WM_HOTKEY QuickSearch → onQuickSearch (with the combination's key code
// from lParam), Portal → onPortal, other ids → nothing (result 0, not passed on); every other
// message goes to the old procedure unchanged.
// Owns the subclass: Restore() (or destruction) puts the old procedure back. Move-only.
// Kept rather than folded into the main window's own procedure: the program's design replaces that
// procedure to see WM_HOTKEY; a load step installs it and the exit sequence puts the old one back
// right after the hotkeys are unregistered, before the icon and the settings go.
class HotkeyWindowProc {
 public:
  HotkeyWindowProc() = default;
  HotkeyWindowProc(const HotkeyWindowProc&) = delete;
  HotkeyWindowProc& operator=(const HotkeyWindowProc&) = delete;
  ~HotkeyWindowProc();
  bool Install(HWND window, std::function<void(uint16_t key)> onQuickSearch, std::function<void()> onPortal);
  void Restore();

 private:
  static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
  HWND window_ = nullptr;
  WNDPROC old_ = nullptr;
  std::function<void(uint16_t)> onQuickSearch_;
  std::function<void()> onPortal_;
};

// ShellExecute (default verb, SW_SHOWNORMAL) of the portal's address; result not examined.
void OpenPortal(std::wstring_view address);

}  // namespace qr
