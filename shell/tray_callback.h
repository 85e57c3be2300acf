// Decoding the tray icon's callback: only a right button press opens the menu.
#pragma once
#include <cstdint>

namespace qr {

// Whether the notification code in the callback's lParam opens the tray menu.
bool TrayCallbackShowsMenu(uint32_t notificationCode);

}  // namespace qr
