#include <gtest/gtest.h>

#include "shell/tray_callback.h"

namespace qr {
namespace {

TEST(TrayCallback, SevenMouseNotifications) {
  struct Case {
    uint32_t code;
    int value;
    bool menu;
  } cases[] = {
      {0x200, 0, false},     {0x201, 3840, false},  {0x202, 7680, false}, {0x203, 11520, false},
      {0x204, 15360, true},  {0x205, 19200, false}, {0x206, 23040, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrayCallbackValue(15.0 * c.code), c.value) << c.code;
    EXPECT_EQ(TrayCallbackValue(15.0 * c.code) == kTrayMenuValue, c.menu) << c.code;
    EXPECT_EQ(TrayCallbackShowsMenu(c.code), c.menu) << c.code;
  }
}

TEST(TrayCallback, RoundsThenKeepsLowByte) {
  EXPECT_EQ(TrayCallbackValue(7739.6), 15360);  // rounds to 7740
  EXPECT_EQ(TrayCallbackValue(0.5), 0);         // half to even
  EXPECT_EQ(TrayCallbackValue(1.5), 512);
  EXPECT_EQ(TrayCallbackValue(-1), 255 * 256);
  EXPECT_EQ(TrayCallbackValue(1e300), TrayCallbackValue(1e300));  // no overflow trap
  EXPECT_FALSE(TrayCallbackShowsMenu(0x7B));
  EXPECT_FALSE(TrayCallbackShowsMenu(0x400));
}

}  // namespace
}  // namespace qr
