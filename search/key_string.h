// Keystrokes as the input layer sends them, and literal text turned into them.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace qr {

struct KeyAction {
  enum class Kind { Down, Up, Char };
  Kind kind;
  uint16_t vk = 0;      // Down/Up: virtual key code
  char16_t ch = 0;      // Char: one UTF-16 code unit typed as Unicode input
  bool operator==(const KeyAction&) const = default;
};

// Any text typed as it stands: every character as Unicode input, line breaks (CR LF, CR, LF) as one
// Enter, tab as Tab. "a+b" types a, +, b; "%{F4}" types those five characters.
std::vector<KeyAction> LiteralKeys(std::u16string_view text);

}  // namespace qr
