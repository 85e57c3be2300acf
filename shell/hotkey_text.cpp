/*
 * Turns a hotkey text into a modifier sum and a key code. Only the first comma field is read and
 * split on '+'. Every token but the last adds its modifier value, and the last token gives the
 * key: a function key from its number, or a character key through CharacterKey.
 */
#include "shell/hotkey_text.h"

#include "base/number.h"
#include "base/u16.h"

namespace qr {
namespace {

constexpr uint32_t kModifierValues[3] = {4, 2, 1};  // SHIFT, CTRL, ALT

std::optional<int16_t> CharacterKey(std::u16string_view token, const CodePage* codePage) {
  // The caller passes a non-empty token. An ASCII character is its own code, so "Q" gives 81 and
  // "q" gives 113. A high surrogate is encoded together with the unit after it, as one character.
  const char16_t first = token[0];
  if (first < 0x80) return static_cast<int16_t>(first);
  if (!codePage) return std::nullopt;
  const bool pair = first >= 0xD800 && first <= 0xDBFF && token.size() > 1;
  const std::string bytes = codePage->Encode(token.substr(0, pair ? 2 : 1));
  // A character the code page cannot encode gives no key.
  if (bytes.empty()) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  if (bytes.size() == 1) return static_cast<int16_t>(b0);
  // A double-byte character's code is both bytes, lead byte high, read as a signed 16-bit value.
  return static_cast<int16_t>(static_cast<uint16_t>((b0 << 8) | static_cast<unsigned char>(bytes[1])));
}

}  // namespace

ModifierNames DefaultModifierNames() { return {u"SHIFT", u"CTRL", u"ALT"}; }

std::optional<HotkeySpec> ParseHotkeyText(std::u16string_view text, const ModifierNames& names,
                                          const CodePage* codePage) {
  const std::u16string_view field = Split(text, u',')[0];
  const auto tokens = Split(field, u'+');
  HotkeySpec spec{0, 0};
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    // Added, not OR-ed: a repeated name counts twice (CTRL+CTRL is SHIFT's 4).
    for (size_t m = 0; m < names.size(); ++m) {
      if (tokens[i] == names[m]) {
        spec.modifiers += kModifierValues[m];
        break;
      }
    }
  }
  const std::u16string_view last = tokens.back();
  // A trailing '+' or an empty text leaves an empty last token, and so no hotkey.
  if (last.empty()) return std::nullopt;
  std::optional<int16_t> key;
  // A last token starting with 'F' takes the number after it plus 111, so "F5" gives 116.
  if (last[0] == u'F') {
    key = ToInt16(ReadLeadingNumber(last.substr(1)) + 111.0);
  } else {
    key = CharacterKey(last, codePage);
  }
  if (!key) return std::nullopt;
  spec.key = *key;
  return spec;
}

}  // namespace qr
