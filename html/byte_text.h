// Turns byte ranges of an ASCII-compatible page into UTF-16. Markup is ASCII in every charset
// the reader accepts, so only the runs of non-ASCII bytes go through the (slow) converter: all
// of them in one call, before the page is read.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/codepage.h"

namespace qr::html {

class ByteText {
 public:
  // `charset` is Utf8, Gb18030 or Windows1252.
  ByteText(std::string_view bytes, Charset charset, const CharsetDecoder& decoder);

  // Appends the text of bytes [begin, end); line breaks become LF and NUL becomes `nul` (dropped
  // when 0: browsers drop it from ordinary text but show U+FFFD in raw text). Ranges must come
  // in increasing order and never split a run (they end at ASCII markup bytes).
  void Append(std::u16string& out, size_t begin, size_t end, char16_t nul = 0);

 private:
  struct Run {
    uint32_t begin, end;  // bytes
    uint32_t text;        // start in decoded_
  };
  std::string_view bytes_;
  std::vector<Run> runs_;
  std::u16string decoded_;  // each run's text followed by a LF
  size_t cursor_ = 0;
};

}  // namespace qr::html
