/*
 * Converts between UTF-8 and UTF-16 and searches and splits UTF-16 text. U16 decodes each byte
 * sequence by its lead byte and rejects overlong, surrogate and out-of-range values; valid code
 * points go out through AppendCodePoint. Utf8 walks the text with NextCodePoint and writes through
 * EncodeUtf8 into a buffer sized in advance. FindUnit scans for up to four units, eight at a time
 * under SSE2, and FindText uses it to jump to each candidate for the needle's first unit.
 */
#include "base/u16.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qr {

void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    // Example: U+1F600 minus 0x10000 is 0xF600, giving a high unit of 0xD800+0x3D = 0xD83D and a
    // low unit of 0xDC00+0x200 = 0xDE00.
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

std::u16string U16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int len = 0;
    char32_t cp = 0, min = 0;
    // Lead bytes C0, C1, F5..FF and stray continuation bytes leave len at 0 and are bad alone.
    // `min` catches the overlong forms these ranges let through, as E0 80 80 gives cp 0.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; min = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; min = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; min = 0x10000; }
    int k = 1;
    if (len) {
      for (; k < len && i + k < n; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) break;
        cp = (cp << 6) | (d & 0x3F);
      }
    }
    if (!len || k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);  // one replacement per maximal bad prefix
      // A bad sequence skips its lead and the continuation bytes read so far: E2 82 41 gives one
      // U+FFFD and then A.
      i += len ? k : 1;
      continue;
    }
    AppendCodePoint(out, cp);
    i += len;
  }
  return out;
}

std::string Utf8(std::u16string_view t) {
  // No unit takes more than three bytes (a pair four for two units).
  std::string out(t.size() * 3, '\0');
  char* o = out.data();
  for (size_t i = 0; i < t.size();) o = EncodeUtf8(o, NextCodePoint(t, i));
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

std::vector<std::u16string_view> Split(std::u16string_view text, char16_t sep) {
  std::vector<std::u16string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    if (at == std::u16string_view::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, at - start));
    // A separator at the very end leaves start at size, so the final substr adds an empty trailing
    // field ("a," gives a, "").
    start = at + 1;
  }
}

size_t FindUnit(std::u16string_view text, size_t from, char16_t a, char16_t b, char16_t c, char16_t d) {
  // The units left out repeat `a`, so each search compares against four.
  if (b == 0) b = a;
  if (c == 0) c = a;
  if (d == 0) d = a;
  const char16_t* const p = text.data();
  size_t i = from;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi16(static_cast<short>(a)), vb = _mm_set1_epi16(static_cast<short>(b)),
                vc = _mm_set1_epi16(static_cast<short>(c)), vd = _mm_set1_epi16(static_cast<short>(d));
  for (; i + 8 <= text.size(); i += 8) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i eq = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(w, va), _mm_cmpeq_epi16(w, vb)),
                                    _mm_or_si128(_mm_cmpeq_epi16(w, vc), _mm_cmpeq_epi16(w, vd)));
    // Each equal 16-bit lane sets two bits of the byte mask, so the lowest set bit divided by 2 is
    // the lane index.
    if (const int mask = _mm_movemask_epi8(eq); mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask)) / 2;
  }
#endif
  // Covers the last fewer-than-eight units, or every unit without SSE2.
  for (; i < text.size(); ++i) {
    if (p[i] == a || p[i] == b || p[i] == c || p[i] == d) return i;
  }
  return std::u16string_view::npos;
}

size_t FindText(std::u16string_view text, std::u16string_view needle, size_t from) {
  // An empty needle matches at `from` itself, as std::u16string_view::find does.
  if (needle.empty()) return from <= text.size() ? from : std::u16string_view::npos;
  for (size_t at = from; at + needle.size() <= text.size(); ++at) {
    // Jumps to the next unit equal to the needle's first; after a mismatch, the loop's ++at
    // resumes one past it.
    at = FindUnit(text, at, needle[0]);
    if (at == std::u16string_view::npos || at + needle.size() > text.size()) break;
    if (text.substr(at, needle.size()) == needle) return at;
  }
  return std::u16string_view::npos;
}

size_t FindPos(std::u16string_view text, std::u16string_view needle) {
  size_t at = text.find(needle);
  return at == std::u16string_view::npos ? 0 : at + 1;
}

std::u16string ReplaceAll(std::u16string_view text, std::u16string_view from, std::u16string_view to) {
  // An empty `from` would match at every position without advancing, so the text comes back
  // unchanged.
  if (from.empty()) return std::u16string(text);
  std::u16string out;
  out.reserve(text.size());
  size_t start = 0;
  for (;;) {
    size_t at = text.find(from, start);
    if (at == std::u16string_view::npos) break;
    out.append(text.substr(start, at - start));
    out.append(to);
    // Resuming after the match, not inside `to`, keeps matches non-overlapping: replacing "aa"
    // with "b" in "aaa" gives "ba".
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace qr
