#include "shell/tray_callback.h"

#include <cmath>

#include "base/number.h"

namespace qr {

int TrayCallbackValue(double xTwips) {
  const double rounded = RoundHalfEven(xTwips);
  if (!std::isfinite(rounded)) return 0;
  // Low 8 bits of the whole number, two's complement for negative positions.
  double low = std::fmod(rounded, 256.0);
  if (low < 0) low += 256.0;
  return static_cast<int>(low) * 256;
}

bool TrayCallbackShowsMenu(uint32_t notificationCode) {
  // On the plain message only the right button press opens the menu; for the seven mouse
  // notifications this is the same decision as the pointer-position value.
  constexpr uint32_t kRightButtonDown = 0x204;
  return notificationCode == kRightButtonDown;
}

}  // namespace qr
