#include "base/number.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace qr {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Length of the decimal number at the start of `s` (sign, digits, fraction, exponent E or D);
// 0 when no digit stands where one is needed.
size_t DecimalPrefix(std::u16string_view s, bool& sawDigit) {
  size_t i = 0;
  sawDigit = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
  while (i < s.size() && IsDigit(s[i])) { ++i; sawDigit = true; }
  if (i < s.size() && s[i] == u'.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) { ++i; sawDigit = true; }
  }
  // With no digit before any exponent, text such as "+", "." or ".e5" gives 0, so a lone sign or
  // point is never read as a number.
  if (!sawDigit) return 0;
  if (i < s.size() && (s[i] == u'E' || s[i] == u'e' || s[i] == u'D' || s[i] == u'd')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) ++j;
    size_t digits = j;
    while (j < s.size() && IsDigit(s[j])) ++j;
    if (j > digits) i = j;  // an exponent marker without digits is not part of the number
  }
  return i;
}

double ToDouble(std::u16string_view s) {
  std::string ascii;
  ascii.reserve(s.size());
  // Each unit is narrowed to char; only spans DecimalPrefix accepted reach here, so all are ASCII.
  // For example, "1.5D3" becomes "1.5e3", which reads as 1500.
  for (char16_t c : s) ascii.push_back((c == u'D' || c == u'd') ? 'e' : static_cast<char>(c));
  return std::strtod(ascii.c_str(), nullptr);
}

}  // namespace

double RoundHalfEven(double value) {
  // nearbyint honours the default FE_TONEAREST mode: halves go to the even neighbour.
  return std::nearbyint(value);
}

std::optional<int16_t> ToInt16(double value) {
  if (std::isnan(value)) return std::nullopt;
  double r = RoundHalfEven(value);
  // The range is checked after rounding: 32767.4 rounds to 32767 and passes, while 32767.5 rounds
  // to the even 32768 and fails.
  if (r < -32768.0 || r > 32767.0) return std::nullopt;
  return static_cast<int16_t>(r);
}

double ReadLeadingNumber(std::u16string_view text) {
  std::u16string s;
  s.reserve(text.size());
  for (char16_t c : text)
    if (c != u' ' && c != u'\t' && c != u'\n') s.push_back(c);
  if (s.size() >= 2 && s[0] == u'&' && (s[1] == u'H' || s[1] == u'h' || s[1] == u'O' || s[1] == u'o')) {
    const bool hex = s[1] == u'H' || s[1] == u'h';
    double v = 0;
    for (size_t i = 2; i < s.size(); ++i) {
      char16_t c = s[i];
      int d = -1;
      if (IsDigit(c)) d = c - u'0';
      else if (hex && c >= u'A' && c <= u'F') d = c - u'A' + 10;
      else if (hex && c >= u'a' && c <= u'f') d = c - u'a' + 10;
      // Reading stops at the first unit that is not a digit of the base: "&O19" gives 1, and "&H"
      // alone gives 0.
      if (d < 0 || (!hex && d > 7)) break;
      v = v * (hex ? 16 : 8) + d;
    }
    return v;
  }
  bool sawDigit = false;
  size_t n = DecimalPrefix(s, sawDigit);
  // Text with no number, such as "abc", reads as 0.
  return n ? ToDouble(std::u16string_view(s).substr(0, n)) : 0.0;
}

std::optional<double> ReadWholeNumber(std::u16string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == u' ' || text[b] == u'\t')) ++b;
  while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t')) --e;
  std::u16string_view s = text.substr(b, e - b);
  bool sawDigit = false;
  size_t n = DecimalPrefix(s, sawDigit);
  // Trailing text fails: "12abc" fails, and so does "1e", since its bare exponent marker leaves n
  // at 1. An empty or all-blank text gives n 0.
  if (n == 0 || n != s.size()) return std::nullopt;
  return ToDouble(s);
}

}  // namespace qr
