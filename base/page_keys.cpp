#include "base/page_keys.h"

namespace qr {

bool PageMayHaveKey(uint16_t key, KeyModifiers m, bool inEditable) {
  switch (key) {
    case vk::kF5: return false;  // reload, with or without Ctrl
    case vk::kBack: return inEditable && !m.alt;  // elsewhere it goes back in the history
    case vk::kLeft:
    case vk::kRight:
    case vk::kHome: return !m.alt;  // Alt+Left/Right: back and forward; Alt+Home: the home page
    case vk::kAdd:
    case vk::kSubtract:
    case vk::kOemPlus:
    case vk::kOemMinus:
    case vk::kZero:
    case vk::kNumpad0: return !m.ctrl || m.alt;  // zoom in, out and back to 100% (Ctrl+Alt is AltGr)
    default: break;
  }
  // The keyboard's browser keys: back, forward, refresh, stop, search, favourites, home.
  if (key >= vk::kBrowserBack && key <= vk::kBrowserHome) return false;
  // Ctrl+N new window, O open, P print, L open address, F find, R reload, E search.
  if (m.ctrl && !m.alt) {
    switch (key) {
      case 'N': case 'O': case 'P': case 'L': case 'F': case 'R': case 'E': return false;
      default: break;
    }
  }
  return true;
}

bool PageMayHaveWheel(bool ctrl) { return !ctrl; }

}  // namespace qr
