// Turns byte ranges of an ASCII-compatible page into UTF-16. Markup is ASCII in every charset
// the reader accepts, so text is decoded where it is appended, straight into the tree's buffer:
// no copy of the page and no converter call.
#pragma once
#include <string>
#include <string_view>

#include "base/codepage.h"

namespace qr::html {

class ByteText {
 public:
  // `charset` is Utf8, Gb18030 or Windows1252.
  ByteText(std::string_view bytes, Charset charset) : bytes_(bytes), charset_(charset) {}

  // Appends the text of bytes [begin, end); line breaks become LF and NUL becomes `nul` (dropped
  // when 0: browsers drop it from ordinary text but show U+FFFD in raw text). A character cut by
  // `end` becomes U+FFFD (ranges end at ASCII markup bytes, which no character contains).
  void Append(std::u16string& out, size_t begin, size_t end, char16_t nul = 0) const;

 private:
  // Decodes bytes from `i` up to `limit` to `o` (room for limit - i + 3 units); returns the end.
  char16_t* Decode(char16_t* o, size_t& i, size_t limit, size_t end, char16_t nul) const;

  std::string_view bytes_;
  Charset charset_;
};

}  // namespace qr::html
