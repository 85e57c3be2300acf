/*
 * Converts twips to pixels and back at a DPI, and sizes the result box from the window's outer
 * size.
 */
#include "app/layout.h"

#include <cmath>

#include "base/number.h"

namespace qr {

int TwipsToPixels(int twips, int dpi) {
  return static_cast<int>(RoundHalfEven(static_cast<double>(twips) * dpi / kTwipsPerInch));
}

int PixelsToTwips(int pixels, int dpi) {
  // A DPI of zero or less gives 0 instead of dividing by it.
  return dpi > 0 ? static_cast<int>(RoundHalfEven(static_cast<double>(pixels) * kTwipsPerInch / dpi)) : 0;
}

ResultBoxSize ResizeResultBox(int outerWidthTwips, int outerHeightTwips) {
  ResultBoxSize size;
  // For example, an outer width of 13545 twips gives 13215; any width below 330 leaves the width
  // unset.
  if (int w = outerWidthTwips - 330; w >= 0) size.width = w;
  if (int h = outerHeightTwips - 1950; h >= 0) size.height = h;
  return size;
}

}  // namespace qr
