#include "search/quick_search_cycle.h"

#include "base/u16.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qr {
namespace {

constexpr uint16_t kShift = 0x10, kCtrl = 0x11, kQ = 'Q';

// Records every platform call of the cycle as one line, so the order is what is checked. The clock
// moves only while pending events run, as a real wait would let time pass.
struct Recorder : QuickSearchDesktop, QuickSearchWindow {
  std::vector<std::string> calls;
  std::vector<KeyAction> lastKeys;
  int width = 1920, height = 1080;
  bool swapped = false;
  std::optional<std::u16string> clipboard = u"";
  size_t clipboardAsked = 0;
  uint64_t now = 0;
  std::map<uint16_t, uint64_t> heldUntil;  // key → the time it is let go
  std::u16string front = u"Notepad";  // the class of the window in front
  std::function<void()> duringPump;

  void SendKeys(const std::vector<KeyAction>& keys) override {
    lastKeys = keys;
    calls.push_back("keys " + std::to_string(keys.size()) + " at " + std::to_string(now));
  }
  int ScreenWidth() override { return width; }
  int ScreenHeight() override { return height; }
  void MoveCursor(int x, int y) override {
    calls.push_back("cursor " + std::to_string(x) + "," + std::to_string(y));
  }
  bool ButtonsSwapped() override { return swapped; }
  void Click(MouseButton b) override { calls.push_back(b == MouseButton::Left ? "click left" : "click right"); }
  void LetPendingEventsRun() override {
    now += 30;
    calls.push_back("pump");
    if (duringPump) duringPump();
  }
  std::optional<std::u16string> ReadClipboardText(size_t maxUnits) override {
    calls.push_back("clipboard");
    clipboardAsked = maxUnits;
    if (clipboard && clipboard->size() > maxUnits) return clipboard->substr(0, maxUnits);
    return clipboard;
  }
  bool KeyHeld(uint16_t vk) override {
    auto it = heldUntil.find(vk);
    return it != heldUntil.end() && now < it->second;
  }
  uint64_t NowMs() override { return now; }
  std::u16string ForegroundWindowClass() override { return front; }
  void Show() override { calls.push_back("show"); }
  void StartTimer(QuickSearchTimer t, unsigned ms) override {
    calls.push_back(std::string(t == QuickSearchTimer::Click ? "start click " : "start type ") +
                    std::to_string(ms));
  }
  void StopTimer(QuickSearchTimer t) override {
    calls.push_back(t == QuickSearchTimer::Click ? "stop click" : "stop type");
  }
};

using Calls = std::vector<std::string>;

// The calls apart from the pumps of a wait.
Calls Unpumped(const Calls& calls) {
  Calls out;
  for (const std::string& c : calls)
    if (c != "pump") out.push_back(c);
  return out;
}

TEST(QuickSearchCycle, FullCycleCopiesShowsClicksAtCentreAndTypesLiterally) {
  Recorder r;
  QuickSearchCycle cycle(r, r);
  cycle.Start();
  EXPECT_EQ(r.lastKeys, CopyKeysFor(u"Notepad"));
  EXPECT_EQ(r.calls, (Calls{"keys 4 at 0", "show", "start click 500"}));

  r.calls.clear();
  r.clipboard = u"a+b~%{F4}中";
  cycle.OnClickTimer();
  EXPECT_EQ(r.calls, (Calls{"stop click", "cursor 960,540", "click left", "pump", "click left", "pump",
                            "clipboard", "start type 550"}));
  EXPECT_EQ(cycle.PendingKeys(), u"a+b~%{F4}中");

  r.calls.clear();
  cycle.OnTypeTimer();
  EXPECT_EQ(r.calls, (Calls{"stop type", "keys 10 at 60"}));
  EXPECT_EQ(r.lastKeys, LiteralKeys(u"a+b~%{F4}中"));
}

TEST(QuickSearchCycle, ConsolesGetCtrlInsertSoNoRunningCommandIsInterrupted) {
  using K = KeyAction::Kind;
  const std::vector<KeyAction> ctrlC = {{K::Down, 0x11}, {K::Down, 'C'}, {K::Up, 'C'}, {K::Up, 0x11}};
  const std::vector<KeyAction> ctrlInsert = {{K::Down, 0x11}, {K::Down, 0x2D}, {K::Up, 0x2D}, {K::Up, 0x11}};
  const struct {
    const char16_t* front;
    const std::vector<KeyAction>& keys;
  } cases[] = {
      {u"ConsoleWindowClass", ctrlInsert},              // the classic console window
      {u"CASCADIA_HOSTING_WINDOW_CLASS", ctrlInsert},   // the terminal host
      {u"Notepad", ctrlC},
      {u"consolewindowclass", ctrlC},                   // class names are compared exactly
      {u"", ctrlC},                                     // nothing in front
  };
  for (const auto& c : cases) {
    Recorder r;
    r.front = c.front;
    QuickSearchCycle cycle(r, r);
    cycle.Start();
    EXPECT_EQ(r.lastKeys, c.keys) << Utf8(c.front);
  }
}

TEST(QuickSearchCycle, ClicksWithThePrimaryButton) {
  // With swapped buttons the injected left button would arrive as a right click (a context menu).
  for (bool swapped : {false, true}) {
    Recorder r;
    r.swapped = swapped;
    QuickSearchCycle cycle(r, r);
    cycle.OnClickTimer();
    const std::string click = swapped ? "click right" : "click left";
    ASSERT_GE(r.calls.size(), 5u);
    EXPECT_EQ(r.calls[2], click) << swapped;
    EXPECT_EQ(r.calls[4], click) << swapped;
  }
}

TEST(QuickSearchCycle, CopyWaitsUntilTheHotkeysKeysAreLetGo) {
  struct Case {
    const char* what;
    uint16_t hotkey;
    std::map<uint16_t, uint64_t> heldUntil;
    uint64_t copyFrom, copyBefore;  // the copy's time lies in [from, before)
  };
  const uint64_t never = UINT64_MAX;
  const Case cases[] = {
      {"nothing held: no wait", kQ, {}, 0, 1},
      {"Ctrl and Q let go at 300", kQ, {{kCtrl, 300}, {kQ, 300}}, 300, 330},
      {"Ctrl let go first, Q later", kQ, {{kCtrl, 100}, {kQ, 600}}, 600, 630},
      {"Q let go first, Ctrl later", kQ, {{kCtrl, 450}, {kQ, 80}}, 450, 480},
      {"another modifier counts too", 0, {{kShift, 200}}, 200, 230},
      {"held beyond the bound: copied anyway", kQ, {{kCtrl, never}, {kQ, never}}, kKeyReleaseWaitMs,
       kKeyReleaseWaitMs + 30},
      {"only the hotkey's own key is awaited", 0, {{kQ, never}}, 0, 1},
  };
  for (const Case& c : cases) {
    Recorder r;
    r.heldUntil = c.heldUntil;
    QuickSearchCycle cycle(r, r);
    cycle.Start(c.hotkey);
    const Calls calls = Unpumped(r.calls);
    ASSERT_EQ(calls.size(), 3u) << c.what;
    const uint64_t at = std::stoull(calls[0].substr(calls[0].rfind(' ') + 1));
    EXPECT_GE(at, c.copyFrom) << c.what;
    EXPECT_LT(at, c.copyBefore) << c.what;
    EXPECT_EQ(calls[1], "show") << c.what;
  }
}

TEST(QuickSearchCycle, HotkeyRepeatsDuringTheWaitMakeOneCopy) {
  Recorder r;
  r.heldUntil = {{kCtrl, 200}, {kQ, 200}};
  QuickSearchCycle cycle(r, r);
  // Where the system repeats the hotkey while it is held, each repeat arrives inside the wait.
  r.duringPump = [&] { cycle.Start(kQ); };
  cycle.Start(kQ);
  EXPECT_EQ(Unpumped(r.calls), (Calls{"keys 4 at 210", "show", "start click 500"}));

  // Once the wait is over, the next press is a search of its own.
  r.calls.clear();
  r.duringPump = nullptr;
  cycle.Start(kQ);
  EXPECT_EQ(r.calls, (Calls{"keys 4 at 210", "show", "start click 500"}));
}

TEST(QuickSearchCycle, ClipboardOutcomes) {
  Recorder r;
  QuickSearchCycle cycle(r, r);
  r.clipboard = u"abc";
  cycle.OnClickTimer();
  ASSERT_EQ(cycle.PendingKeys(), u"abc");

  // Cannot open: the earlier text stays and is typed again.
  r.calls.clear();
  r.clipboard = std::nullopt;
  cycle.OnClickTimer();
  EXPECT_EQ(cycle.PendingKeys(), u"abc");
  EXPECT_EQ(r.calls.back(), "start type 550");

  // No text on the clipboard: nothing to type, the type timer stays off.
  r.calls.clear();
  r.clipboard = u"";
  cycle.OnClickTimer();
  EXPECT_EQ(cycle.PendingKeys(), u"");
  EXPECT_EQ(r.calls.back(), "clipboard");

  // Megabytes on the clipboard: one unit beyond the cap is read, the cap is typed.
  r.clipboard = std::u16string(3'000'000, u'x');
  cycle.OnClickTimer();
  EXPECT_EQ(r.clipboardAsked, kMaxTypedUnits + 1);
  EXPECT_EQ(cycle.PendingKeys(), std::u16string(kMaxTypedUnits, u'x'));
  r.calls.clear();
  cycle.OnTypeTimer();
  EXPECT_EQ(r.lastKeys.size(), kMaxTypedUnits);
}

TEST(QuickSearchCycle, TypedPrefixCutsAtTheCapBetweenCharacters) {
  const std::u16string pair = u"\U0001F600";  // one character, two units
  const std::u16string a(kMaxTypedUnits - 1, u'a');
  struct Case {
    const char* what;
    std::u16string text;
    size_t typed;
  };
  const Case cases[] = {
      {"short text whole", u"中文 a+b", 6},
      {"exactly the cap", a + u"b", kMaxTypedUnits},
      {"one beyond", a + u"bc", kMaxTypedUnits},
      {"a pair across the cut goes whole", a + pair + u"c", kMaxTypedUnits - 1},
      {"a pair ending at the cut stays", a.substr(1) + pair + u"c", kMaxTypedUnits},
      {"a text of the cap's length is not cut", a + pair.substr(0, 1), kMaxTypedUnits},
  };
  for (const Case& c : cases) {
    const std::u16string_view typed = TypedPrefix(c.text);
    EXPECT_EQ(typed.size(), c.typed) << c.what;
    EXPECT_EQ(typed, std::u16string_view(c.text).substr(0, c.typed)) << c.what;
  }
}

TEST(QuickSearchCycle, ScreenCentreRoundsHalvesToEven) {
  EXPECT_EQ(ScreenCentre(1920, 1080), (ScreenPoint{960, 540}));
  EXPECT_EQ(ScreenCentre(1365, 767), (ScreenPoint{682, 384}));
  EXPECT_EQ(ScreenCentre(1367, 769), (ScreenPoint{684, 384}));
}

}  // namespace
}  // namespace qr
