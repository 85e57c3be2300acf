// UTF-16 text helpers of the portable core. Positions are counted in UTF-16 code units, as the
// result box and the extraction rules count them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qr {

// UTF-8 → UTF-16; an invalid sequence becomes U+FFFD, nothing aborts.
std::u16string U16(std::string_view utf8);
// Appends one code point (≤ U+10FFFF, not a surrogate) as one or two UTF-16 code units.
void AppendCodePoint(std::u16string& out, char32_t cp);
// UTF-16 → UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8(std::u16string_view text);

// The code point at `i`: a surrogate pair whole, a lone surrogate as U+FFFD; `i` moves past it.
inline char32_t NextCodePoint(std::u16string_view text, size_t& i) {
  char32_t cp = text[i++];
  if (cp >= 0xD800 && cp <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
    return 0x10000 + ((cp - 0xD800) << 10) + (text[i++] - 0xDC00);
  return cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : cp;
}

// Writes one code point (≤ U+10FFFF) as one to four UTF-8 bytes at `out`; returns their end.
inline char* EncodeUtf8(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
    return out;
  }
  if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  return out;
}

// Every field between separators, empty fields kept ("a,,b" → a, "", b; "" → one empty field).
std::vector<std::u16string_view> Split(std::u16string_view text, char16_t sep);

// 1-based position of the first `needle` in `text`, 0 when absent (an empty needle is at 1).
size_t FindPos(std::u16string_view text, std::u16string_view needle);

// Left-to-right, non-overlapping replacement that never rescans what it put in.
std::u16string ReplaceAll(std::u16string_view text, std::u16string_view from, std::u16string_view to);

// Index of the first unit at or after `from` that is one of `a`..`d` (0: left out), npos when
// none. Eight units are compared at a time where the processor has vectors: answers run to a
// hundred thousand units, and a unit-by-unit search was a large share of cutting them.
size_t FindUnit(std::u16string_view text, size_t from, char16_t a, char16_t b = 0, char16_t c = 0, char16_t d = 0);
// text.find(needle, from), its candidates found as above.
size_t FindText(std::u16string_view text, std::u16string_view needle, size_t from = 0);

inline bool Contains(std::u16string_view text, std::u16string_view needle) {
  return FindText(text, needle) != std::u16string_view::npos;
}

}  // namespace qr
