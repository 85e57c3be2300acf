#include "tools/utf8_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/u16.h"

// QR_UTF8_ONE_BY_ONE builds the one-unit path alone, as on other processors, for its tests.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(QR_UTF8_ONE_BY_ONE)
#include <immintrin.h>
#define QR_UTF8_BLOCKS 1
#endif

namespace qr::tools {
namespace {

#ifdef QR_UTF8_BLOCKS
// Result pages alternate a few Chinese characters with a few ASCII ones, so a loop that branches
// on each character's length mispredicts at every change. Eight units at a time instead: each
// unit spreads to a four-byte slot [lead, middle, last, 0], and one shuffle per four units keeps
// the bytes its length needs. The table is indexed by four two-bit codes (length - 1).
struct Pack {
  uint8_t shuffle[16];
  uint8_t length;
};

constexpr std::array<Pack, 256> MakePacks() {
  std::array<Pack, 256> packs{};
  for (int code = 0; code < 256; ++code) {
    Pack& p = packs[static_cast<size_t>(code)];
    int n = 0;
    for (int k = 0; k < 4; ++k) {
      const int length = std::min((code >> (2 * k) & 3) + 1, 3);  // code 3 never occurs
      for (int b = 3 - length; b < 3; ++b) p.shuffle[n++] = static_cast<uint8_t>(4 * k + b);
    }
    p.length = static_cast<uint8_t>(n);
    while (n < 16) p.shuffle[n++] = 0x80;
  }
  return packs;
}
constexpr std::array<Pack, 256> kPacks = MakePacks();

// Whole blocks of eight units while a block holds no surrogate (nor, with `escape`, a CR or a tab)
// and at least 32 bytes are left before `end`; returns the units done and moves `o` on.
__attribute__((target("ssse3"))) size_t PutBlocks(const char16_t* in, size_t count, char*& o, const char* end,
                                                  bool escape) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i x7f = _mm_set1_epi16(0x7F), x7ff = _mm_set1_epi16(0x7FF), x3f = _mm_set1_epi16(0x3F);
  const __m128i x80 = _mm_set1_epi16(0x80), xc0 = _mm_set1_epi16(0xC0), xe0 = _mm_set1_epi16(0xE0);
  const __m128i x40 = _mm_set1_epi16(0x40), xf800 = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i xd800 = _mm_set1_epi16(static_cast<short>(0xD800));
  const __m128i cr = _mm_set1_epi16(0x0D), tab = _mm_set1_epi16(0x09);
  size_t i = 0;
  char* out = o;
  for (; i + 8 <= count && end - out >= 32; i += 8) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    __m128i stop = _mm_cmpeq_epi16(_mm_and_si128(c, xf800), xd800);
    if (escape) stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi16(c, cr), _mm_cmpeq_epi16(c, tab)));
    if (_mm_movemask_epi8(stop) != 0) break;
    const __m128i ascii = _mm_cmpeq_epi16(_mm_subs_epu16(c, x7f), zero);
    const unsigned asciiMask = static_cast<unsigned>(_mm_movemask_epi8(ascii));
    if (asciiMask == 0xFFFF) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(c, c));
      out += 8;
      continue;
    }
    const __m128i three = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_subs_epu16(c, x7ff), zero), _mm_cmpeq_epi16(zero, zero));
    const __m128i last = _mm_or_si128(_mm_and_si128(ascii, c),
                                      _mm_andnot_si128(ascii, _mm_or_si128(_mm_and_si128(c, x3f), x80)));
    // Two-byte units take 110xxxxx here, three-byte ones a continuation byte 10xxxxxx.
    const __m128i middle = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(c, 6), x3f), _mm_xor_si128(xc0, _mm_and_si128(three, x40)));
    const __m128i lead = _mm_or_si128(_mm_srli_epi16(c, 12), xe0);
    const __m128i leadMiddle = _mm_or_si128(lead, _mm_slli_epi16(middle, 8));
    const unsigned codes = ((~asciiMask) & 0x5555u) + (static_cast<unsigned>(_mm_movemask_epi8(three)) & 0x5555u);
    const Pack& low = kPacks[codes & 0xFF];
    const Pack& high = kPacks[codes >> 8];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(_mm_unpacklo_epi16(leadMiddle, last),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(low.shuffle))));
    out += low.length;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(_mm_unpackhi_epi16(leadMiddle, last),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high.shuffle))));
    out += high.length;
  }
  o = out;
  return i;
}

bool HasBlocks() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}
#endif

}  // namespace

void Utf8Writer::Put(std::u16string_view text, bool escape) {
#ifdef QR_UTF8_BLOCKS
  const bool blocks = HasBlocks();
#else
  const bool blocks = false;
#endif
  size_t i = 0;
  while (i < text.size()) {
    if (sizeof buffer_ - used_ < kSlack) Flush();
    char* o = buffer_ + used_;
    const char* const end = buffer_ + sizeof buffer_;
#ifdef QR_UTF8_BLOCKS
    if (blocks) i += PutBlocks(text.data() + i, text.size() - i, o, end, escape);
#endif
    used_ = static_cast<size_t>(o - buffer_);
    // One unit at a time: after the blocks, one block's worth (the one that stopped them, the
    // text's tail, or what fits before the buffer is flushed); without them, all that fits.
    const size_t room = static_cast<size_t>(end - o) / 3;
    i = PutScalar(text, i, std::min({text.size(), i + room - 1, blocks ? i + 8 : text.size()}), escape);
  }
}

// Units [i, stop) one at a time; no unit takes more than three bytes (a pair four for two units,
// an escape two for one or two), so the caller's one spare unit of room covers a pair that starts
// on the last of them.
size_t Utf8Writer::PutScalar(std::u16string_view text, size_t i, size_t stop, bool escape) {
  char* o = buffer_ + used_;
  while (i < stop) {
    const char16_t u = text[i];
    if (escape && u == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      *o++ = '\\';
      *o++ = 'n';
      i += 2;
    } else if (escape && u == u'\t') {
      *o++ = '\\';
      *o++ = 't';
      ++i;
    } else {
      o = EncodeUtf8(o, NextCodePoint(text, i));
    }
  }
  used_ = static_cast<size_t>(o - buffer_);
  return i;
}

void Utf8Writer::Put(std::string_view ascii) {
  while (!ascii.empty()) {
    if (used_ == sizeof buffer_) Flush();
    const size_t n = std::min(ascii.size(), sizeof buffer_ - used_);
    std::memcpy(buffer_ + used_, ascii.data(), n);
    used_ += n;
    ascii.remove_prefix(n);
  }
}

void Utf8Writer::Flush() {
  if (used_ > 0 && std::fwrite(buffer_, 1, used_, to_) != used_) ok_ = false;
  used_ = 0;
}

}  // namespace qr::tools
