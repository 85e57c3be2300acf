// Layout arithmetic of the main window: twips to pixels and the result box's resize rule.
#pragma once
#include <optional>

namespace qr {

inline constexpr int kTwipsPerInch = 1440;
// Pixels for a length in twips at `dpi` (15 twips a pixel at 96 DPI), rounded half to even.
int TwipsToPixels(int twips, int dpi);
int PixelsToTwips(int pixels, int dpi);

inline constexpr int kMainClientWidthTwips = 13215;
inline constexpr int kMainClientHeightTwips = 8685;

// Result box size for the window's outer size (frame and caption included), in twips:
// width − 330 and height − 1950; a negative dimension is nullopt (not applied).
struct ResultBoxSize {
  std::optional<int> width, height;
};
ResultBoxSize ResizeResultBox(int outerWidthTwips, int outerHeightTwips);

}  // namespace qr
