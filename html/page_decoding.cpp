/*
 * Decodes one non-ASCII character per call into one or two UTF-16 units, choosing by charset
 * between a UTF-8 decoder, a GB18030 decoder backed by the generated two-byte table and four-byte
 * range list, and a fixed Windows-1252 map. Every failure returns the shared invalid result, which
 * consumes a single byte, so the caller goes on at the very next byte.
 */
#include "html/page_decoding.h"

#include <algorithm>

#include "html/gb18030_table.h"

namespace qr::html {
namespace {

constexpr DecodedChar kInvalid{1, 1, {u'\uFFFD', 0}};

// Code points above the BMP become a surrogate pair: U+1F600 leaves 0xF600 after the subtraction,
// giving 0xD83D and 0xDE00.
DecodedChar FromCodePoint(size_t bytes, char32_t cp) {
  if (cp < 0x10000) return {bytes, 1, {static_cast<char16_t>(cp), 0}};
  cp -= 0x10000;
  return {bytes, 2, {static_cast<char16_t>(0xD800 + (cp >> 10)), static_cast<char16_t>(0xDC00 + (cp & 0x3FF))}};
}

// Reading past the end gives 0, which every range test below rejects, so a sequence cut off by the
// end of the input decodes as invalid.
unsigned char At(std::string_view s, size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; }

// Browsers' UTF-8 decoder, except that a broken sequence costs one U+FFFD per byte, as the
// system converters give it.
DecodedChar DecodeUtf8(std::string_view s) {
  const unsigned char c = At(s, 0);
  size_t need;
  char32_t cp;
  // Range allowed for the first continuation byte; E0, ED, F0 and F4 narrow it to shut out
  // overlong forms, surrogates and values above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  // C0 and C1 are left out because they could only start overlong two-byte forms.
  if (c >= 0xC2 && c <= 0xDF) { need = 1; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) {
    need = 2; cp = c & 0x0F;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3; cp = c & 0x07;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return kInvalid;
  }
  for (size_t k = 1; k <= need; ++k) {
    const unsigned char d = At(s, k);
    if (d < low || d > high) return kInvalid;
    // Only the first continuation byte has a narrowed range; the rest take 80..BF.
    low = 0x80, high = 0xBF;
    // For E2 82 AC: cp starts at 2, becomes 0x82, then 0x20AC.
    cp = (cp << 6) | (d & 0x3F);
  }
  return FromCodePoint(need + 1, cp);
}

DecodedChar DecodeGb18030(std::string_view s) {
  const unsigned char c = At(s, 0);
  if (c < 0x81 || c > 0xFE) return kInvalid;
  const unsigned char d = At(s, 1);
  // A second byte of 0x30..0x39 marks a four-byte code; any other second byte is read as a
  // two-byte trail.
  if (d >= 0x30 && d <= 0x39) {
    const unsigned char e = At(s, 2), f = At(s, 3);
    if (e < 0x81 || e > 0xFE || f < 0x30 || f > 0x39) return kInvalid;
    // Bytes 81 30 81 31 give pointer 1, and 90 30 81 30 give (15 * 10) * 1260 = 189000, the first
    // code mapped to U+10000.
    const uint32_t pointer = ((c - 0x81u) * 10 + (d - 0x30u)) * 1260 + (e - 0x81u) * 10 + (f - 0x30u);
    if (pointer >= 189000 && pointer < 189000 + 0x100000) return FromCodePoint(4, 0x10000 + (pointer - 189000));
    const Gb18030Range* end = kGb18030FourByteRanges + kGb18030FourByteRangeCount;
    // The first range starting above the pointer; stepping back one gives the range that holds it.
    const Gb18030Range* r = std::upper_bound(kGb18030FourByteRanges, end, pointer,
                                             [](uint32_t p, const Gb18030Range& x) { return p < x.pointer; });
    if (r == kGb18030FourByteRanges || pointer >= 39420) return kInvalid;
    --r;
    if (r->codePoint == 0) return kInvalid;
    return FromCodePoint(4, r->codePoint + (pointer - r->pointer));
  }
  // The trail must be 0x40..0xFE other than 0x7F, as Gb18030TwoByteAt requires; the lead was
  // checked above.
  if (d < 0x40 || d == 0x7F || d == 0xFF) return kInvalid;
  const uint16_t v = Gb18030TwoByteAt(c, d);
  if (v == 0) return kInvalid;
  // Entries in the surrogate block index the wide table instead of standing for a unit themselves.
  if ((v & 0xF800) == 0xD800) return FromCodePoint(2, kGb18030TwoByteWide[v - 0xD800]);
  return {2, 1, {static_cast<char16_t>(v), 0}};
}

// 0x80..0x9F; the five the code page leaves open stay the C1 controls, as browsers read them.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

DecodedChar DecodeNonAscii(Charset charset, std::string_view rest) {
  switch (charset) {
    case Charset::Utf8: return DecodeUtf8(rest);
    case Charset::Gb18030: return DecodeGb18030(rest);
    case Charset::Windows1252: {
      const unsigned char c = At(rest, 0);
      // Bytes A0..FF keep their own value; 80..9F go through the table, so c - 0x80 stays within
      // 0..31.
      return {1, 1, {c < 0xA0 ? kWindows1252High[c - 0x80] : static_cast<char16_t>(c), 0}};
    }
    default: return kInvalid;
  }
}

}  // namespace qr::html
