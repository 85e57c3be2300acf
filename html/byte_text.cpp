#include "html/byte_text.h"

#include <cstdint>
#include <cstring>

#include "html/byte_words.h"
#include "html/gb18030_table.h"
#include "html/page_decoding.h"

namespace qr::html {
namespace {

constexpr size_t kStretch = 64 * 1024;  // bytes of input decoded into one piece of room

}  // namespace

void ByteText::Append(std::u16string& out, size_t begin, size_t end, char16_t nul) const {
  // Most texts between tags are a few characters: decoded on the stack and appended, which costs
  // less than growing the string (it fills the new room) and shrinking it again.
  constexpr size_t kShort = 128;
  if (end - begin <= kShort) {
    char16_t room[kShort + 3];
    size_t i = begin;
    out.append(room, static_cast<size_t>(Decode(room, i, end, end, nul) - room));
    return;
  }
  size_t used = out.size();
  size_t i = begin;
  while (i < end) {
    // Written through a pointer into room made per stretch of input: no byte becomes more than one
    // unit (four-byte characters become two), and the last character may run three bytes past the
    // stretch. Stretches keep a huge text from asking for twice its size at once.
    const size_t limit = end - i > kStretch ? i + kStretch : end;
    out.resize(used + (limit - i) + 3);
    char16_t* const first = out.data() + used;
    used += static_cast<size_t>(Decode(first, i, limit, end, nul) - first);
  }
  out.resize(used);
}

char16_t* ByteText::Decode(char16_t* o, size_t& i, const size_t limit, const size_t end, const char16_t nul) const {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes_.data());
  while (i < limit) {
    // Plain ASCII (no CR, no NUL, nothing above 0x7F) eight bytes at a time.
    while (i + 8 <= limit) {
      uint64_t w;
      std::memcpy(&w, b + i, 8);
      if (((ZeroBytes(w) | ZeroBytes(w ^ (kEachByte * '\r')) | w) & kHighBits) != 0) break;
      for (int k = 0; k < 8; ++k) o[k] = b[i + k];
      o += 8;
      i += 8;
    }
    if (i >= limit) break;
    const unsigned char c = b[i];
    if (c >= 0x80) {
      // The common cases inline; anything else goes to the decoder one character at a time.
      if (charset_ == Charset::Gb18030) {
        // A run of two-byte characters in the BMP, one table lookup each.
        const size_t runStart = i;
        while (i < limit && i + 1 < end) {
          const unsigned char lead = b[i], d = b[i + 1];
          if (lead < 0x81 || lead == 0xFF || d < 0x40 || d == 0x7F || d == 0xFF) break;
          const uint16_t v = Gb18030TwoByteAt(lead, d);
          if (v == 0 || (v & 0xF800) == 0xD800) break;
          *o++ = static_cast<char16_t>(v);
          i += 2;
        }
        if (i > runStart) continue;
      } else if (charset_ == Charset::Utf8) {
        // A run of three-byte characters (all of CJK), checked as the decoder would.
        const size_t runStart = i;
        while (i < limit && i + 2 < end) {
          const unsigned char lead = b[i], d1 = b[i + 1], d2 = b[i + 2];
          if (lead < 0xE1 || lead > 0xEF || lead == 0xED || (d1 & 0xC0) != 0x80 || (d2 & 0xC0) != 0x80) break;
          *o++ = static_cast<char16_t>(((lead & 0x0Fu) << 12) | ((d1 & 0x3Fu) << 6) | (d2 & 0x3Fu));
          i += 3;
        }
        if (i > runStart) continue;
      }
      const DecodedChar d = DecodeNonAscii(charset_, bytes_.substr(i, end - i));
      for (size_t k = 0; k < d.units; ++k) *o++ = d.u[k];
      i += d.bytes;
    } else if (c == '\r') {
      *o++ = u'\n';
      if (i + 1 < end && b[i + 1] == '\n') ++i;
      ++i;
    } else {
      if (c != '\0') *o++ = c;
      else if (nul) *o++ = nul;
      ++i;
    }
  }
  return o;
}

}  // namespace qr::html
