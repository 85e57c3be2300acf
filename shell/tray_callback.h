// Decoding the tray icon's callback: only a right button press opens the menu.
#pragma once
#include <cstdint>

namespace qr {

// The value the mouse-move handler sees for pointer x (in twips): low 8 bits of round(x) × 256.
int TrayCallbackValue(double xTwips);
inline constexpr int kTrayMenuValue = 15360;
// The same decision on the notification code in lParam (x = 15 × code).
bool TrayCallbackShowsMenu(uint32_t notificationCode);

}  // namespace qr
