#include "html/byte_text.h"

#include <cstdint>
#include <cstring>

#include "html/gb18030_table.h"
#include "html/page_decoding.h"

namespace qr::html {

void ByteText::Append(std::u16string& out, size_t begin, size_t end, char16_t nul) const {
  const char* b = bytes_.data();
  size_t i = begin;
  while (i < end) {
    // A run of plain ASCII (no CR, no NUL, nothing above 0x7F) is widened in one go; it is
    // found eight bytes at a time.
    size_t j = i;
    while (j + 8 <= end) {
      uint64_t w;
      std::memcpy(&w, b + j, 8);
      constexpr uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
      const uint64_t cr = w ^ (kOnes * '\r');
      const uint64_t special = ~((((w & kLow7) + kLow7) | w | kLow7) & (((cr & kLow7) + kLow7) | cr | kLow7)) | w;
      if (special & 0x8080808080808080ull) break;
      j += 8;
    }
    while (j < end && b[j] != '\r' && static_cast<unsigned char>(b[j]) - 1u < 0x7Fu) ++j;
    if (j > i) {
      const size_t at = out.size();
      out.resize(at + (j - i));
      char16_t* o = out.data() + at;
      for (size_t k = i; k < j; ++k) *o++ = static_cast<char16_t>(b[k]);
      i = j;
    }
    if (i >= end) break;
    const auto c = static_cast<unsigned char>(b[i]);
    if (c >= 0x80) {
      // The common case inline: a two-byte GBK character in the BMP.
      if (charset_ == Charset::Gb18030 && i + 1 < end && c != 0x80 && c != 0xFF) {
        const auto d = static_cast<unsigned char>(b[i + 1]);
        if (d >= 0x40 && d != 0x7F && d != 0xFF) {
          const uint16_t v = kGb18030TwoByte[(c - 0x81u) * 190 + (d - (d < 0x7F ? 0x40u : 0x41u))];
          if (v != 0 && (v & 0xF800) != 0xD800) {
            out.push_back(static_cast<char16_t>(v));
            i += 2;
            continue;
          }
        }
      }
      // And a three-byte UTF-8 character (all of CJK), checked as the decoder would.
      if (charset_ == Charset::Utf8 && i + 2 < end && c >= 0xE1 && c <= 0xEF && c != 0xED) {
        const auto d1 = static_cast<unsigned char>(b[i + 1]), d2 = static_cast<unsigned char>(b[i + 2]);
        if ((d1 & 0xC0) == 0x80 && (d2 & 0xC0) == 0x80) {
          out.push_back(static_cast<char16_t>(((c & 0x0Fu) << 12) | ((d1 & 0x3Fu) << 6) | (d2 & 0x3Fu)));
          i += 3;
          continue;
        }
      }
      const DecodedChar d = DecodeNonAscii(charset_, bytes_.substr(i, end - i));
      out.append(d.u, d.units);
      i += d.bytes;
    } else if (c == '\r') {
      out.push_back(u'\n');
      if (i + 1 < end && b[i + 1] == '\n') ++i;
      ++i;
    } else {
      if (c != '\0') out.push_back(c);
      else if (nul) out.push_back(nul);
      ++i;
    }
  }
}

}  // namespace qr::html
