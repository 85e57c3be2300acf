/*
 * Checks which keys and wheel turns the page may receive. Browser commands such as refresh, back,
 * home, zoom, new window, open, print, address bar and find are held back, while typing, copy,
 * paste, select all and moving inside a field pass.
 */
#include <gtest/gtest.h>

#include "base/page_keys.h"

namespace qr {
namespace {

TEST(PageKeys, BrowserCommandsNeverReachThePageTypingDoes) {
  const KeyModifiers none{}, ctrl{true, false, false}, alt{false, true, false}, shift{false, false, true};
  // Ctrl and Alt together stand for AltGr, which types characters: AltGr+N and AltGr+0 pass, while
  // Ctrl+N and Ctrl+0 do not.
  const KeyModifiers altGr{true, true, false};
  struct Case {
    const char* name;
    uint16_t key;
    KeyModifiers modifiers;
    // editable says whether a field has the focus. Backspace passes only in a field and only with
    // no modifier, while Tab, Shift+Tab and Escape pass either way.
    bool editable, passes;
  } cases[] = {
      {"F5", vk::kF5, none, false, false},
      {"Ctrl+F5", vk::kF5, ctrl, true, false},
      {"Backspace outside a field", vk::kBack, none, false, false},
      {"Backspace in a field", vk::kBack, none, true, true},
      {"Shift+Backspace outside a field", vk::kBack, shift, false, false},
      {"Alt+Backspace in a field", vk::kBack, alt, true, false},
      {"Alt+Left", vk::kLeft, alt, true, false},
      {"Alt+Right", vk::kRight, alt, false, false},
      {"Alt+Home", vk::kHome, alt, false, false},
      {"Left in a field", vk::kLeft, none, true, true},
      {"Ctrl+Left in a field", vk::kLeft, ctrl, true, true},
      {"browser Back key", vk::kBrowserBack, none, false, false},
      {"browser Home key", vk::kBrowserHome, none, true, false},
      {"Ctrl+N", 'N', ctrl, false, false},
      {"Ctrl+O", 'O', ctrl, true, false},
      {"Ctrl+P", 'P', ctrl, false, false},
      {"Ctrl+L", 'L', ctrl, true, false},
      {"Ctrl+F", 'F', ctrl, true, false},
      {"Ctrl+R", 'R', ctrl, false, false},
      {"Ctrl+Shift+N", 'N', KeyModifiers{true, false, true}, false, false},
      {"AltGr+N types", 'N', altGr, true, true},
      {"N types", 'N', none, true, true},
      {"Ctrl+C", 'C', ctrl, true, true},
      {"Ctrl+V", 'V', ctrl, true, true},
      {"Ctrl+A", 'A', ctrl, true, true},
      {"Ctrl+plus zooms", vk::kOemPlus, ctrl, false, false},
      {"Ctrl+keypad minus zooms", vk::kSubtract, ctrl, true, false},
      {"Ctrl+0 resets the zoom", vk::kZero, ctrl, true, false},
      {"AltGr+0 types", vk::kZero, altGr, true, true},
      {"0 types", vk::kZero, none, true, true},
      {"Tab", vk::kTab, none, false, true},
      {"Shift+Tab", vk::kTab, shift, true, true},
      {"Enter", vk::kReturn, none, true, true},
      {"Delete", vk::kDelete, none, true, true},
      {"Escape", vk::kEscape, none, false, true},
  };
  // Each row's name goes into the failure message, so a failing row can be found inside the loop.
  for (const Case& c : cases) EXPECT_EQ(PageMayHaveKey(c.key, c.modifiers, c.editable), c.passes) << c.name;
}

// The argument is whether Ctrl is held: a wheel turn with Ctrl is kept from the page, and a plain
// one passes.
TEST(PageKeys, CtrlWheelWouldZoom) {
  EXPECT_FALSE(PageMayHaveWheel(true));
  EXPECT_TRUE(PageMayHaveWheel(false));
}

}  // namespace
}  // namespace qr
