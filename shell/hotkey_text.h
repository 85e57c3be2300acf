// Hotkey texts such as "CTRL+Q, " → modifier flags and key code.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/codepage.h"

namespace qr {

struct HotkeySpec {
  uint32_t modifiers;  // sum of SHIFT 4, CTRL 2, ALT 1 (added, not OR-ed)
  int16_t key;         // virtual key code
};
using ModifierNames = std::array<std::u16string, 3>;  // index 0 adds 4, 1 adds 2, 2 adds 1
ModifierNames DefaultModifierNames();                   // "SHIFT", "CTRL", "ALT"

// nullopt when the text yields no key code (nothing to register). A key character outside 7-bit
// ASCII takes its code from `codePage` (first byte pair as a signed 16-bit value); without one it
// gives no key code.
std::optional<HotkeySpec> ParseHotkeyText(std::u16string_view text, const ModifierNames& names,
                                          const CodePage* codePage = nullptr);

}  // namespace qr
