// Key strings ("^C", "+(ab)", "{ENTER 2}", "~") → key actions, and literal text → key actions.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qr {

struct KeyAction {
  enum class Kind { Down, Up, Char };
  Kind kind;
  uint16_t vk = 0;      // Down/Up: virtual key code
  char16_t ch = 0;      // Char: one UTF-16 code unit typed as Unicode input
  bool operator==(const KeyAction&) const = default;
};

struct KeyStringError {
  size_t position;  // 0-based code unit where reading failed
  std::u16string what;
};

using KeyStringResult = std::variant<std::vector<KeyAction>, KeyStringError>;

// The key-string syntax: "+" Shift, "^" Ctrl, "%" Alt for the next key or group "(…)", "~" Enter,
// "{NAME}", "{NAME n}" / "{c n}" repeats, "{+}" etc. for special characters. Never throws.
KeyStringResult ParseKeyString(std::u16string_view keys);

// Any text typed as it stands: every character as Unicode input, line breaks (CR LF, CR, LF) as one
// Enter, tab as Tab. "a+b" types a, +, b; "%{F4}" types those five characters.
std::vector<KeyAction> LiteralKeys(std::u16string_view text);

}  // namespace qr
