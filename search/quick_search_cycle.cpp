#include "search/quick_search_cycle.h"

#include "base/number.h"

namespace qr {
namespace {
constexpr uint16_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12, kVkLWin = 0x5B, kVkRWin = 0x5C;
constexpr uint16_t kVkC = 'C', kVkInsert = 0x2D;
constexpr std::u16string_view kConsoleClasses[] = {u"ConsoleWindowClass", u"CASCADIA_HOSTING_WINDOW_CLASS"};
// Any of these still down would join the copy keystroke (Ctrl+Shift+C is not a copy everywhere).
constexpr uint16_t kModifierKeys[] = {kVkShift, kVkControl, kVkMenu, kVkLWin, kVkRWin};

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
}  // namespace

ScreenPoint ScreenCentre(int width, int height) {
  return {static_cast<int>(RoundHalfEven(width / 2.0)), static_cast<int>(RoundHalfEven(height / 2.0))};
}

std::vector<KeyAction> CopyKeysFor(std::u16string_view foregroundClass) {
  using K = KeyAction::Kind;
  uint16_t key = kVkC;
  for (std::u16string_view console : kConsoleClasses)
    if (foregroundClass == console) key = kVkInsert;
  return {{K::Down, kVkControl}, {K::Down, key}, {K::Up, key}, {K::Up, kVkControl}};
}

std::u16string_view TypedPrefix(std::u16string_view text) {
  if (text.size() <= kMaxTypedUnits) return text;
  const size_t end = IsHighSurrogate(text[kMaxTypedUnits - 1]) ? kMaxTypedUnits - 1 : kMaxTypedUnits;
  return text.substr(0, end);
}

void QuickSearchCycle::WaitForKeysUp(uint16_t hotkey) {
  // A copy sent over keys the user still holds would leave the system thinking Ctrl is up: the held
  // hotkey key would then type itself, and pressing it again would no longer be the hotkey.
  const auto anyHeld = [&] {
    if (hotkey != 0 && desktop_.KeyHeld(hotkey)) return true;
    for (uint16_t vk : kModifierKeys)
      if (desktop_.KeyHeld(vk)) return true;
    return false;
  };
  const uint64_t start = desktop_.NowMs();
  while (anyHeld() && desktop_.NowMs() - start < kKeyReleaseWaitMs) desktop_.LetPendingEventsRun();
}

void QuickSearchCycle::Start(uint16_t hotkey) {
  // The hotkey repeats while held (where the system cannot be told not to): one copy serves all.
  if (waitingForKeys_) return;
  struct Waiting {
    bool& flag;
    explicit Waiting(bool& f) : flag(f) { flag = true; }
    ~Waiting() { flag = false; }
  } waiting(waitingForKeys_);
  WaitForKeysUp(hotkey);
  desktop_.SendKeys(CopyKeysFor(desktop_.ForegroundWindowClass()));
  window_.Show();
  window_.StartTimer(QuickSearchTimer::Click, kClickDelayMs);
}

void QuickSearchCycle::OnClickTimer() {
  window_.StopTimer(QuickSearchTimer::Click);
  const ScreenPoint centre = ScreenCentre(desktop_.ScreenWidth(), desktop_.ScreenHeight());
  desktop_.MoveCursor(centre.x, centre.y);
  // Injected button events name the mouse's own buttons, which the user's swap then maps: the
  // click that the page takes as a left click is the right button's when they are swapped.
  const MouseButton primary = desktop_.ButtonsSwapped() ? MouseButton::Right : MouseButton::Left;
  desktop_.Click(primary);
  desktop_.LetPendingEventsRun();
  desktop_.Click(primary);
  desktop_.LetPendingEventsRun();
  // A clipboard that cannot be opened keeps the previous text, which is then typed again. One
  // unit more than is typed is read, so that the cut can tell a pair split at the cap.
  if (std::optional<std::u16string> text = desktop_.ReadClipboardText(kMaxTypedUnits + 1))
    pendingKeys_ = std::u16string(TypedPrefix(*text));
  if (!pendingKeys_.empty()) window_.StartTimer(QuickSearchTimer::Type, kTypeDelayMs);
}

void QuickSearchCycle::OnTypeTimer() {
  // Stopped first: the typing waits for its keys, and the timer must not fire again meanwhile.
  window_.StopTimer(QuickSearchTimer::Type);
  desktop_.SendKeys(LiteralKeys(pendingKeys_));
}

}  // namespace qr
