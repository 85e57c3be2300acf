// The one way back to the GUI thread (win/posted_win.h): every object posted is owned exactly once,
// by the receiver, by the drop when the window goes, or by the refused post itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "win/posted_win.h"

namespace {

constexpr UINT kMessage = WM_APP + 40, kOther = WM_APP + 41;

struct Counted {
  static inline int alive = 0;
  int value;
  explicit Counted(int v) : value(v) { ++alive; }
  ~Counted() { --alive; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
};

TEST(PostedObjects, OwnedOnceWhetherReceivedDroppedOrRefused) {
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(qr::PostOwned(window, kMessage, std::make_unique<Counted>(i)));
  ASSERT_TRUE(PostMessageW(window, kOther, 0, 7));
  EXPECT_EQ(Counted::alive, 3);

  // Received in the order posted, and freed with the receiver's pointer.
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, window, kMessage, kMessage, PM_REMOVE));
  EXPECT_EQ(qr::TakePosted<Counted>(msg.lParam)->value, 1);
  EXPECT_EQ(Counted::alive, 2);

  // The window going frees what it never received, and only its own message.
  qr::DropPosted<Counted>(window, kMessage);
  EXPECT_EQ(Counted::alive, 0);
  EXPECT_TRUE(PeekMessageW(&msg, window, kOther, kOther, PM_REMOVE));
  EXPECT_EQ(msg.lParam, 7);

  // Nobody to receive it: the post frees it at once.
  ASSERT_TRUE(DestroyWindow(window));
  EXPECT_FALSE(qr::PostOwned(window, kMessage, std::make_unique<Counted>(4)));
  EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
