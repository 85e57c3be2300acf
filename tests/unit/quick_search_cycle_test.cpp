#include "search/quick_search_cycle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qr {
namespace {

// Records every platform call of the cycle as one line, so the order is what is checked.
struct Recorder : QuickSearchDesktop, QuickSearchWindow {
  std::vector<std::string> calls;
  std::vector<KeyAction> lastKeys;
  int width = 1920, height = 1080;
  bool swapped = false;
  std::optional<std::u16string> clipboard = u"";
  size_t clipboardAsked = 0;

  void SendKeys(const std::vector<KeyAction>& keys) override {
    lastKeys = keys;
    calls.push_back("keys " + std::to_string(keys.size()));
  }
  int ScreenWidth() override { return width; }
  int ScreenHeight() override { return height; }
  void MoveCursor(int x, int y) override {
    calls.push_back("cursor " + std::to_string(x) + "," + std::to_string(y));
  }
  bool ButtonsSwapped() override { return swapped; }
  void Click(MouseButton b) override { calls.push_back(b == MouseButton::Left ? "click left" : "click right"); }
  void LetPendingEventsRun() override { calls.push_back("pump"); }
  std::optional<std::u16string> ReadClipboardText(size_t maxUnits) override {
    calls.push_back("clipboard");
    clipboardAsked = maxUnits;
    if (clipboard && clipboard->size() > maxUnits) return clipboard->substr(0, maxUnits);
    return clipboard;
  }
  void Show() override { calls.push_back("show"); }
  void StartTimer(QuickSearchTimer t, unsigned ms) override {
    calls.push_back(std::string(t == QuickSearchTimer::Send ? "start send " : "start send1 ") +
                    std::to_string(ms));
  }
  void StopTimer(QuickSearchTimer t) override {
    calls.push_back(t == QuickSearchTimer::Send ? "stop send" : "stop send1");
  }
};

using Calls = std::vector<std::string>;

TEST(QuickSearchCycle, FullCycleCopiesShowsClicksAtCentreAndTypesLiterally) {
  Recorder r;
  QuickSearchCycle cycle(r, r);
  cycle.Start();
  EXPECT_EQ(r.lastKeys, CopyKeys());
  EXPECT_EQ(r.calls, (Calls{"keys 4", "show", "start send 500"}));

  r.calls.clear();
  r.clipboard = u"a+b~%{F4}中";
  cycle.OnSendTimer();
  EXPECT_EQ(r.calls, (Calls{"stop send", "cursor 960,540", "click left", "pump", "click left", "pump",
                            "clipboard", "start send1 550"}));
  EXPECT_EQ(cycle.PendingKeys(), u"a+b~%{F4}中");

  r.calls.clear();
  cycle.OnSend1Timer();
  EXPECT_EQ(r.calls, (Calls{"stop send1", "keys 10"}));
  EXPECT_EQ(r.lastKeys, LiteralKeys(u"a+b~%{F4}中"));
}

TEST(QuickSearchCycle, ClicksWithThePrimaryButton) {
  // With swapped buttons the injected left button would arrive as a right click (a context menu).
  for (bool swapped : {false, true}) {
    Recorder r;
    r.swapped = swapped;
    QuickSearchCycle cycle(r, r);
    cycle.OnSendTimer();
    const std::string click = swapped ? "click right" : "click left";
    ASSERT_GE(r.calls.size(), 5u);
    EXPECT_EQ(r.calls[2], click) << swapped;
    EXPECT_EQ(r.calls[4], click) << swapped;
  }
}

TEST(QuickSearchCycle, ClipboardOutcomes) {
  Recorder r;
  QuickSearchCycle cycle(r, r);
  r.clipboard = u"abc";
  cycle.OnSendTimer();
  ASSERT_EQ(cycle.PendingKeys(), u"abc");

  // Cannot open: the earlier text stays and is typed again.
  r.calls.clear();
  r.clipboard = std::nullopt;
  cycle.OnSendTimer();
  EXPECT_EQ(cycle.PendingKeys(), u"abc");
  EXPECT_EQ(r.calls.back(), "start send1 550");

  // No text on the clipboard: nothing to type, timSend1 stays off.
  r.calls.clear();
  r.clipboard = u"";
  cycle.OnSendTimer();
  EXPECT_EQ(cycle.PendingKeys(), u"");
  EXPECT_EQ(r.calls.back(), "clipboard");

  // Megabytes on the clipboard: one unit beyond the cap is read, the cap is typed.
  r.clipboard = std::u16string(3'000'000, u'x');
  cycle.OnSendTimer();
  EXPECT_EQ(r.clipboardAsked, kMaxTypedUnits + 1);
  EXPECT_EQ(cycle.PendingKeys(), std::u16string(kMaxTypedUnits, u'x'));
  r.calls.clear();
  cycle.OnSend1Timer();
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
