// Byte-encoding conversions, injected so the core never includes a platform header:
// MultiByteToWideChar / WideCharToMultiByte in the Windows program, iconv in native builds.
#pragma once
#include <string>
#include <string_view>

namespace qr {

// The system's ANSI code page (936 on a Chinese system): settings file texts and hotkey key codes.
class CodePage {
 public:
  virtual ~CodePage() = default;
  // Invalid bytes become U+FFFD.
  virtual std::u16string Decode(std::string_view bytes) const = 0;
  // Characters the code page cannot hold become "?", as the system's own conversion does.
  virtual std::string Encode(std::u16string_view text) const = 0;
  // True for the first byte of a two-byte character (so a cut never keeps half a character).
  virtual bool IsLeadByte(unsigned char byte) const = 0;
};

// Charsets a result page may arrive in; every GB label maps to Gb18030 (a superset of GBK/GB2312).
enum class Charset { Utf8, Gb18030, Windows1252, Utf16LE, Utf16BE };

// Decodes page bytes of a known charset to UTF-16; invalid bytes become U+FFFD, nothing aborts.
class CharsetDecoder {
 public:
  virtual ~CharsetDecoder() = default;
  virtual std::u16string Decode(Charset charset, std::string_view bytes) const = 0;
};

}  // namespace qr
