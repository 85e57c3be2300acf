// Which keys and wheel turns the hosted pages (the ad strip, the quick-search page) may have.
// Both are fixed cut-outs of a page: the browser's own commands (reload, history, new windows,
// open/print/find dialogs, zoom) would only leave a strip showing something else, or move the
// quick search's input away from the point its click goes to.
#pragma once
#include <cstdint>

namespace qr {

struct KeyModifiers {
  bool ctrl = false, alt = false, shift = false;
};

// Virtual-key codes as Windows numbers them.
namespace vk {
inline constexpr uint16_t kBack = 0x08, kTab = 0x09, kReturn = 0x0D, kEscape = 0x1B, kHome = 0x24, kLeft = 0x25,
                          kRight = 0x27, kDelete = 0x2E, kZero = 0x30, kAdd = 0x6B, kSubtract = 0x6D, kF5 = 0x74,
                          kBrowserBack = 0xA6, kBrowserHome = 0xAC, kOemPlus = 0xBB, kOemMinus = 0xBD, kNumpad0 = 0x60;
}  // namespace vk

// `vk`: the key of a key-down (WM_KEYDOWN or WM_SYSKEYDOWN); `inEditable`: the focus is in a
// field of the page that takes text. False: the key never reaches the page.
bool PageMayHaveKey(uint16_t vk, KeyModifiers modifiers, bool inEditable);

// A wheel turn over a page; with Ctrl held it would zoom.
bool PageMayHaveWheel(bool ctrl);

}  // namespace qr
