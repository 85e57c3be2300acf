// The desktop side of the quick search on Windows: SendInput keys and clicks, the cursor, the
// clipboard, the keyboard's state, the clock and letting pending messages run.
#pragma once
#include <windows.h>

#include "search/quick_search_cycle.h"

namespace qr {

// Dispatches every message waiting in this thread's queue; a WM_QUIT is put back for the main loop.
void PumpPendingMessages();

class WinDesktop : public QuickSearchDesktop {
 public:
  // `clipboardOwner`: the window named when the clipboard is opened.
  explicit WinDesktop(HWND clipboardOwner = nullptr) : owner_(clipboardOwner) {}
  void SetClipboardOwner(HWND owner) { owner_ = owner; }

  void SendKeys(const std::vector<KeyAction>& keys) override;
  int ScreenWidth() override;
  int ScreenHeight() override;
  void MoveCursor(int x, int y) override;
  bool ButtonsSwapped() override;
  void Click(MouseButton button) override;
  void LetPendingEventsRun() override;
  std::optional<std::u16string> ReadClipboardText(size_t maxUnits) override;
  bool KeyHeld(uint16_t vk) override;
  std::u16string ForegroundWindowClass() override;
  uint64_t NowMs() override;

 private:
  HWND owner_;
};

}  // namespace qr
