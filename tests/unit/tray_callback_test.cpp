#include <gtest/gtest.h>

#include "shell/tray_callback.h"

namespace qr {
namespace {

TEST(TrayCallback, OnlyTheRightButtonPressOpensTheMenu) {
  struct Case {
    uint32_t code;
    bool menu;
  } cases[] = {
      {0x200, false}, {0x201, false}, {0x202, false}, {0x203, false},  // move; left down, up, double
      {0x204, true},  {0x205, false}, {0x206, false},                  // right down, up, double
      {0x7B, false},  {0x400, false},                                  // context menu, NIN_SELECT
  };
  for (const auto& c : cases) EXPECT_EQ(TrayCallbackShowsMenu(c.code), c.menu) << c.code;
}

}  // namespace
}  // namespace qr
