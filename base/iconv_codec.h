// iconv-backed code page and charset conversions for native builds (tests, tools, the service).
#pragma once
#include "base/codepage.h"

namespace qr {

// A multi-byte code page by iconv name, e.g. "GBK" for code page 936 or "CP1252".
class IconvCodePage : public CodePage {
 public:
  explicit IconvCodePage(std::string iconvName);
  std::u16string Decode(std::string_view bytes) const override;
  std::string Encode(std::u16string_view text) const override;
  bool IsLeadByte(unsigned char byte) const override;

 private:
  std::string name_;
};

class IconvCharsetDecoder : public CharsetDecoder {
 public:
  std::u16string Decode(Charset charset, std::string_view bytes) const override;
};

// Plain helpers for tests and tools.
std::string EncodeGbk(std::u16string_view text);
std::u16string DecodeGbk(std::string_view bytes);

}  // namespace qr
