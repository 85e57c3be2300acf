// Windows implementations of the core's code page and charset conversions.
#pragma once
#include <windows.h>

#include "base/codepage.h"

namespace qr {

// A Windows code page (CP_ACP by default).
class WinCodePage : public CodePage {
 public:
  explicit WinCodePage(UINT codePage = CP_ACP) : cp_(codePage) {}
  std::u16string Decode(std::string_view bytes) const override;
  std::string Encode(std::u16string_view text) const override;
  bool IsLeadByte(unsigned char byte) const override;

 private:
  UINT cp_;
};

// Page charsets through MultiByteToWideChar: GB18030 as code page 54936, or 936 where missing.
class WinCharsetDecoder : public CharsetDecoder {
 public:
  std::u16string Decode(Charset charset, std::string_view bytes) const override;
};

inline std::wstring W(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }
inline std::u16string U(std::wstring_view s) { return std::u16string(s.begin(), s.end()); }

}  // namespace qr
