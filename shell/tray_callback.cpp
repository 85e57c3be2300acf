#include "shell/tray_callback.h"

namespace qr {

bool TrayCallbackShowsMenu(uint32_t notificationCode) {
  // On the plain message only the right button press opens the menu.
  constexpr uint32_t kRightButtonDown = 0x204;
  return notificationCode == kRightButtonDown;
}

}  // namespace qr
