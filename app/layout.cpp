#include "app/layout.h"

#include <cmath>

#include "base/number.h"

namespace qr {

int TwipsToPixels(int twips, int dpi) {
  return static_cast<int>(RoundHalfEven(static_cast<double>(twips) * dpi / kTwipsPerInch));
}

int PixelsToTwips(int pixels, int dpi) {
  return dpi > 0 ? static_cast<int>(RoundHalfEven(static_cast<double>(pixels) * kTwipsPerInch / dpi)) : 0;
}

const std::array<ControlPlace, 15>& MainWindowControls() {
  static const std::array<ControlPlace, 15> controls{{
      {u"picTray", 13080, 7560, 1335, 495, 14},
      {u"cmbType", 5280, 960, 1935, 300, 9},
      {u"txtStart", 8040, 960, 1575, 270, 8},
      {u"txtStop", 10440, 960, 1575, 270, 7},
      {u"cmdSearch", 12120, 960, 855, 300, 6},
      {u"cmbProvince", 1080, 960, 1335, 300, 4},
      {u"cmbCity", 2520, 960, 1335, 300, 3},
      {u"txt", 120, 1320, 12975, 7215, 2},
      {u"Text1", 480, 2280, 5055, 495, 1},
      {u"web", 2040, 1560, 495, 375, 0},
      {u"webads", -60, 0, 19305, 900, 13},
      {u"Label2", 4440, 1020, 1095, 255, 12},
      {u"labStart", 7320, 1020, 735, 255, 11},
      {u"labStop", 9720, 1020, 735, 255, 10},
      {u"Label1", 240, 1020, 735, 255, 5},
  }};
  return controls;
}

ResultBoxSize ResizeResultBox(int outerWidthTwips, int outerHeightTwips) {
  ResultBoxSize size;
  if (int w = outerWidthTwips - 330; w >= 0) size.width = w;
  if (int h = outerHeightTwips - 1950; h >= 0) size.height = h;
  return size;
}

}  // namespace qr
