/*
 * Implements the code page and charset conversions with iconv. DecodeWith converts a named
 * encoding to UTF-16LE and EncodeWith converts back; each works through a fixed buffer and steps
 * over bad input one unit at a time. IconvCodePage forwards to them with its stored iconv name,
 * and its lead-byte test is a byte range that holds only for the GB names.
 */
#include "base/iconv_codec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace qr {
namespace {

// Owns one conversion descriptor; iconv_open's failure value is kept, so ok() can report it and
// the destructor skips closing it.
struct IconvHandle {
  iconv_t cd;
  IconvHandle(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// Decodes with iconv into UTF-16LE, turning each undecodable byte into U+FFFD and going on.
std::u16string DecodeWith(const char* from, std::string_view bytes) {
  std::u16string out;
  IconvHandle h("UTF-16LE", from);
  // Without a converter, each input byte becomes U+FFFD.
  if (!h.ok()) {
    out.assign(bytes.size(), u'\uFFFD');
    return out;
  }
  out.reserve(bytes.size());
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char16_t buf[4096];
  while (inLeft > 0) {
    char* o = reinterpret_cast<char*>(buf);
    size_t oLeft = sizeof buf;
    // iconv advances in and inLeft past what it converted, so each pass resumes where the last one
    // stopped.
    size_t r = iconv(h.cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, (sizeof buf - oLeft) / 2);
    if (r == static_cast<size_t>(-1)) {
      // E2BIG only means the buffer filled; its contents were appended above, so the loop goes
      // round with an empty buffer.
      if (errno == E2BIG) continue;
      out.push_back(u'\uFFFD');  // EILSEQ or a truncated sequence at the end
      ++in;
      --inLeft;
      // Resets the converter's shift state so the byte after the skipped one starts fresh.
      iconv(h.cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

std::string EncodeWith(const char* to, std::u16string_view text) {
  std::string out;
  IconvHandle h(to, "UTF-16LE");
  // Without a converter, each code unit becomes '?'.
  if (!h.ok()) return std::string(text.size(), '?');
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
  size_t inLeft = text.size() * 2;
  char buf[4096];
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    size_t r = iconv(h.cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, sizeof buf - oLeft);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      out.push_back('?');
      // Skip one code unit, or a whole surrogate pair.
      char16_t cu;
      std::memcpy(&cu, in, 2);
      // A high surrogate with at least four bytes left is skipped with the unit after it, so one
      // unencodable character gives one '?'.
      size_t skip = (cu >= 0xD800 && cu <= 0xDBFF && inLeft >= 4) ? 4 : 2;
      in += skip;
      inLeft -= std::min(skip, inLeft);
      iconv(h.cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

bool IsDbcsName(const std::string& n) {
  return n == "GBK" || n == "GB18030" || n == "CP936" || n == "GB2312";
}

}  // namespace

IconvCodePage::IconvCodePage(std::string iconvName) : name_(std::move(iconvName)) {}

std::u16string IconvCodePage::Decode(std::string_view bytes) const { return DecodeWith(name_.c_str(), bytes); }
std::string IconvCodePage::Encode(std::u16string_view text) const { return EncodeWith(name_.c_str(), text); }
bool IconvCodePage::IsLeadByte(unsigned char byte) const {
  // For the GB names, any byte from 0x81 to 0xFE counts as a lead byte; under any other name no
  // byte does.
  return IsDbcsName(name_) && byte >= 0x81 && byte <= 0xFE;
}

std::u16string IconvCharsetDecoder::Decode(Charset charset, std::string_view bytes) const {
  switch (charset) {
    case Charset::Utf8: return DecodeWith("UTF-8", bytes);
    case Charset::Gb18030: return DecodeWith("GB18030", bytes);
    case Charset::Windows1252: return DecodeWith("CP1252", bytes);
    case Charset::Utf16LE: return DecodeWith("UTF-16LE", bytes);
    case Charset::Utf16BE: return DecodeWith("UTF-16BE", bytes);
  }
  return {};
}

// Fixed GBK conversions, needing no code page object.
std::string EncodeGbk(std::u16string_view text) { return EncodeWith("GBK", text); }
std::u16string DecodeGbk(std::string_view bytes) { return DecodeWith("GBK", bytes); }

}  // namespace qr
