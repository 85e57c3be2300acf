// Decoding one non-ASCII character of a page, in the charsets the reader reads byte by byte.
// Markup is ASCII in all of them, so the tokenizer walks the bytes and only text runs come here.
#pragma once
#include <cstddef>
#include <string_view>

#include "base/codepage.h"

namespace qr::html {

struct DecodedChar {
  size_t bytes;     // consumed, at least 1
  size_t units;     // 1 or 2 (a surrogate pair)
  char16_t u[2];
};

// `rest` starts at a byte >= 0x80; `charset` is Utf8, Gb18030 or Windows1252. A byte that starts
// no valid sequence becomes U+FFFD and only that byte is consumed, so what follows is read again
// (an ASCII byte after a broken lead stays markup).
DecodedChar DecodeNonAscii(Charset charset, std::string_view rest);

}  // namespace qr::html
