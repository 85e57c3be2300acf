/*
 * Converts between byte encodings and UTF-16 through the Windows conversion calls. ToWide serves
 * both the code page's Decode and every byte charset of a page, while UTF-16 pages are paired into
 * code units by hand.
 */
#include "base/codepage_win.h"

#include <climits>

namespace qr {
namespace {

std::u16string ToWide(UINT cp, std::string_view bytes) {
  std::u16string out;
  // Empty input gives empty output, and so does input longer than an int can count, since the call
  // takes an int length.
  if (bytes.empty() || bytes.size() > INT_MAX) return out;
  const int n = static_cast<int>(bytes.size());
  int len = MultiByteToWideChar(cp, 0, bytes.data(), n, nullptr, 0);
  // When the size query fails, each input byte becomes one U+FFFD, so the text keeps the input's
  // length instead of vanishing.
  if (len <= 0) return std::u16string(bytes.size(), u'\uFFFD');
  out.resize(static_cast<size_t>(len));
  if (MultiByteToWideChar(cp, 0, bytes.data(), n, reinterpret_cast<wchar_t*>(out.data()), len) != len)
    return std::u16string(bytes.size(), u'\uFFFD');
  return out;
}

bool HasCodePage(UINT cp) {
  CPINFO info;
  return GetCPInfo(cp, &info) != 0;
}

}  // namespace

std::u16string WinCodePage::Decode(std::string_view bytes) const { return ToWide(cp_, bytes); }

std::string WinCodePage::Encode(std::u16string_view text) const {
  std::string out;
  // The limit keeps four bytes per code unit within an int. Failures here give an empty string,
  // not replacement marks.
  if (text.empty() || text.size() > INT_MAX / 4) return out;
  const auto* w = reinterpret_cast<const wchar_t*>(text.data());
  const int n = static_cast<int>(text.size());
  int len = WideCharToMultiByte(cp_, 0, w, n, nullptr, 0, nullptr, nullptr);
  if (len <= 0) return out;
  out.resize(static_cast<size_t>(len));
  if (WideCharToMultiByte(cp_, 0, w, n, out.data(), len, nullptr, nullptr) != len) out.clear();
  return out;
}

bool WinCodePage::IsLeadByte(unsigned char byte) const { return IsDBCSLeadByteEx(cp_, byte) != 0; }

std::u16string WinCharsetDecoder::Decode(Charset charset, std::string_view bytes) const {
  switch (charset) {
    case Charset::Utf8: return ToWide(CP_UTF8, bytes);
    case Charset::Gb18030: {
      // Chosen once, at the first GB page: 54936 where installed, otherwise 936.
      static const UINT gb = HasCodePage(54936) ? 54936 : 936;
      return ToWide(gb, bytes);
    }
    case Charset::Windows1252: return ToWide(1252, bytes);
    case Charset::Utf16LE:
    case Charset::Utf16BE: {
      std::u16string out;
      out.reserve(bytes.size() / 2 + 1);
      const bool be = charset == Charset::Utf16BE;
      // Bytes 41 00 give U+0041 little-endian and U+4100 big-endian; a trailing odd byte becomes
      // one U+FFFD below.
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        out.push_back(static_cast<char16_t>(be ? (a << 8 | b) : (b << 8 | a)));
      }
      if (bytes.size() % 2) out.push_back(u'\uFFFD');
      return out;
    }
  }
  // Reached only for a value outside the enum.
  return {};
}

}  // namespace qr
