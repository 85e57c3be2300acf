/*
 * Turns text into key actions: line breaks and tabs become Enter and Tab presses, and every other
 * UTF-16 unit becomes a Unicode character action.
 */
#include "search/key_string.h"

namespace qr {
namespace {

constexpr uint16_t kVkReturn = 0x0D, kVkTab = 0x09;

void Press(std::vector<KeyAction>& out, uint16_t vk) {
  out.push_back({KeyAction::Kind::Down, vk, 0});
  out.push_back({KeyAction::Kind::Up, vk, 0});
}

}  // namespace

std::vector<KeyAction> LiteralKeys(std::u16string_view text) {
  std::vector<KeyAction> out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      // A CR LF pair is consumed together, giving one Enter, not two.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      Press(out, kVkReturn);
    } else if (c == u'\t') {
      Press(out, kVkTab);
    } else {
      out.push_back({KeyAction::Kind::Char, 0, c});
    }
  }
  return out;
}

}  // namespace qr
