/*
 * Checks TwipsToPixels and PixelsToTwips at 96, 120 and 144 DPI, and the rule that turns a pair of
 * twip sizes into the result box's new width and height.
 */
#include <gtest/gtest.h>

#include "app/layout.h"

namespace qr {
namespace {

// Pixels are twips × dpi / 1440 with halves rounded to even: 13215 at 96 gives 881, 6 at 120 gives
// 0.5 → 0, and 15 at 144 gives 1.5 → 2.
TEST(Layout, TwipsToPixelsAtCommonDpi) {
  struct Case {
    int twips, dpi, pixels;
  } cases[] = {
      {15, 96, 1},      {1440, 96, 96},   {13215, 96, 881}, {8685, 96, 579},
      {1440, 120, 120}, {13215, 120, 1101}, {12, 120, 1},   {6, 120, 0},   // 0.5 → even 0
      {1440, 144, 144}, {13215, 144, 1322}, {5, 144, 0},    {15, 144, 2},  // 1.5 → even 2
      {-1200, 96, -80}, {0, 96, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << "@" << c.dpi;
  EXPECT_EQ(PixelsToTwips(881, 96), 13215);
  EXPECT_EQ(PixelsToTwips(120, 120), 1440);
  // A DPI of 0 must give 0 twips, so the conversion has to handle that case itself.
  EXPECT_EQ(PixelsToTwips(10, 0), 0);
}

TEST(Layout, ResultBoxResizeRule) {
  // Each dimension loses a fixed margin: 13455 − 330 = 13125 wide and 9195 − 1950 = 7245 high. An
  // input of exactly 330 or 1950 leaves 0, which is still applied.
  auto size = ResizeResultBox(13455, 9195);
  EXPECT_EQ(size.width, 13125);
  EXPECT_EQ(size.height, 7245);
  size = ResizeResultBox(330, 1950);
  EXPECT_EQ(size.width, 0);
  EXPECT_EQ(size.height, 0);
  // A negative dimension is not applied; the other one still is.
  size = ResizeResultBox(329, 5000);
  EXPECT_EQ(size.width, std::nullopt);
  EXPECT_EQ(size.height, 3050);
  size = ResizeResultBox(5000, 1000);
  EXPECT_EQ(size.width, 4670);
  EXPECT_EQ(size.height, std::nullopt);
}

}  // namespace
}  // namespace qr
