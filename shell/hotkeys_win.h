// The main window's replacement window procedure, the two global hotkeys and the portal action.
#pragma once
#include <windows.h>

#include <functional>
#include <string_view>

#include "shell/hotkey_text.h"

namespace qr {

// Parses `text` with the core rules and registers it on `window` under `id`; no result, no report.
void RegisterHotkeyText(HWND window, short id, std::wstring_view text, const ModifierNames& names);
BOOL RegisterHotKeyCall(HWND window, int id, UINT modifiers, short key);
void UnregisterHotkeys(HWND window);  // ids 1 and 2, failures ignored

// Subclasses the main window: WM_HOTKEY 1 → onQuickSearch, 2 → onPortal, other ids → nothing
// (result 0, not passed on); every other message goes to the old procedure unchanged.
// Owns the subclass: Restore() (or destruction) puts the old procedure back. Move-only.
class HotkeyWindowProc {
 public:
  HotkeyWindowProc() = default;
  HotkeyWindowProc(const HotkeyWindowProc&) = delete;
  HotkeyWindowProc& operator=(const HotkeyWindowProc&) = delete;
  ~HotkeyWindowProc();
  bool Install(HWND window, std::function<void()> onQuickSearch, std::function<void()> onPortal);
  void Restore();
  WNDPROC OldWindowProc() const { return old_; }

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  HWND window_ = nullptr;
  WNDPROC old_ = nullptr;
  std::function<void()> onQuickSearch_, onPortal_;
};

// ShellExecute (default verb, SW_SHOWNORMAL) of "http://" + host + "/?432"; result not examined.
void OpenPortal(std::wstring_view portalHost);

}  // namespace qr
