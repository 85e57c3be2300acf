// The copy → click → type cycle of the quick file search, apart from the window and the platform:
// every side effect goes through the two small interfaces below, so tests can replace them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/key_string.h"

namespace qr {

// A button as the mouse names it; the system's button swap decides which one is the primary.
enum class MouseButton { Left, Right };

// Input, pointer, clipboard, keyboard state and clock of the desktop.
class QuickSearchDesktop {
 public:
  virtual ~QuickSearchDesktop() = default;
  // Sends the keys to the window with the keyboard focus; returns once they have been processed.
  virtual void SendKeys(const std::vector<KeyAction>& keys) = 0;
  virtual int ScreenWidth() = 0;   // primary screen, pixels
  virtual int ScreenHeight() = 0;
  virtual void MoveCursor(int x, int y) = 0;
  // Whether the user has swapped the mouse buttons (the right one is then the primary).
  virtual bool ButtonsSwapped() = 0;
  virtual void Click(MouseButton button) = 0;  // press and release at the cursor's place
  // Runs what waits in the queue, after a short settle (some tens of ms) for input just sent.
  virtual void LetPendingEventsRun() = 0;
  // At most `maxUnits` UTF-16 units of the clipboard's text, read no further (empty when it holds
  // none); nullopt when it cannot be opened.
  virtual std::optional<std::u16string> ReadClipboardText(size_t maxUnits) = 0;
  // Whether the key is down on the keyboard now, whatever this program's queue has seen of it.
  virtual bool KeyHeld(uint16_t vk) = 0;
  virtual uint64_t NowMs() = 0;  // a monotonic clock
  // The window class of the window in front (empty when there is none).
  virtual std::u16string ForegroundWindowClass() = 0;
};

enum class QuickSearchTimer { Click, Type };  // 500 ms, 550 ms after their starts

// The search window as the cycle sees it.
class QuickSearchWindow {
 public:
  virtual ~QuickSearchWindow() = default;
  virtual void Show() = 0;  // visible and in front
  virtual void StartTimer(QuickSearchTimer timer, unsigned intervalMs) = 0;
  virtual void StopTimer(QuickSearchTimer timer) = 0;
};

inline constexpr unsigned kClickDelayMs = 500;
inline constexpr unsigned kTypeDelayMs = 550;
// How long the copy waits for the hotkey's keys to be let go before it is sent all the same.
inline constexpr unsigned kKeyReleaseWaitMs = 1000;
// The most that is typed: a longer clipboard text is cut here (several MB would take minutes).
inline constexpr size_t kMaxTypedUnits = 4096;

struct ScreenPoint {
  int x, y;
  bool operator==(const ScreenPoint&) const = default;
};
// The click point: the screen's centre, halves rounded to the even neighbour (1365 → 682).
ScreenPoint ScreenCentre(int width, int height);

// The copy keystroke for the window in front, as key actions: Ctrl+C, except in a console (the
// classic console window, the terminal host), where Ctrl+C with nothing selected interrupts the
// command running there and Ctrl+Insert copies without that risk.
std::vector<KeyAction> CopyKeysFor(std::u16string_view foregroundClass);

// What of `text` is typed: its first kMaxTypedUnits units, one fewer where the cut would
// split a surrogate pair.
std::u16string_view TypedPrefix(std::u16string_view text);

class QuickSearchCycle {
 public:
  QuickSearchCycle(QuickSearchDesktop& desktop, QuickSearchWindow& window)
      : desktop_(desktop), window_(window) {}

  // Once the modifiers and `hotkey` (0: none, as from the tray menu) are let go, or after
  // kKeyReleaseWaitMs: copy to the focused window (waited for), show the window, start the click timer.
  // Pending events run meanwhile; a start that comes during the wait is the same request.
  void Start(uint16_t hotkey = 0);
  // The click timer: one-shot; clicks twice at the screen's centre and reads the clipboard.
  void OnClickTimer();
  // The type timer: one-shot; types PendingKeys literally. Never fails the program.
  void OnTypeTimer();

  const std::u16string& PendingKeys() const { return pendingKeys_; }

 private:
  void WaitForKeysUp(uint16_t hotkey);

  QuickSearchDesktop& desktop_;
  QuickSearchWindow& window_;
  std::u16string pendingKeys_;  // kept from one search to the next
  bool waitingForKeys_ = false;
};

}  // namespace qr
