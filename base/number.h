// Number reading and rounding shared by the settings, hotkey and layout rules.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace qr {

// Nearest whole number, an exact half going to the even neighbour (2.5 → 2, 3.5 → 4, -0.5 → 0).
double RoundHalfEven(double value);

// RoundHalfEven, then the signed 16-bit range check; nullopt outside -32768..32767 or for NaN.
std::optional<int16_t> ToInt16(double value);

// Lenient leading-number reading (as the hotkey F-number rule needs): blanks, tabs and line feeds
// anywhere are dropped first, then the longest leading number is read: sign, digits, optional
// fraction, optional exponent with E or D (either case), or &H hex / &O octal. 0 when none.
double ReadLeadingNumber(std::u16string_view text);

// Whole-text number reading for hand-edited settings: blanks (space, tab) around are allowed,
// sign, digits, optional fraction and exponent. nullopt for the empty text or any other text.
std::optional<double> ReadWholeNumber(std::u16string_view text);

}  // namespace qr
