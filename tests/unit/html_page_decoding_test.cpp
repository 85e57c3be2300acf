#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/iconv_codec.h"
#include "base/u16.h"
#include "html/byte_text.h"

namespace qr::html {
namespace {

std::u16string Ours(Charset charset, const std::string& bytes) {
  std::u16string out;
  ByteText(bytes, charset).Append(out, 0, bytes.size());
  return out;
}

// Our decoding of `codes` (each on its own line) against the system converter's, line by line, so
// a difference names the code.
void ExpectSameAsConverter(Charset charset, const std::vector<std::string>& codes) {
  std::string all;
  for (const std::string& c : codes) all += c + "\n";
  const std::u16string ours = Ours(charset, all), theirs = IconvCharsetDecoder().Decode(charset, all);
  if (ours == theirs) return;
  size_t line = 0;
  for (size_t i = 0; i < std::min(ours.size(), theirs.size()) && ours[i] == theirs[i]; ++i) line += ours[i] == u'\n';
  std::string hex;
  for (unsigned char b : codes[std::min(line, codes.size() - 1)]) {
    char h[4];
    std::snprintf(h, sizeof h, " %02X", b);
    hex += h;
  }
  FAIL() << "first difference at code" << hex;
}

std::string Bytes(std::initializer_list<int> b) { return std::string(b.begin(), b.end()); }

TEST(HtmlPageDecoding, Gb18030TablesMatchTheSystemConverterOnEveryCode) {
  std::vector<std::string> two, four, beyond;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail != 0x7F) two.push_back(Bytes({lead, trail}));
    }
  }
  ExpectSameAsConverter(Charset::Gb18030, two);
  for (int p = 0; p < 39420; ++p) {
    four.push_back(Bytes({0x81 + p / 12600, 0x30 + p / 1260 % 10, 0x81 + p / 10 % 126, 0x30 + p % 10}));
  }
  ExpectSameAsConverter(Charset::Gb18030, four);
  // Beyond the BMP: every code point, from 90 30 81 30 (U+10000) to E3 32 9A 35 (U+10FFFF) and past.
  for (int p = 189000; p < 189000 + 0x100000 + 20; ++p) {
    beyond.push_back(Bytes({0x81 + p / 12600, 0x30 + p / 1260 % 10, 0x81 + p / 10 % 126, 0x30 + p % 10}));
  }
  ExpectSameAsConverter(Charset::Gb18030, beyond);
}

TEST(HtmlPageDecoding, Utf8AndWindows1252MatchTheSystemConverter) {
  std::vector<std::string> utf8;
  for (char32_t cp = 0x80; cp <= 0x10FFFF; cp += cp < 0x10000 ? 1 : 7) {
    if (cp >= 0xD800 && cp < 0xE000) continue;
    std::u16string unit;
    if (cp < 0x10000) unit = std::u16string(1, static_cast<char16_t>(cp));
    else unit = {static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)), static_cast<char16_t>(0xDC00 + (cp & 0x3FF))};
    utf8.push_back(Utf8(unit));
  }
  ExpectSameAsConverter(Charset::Utf8, utf8);
  std::vector<std::string> latin;
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) latin.push_back(Bytes({b}));
  }
  ExpectSameAsConverter(Charset::Windows1252, latin);
}

// A text longer than the stretches the reader decodes it in, with characters across every
// stretch boundary (offset by one and two ASCII bytes), reads as the converter reads it.
TEST(HtmlPageDecoding, LongTextsAcrossStretches) {
  for (const std::string lead : {"", "a", "ab"}) {
    std::string gbk = lead, utf8 = lead;
    for (int k = 0; k < 50000; ++k) {
      gbk += k % 7 == 0 ? "\r\n" : "\xB9\xAB";   // 公
      utf8 += k % 7 == 0 ? "\r\n" : "\xE5\x85\xAC";
    }
    gbk += "\x81\x30\x81\x30\x95\x32\x82\x36";  // four-byte: U+0080 and U+20000 at the very end
    for (const auto& [charset, bytes] : {std::pair{Charset::Gb18030, gbk}, std::pair{Charset::Utf8, utf8}}) {
      std::u16string expected = IconvCharsetDecoder().Decode(charset, bytes);
      std::u16string crlf;
      for (size_t k = 0; k < expected.size(); ++k) {
        if (expected[k] == u'\r' && k + 1 < expected.size() && expected[k + 1] == u'\n') continue;
        crlf.push_back(expected[k] == u'\r' ? u'\n' : expected[k]);
      }
      EXPECT_EQ(Ours(charset, bytes), crlf) << "lead " << lead.size();
    }
  }
}

// Broken input: one U+FFFD per byte that starts nothing valid, and an ASCII byte after a broken
// lead is read again as itself (it may be markup).
TEST(HtmlPageDecoding, BrokenSequences) {
  struct {
    const char* name;
    Charset charset;
    std::string bytes;
    std::u16string expected;
  } cases[] = {
      {"utf-8 lone continuation", Charset::Utf8, "\x80" "a", u"\uFFFDa"},
      {"utf-8 cut three-byte", Charset::Utf8, "\xE5\x85<", u"\uFFFD\uFFFD<"},
      {"utf-8 overlong", Charset::Utf8, "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"utf-8 surrogate", Charset::Utf8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"utf-8 beyond U+10FFFF", Charset::Utf8, "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"utf-8 four-byte", Charset::Utf8, "\xF0\x9F\x9A\x8C", u"\U0001F68C"},
      {"gbk lead then markup", Charset::Gb18030, "\xB9<", u"\uFFFD<"},
      {"gbk lead at the end", Charset::Gb18030, "a\xB9", u"a\uFFFD"},
      {"gbk 0x80 and 0xFF", Charset::Gb18030, "\x80\xFF", u"\uFFFD\uFFFD"},
      {"gb18030 cut four-byte", Charset::Gb18030, "\x81\x30\x81", u"\uFFFD0\uFFFD"},
      {"gbk trail letters stay with the lead", Charset::Gb18030, "\xB9\x41\xB9\xAB", u"\u7B30\u516C"},
      {"windows-1252 open byte", Charset::Windows1252, "\x81\x80", u"\u0081\u20AC"},
      {"line breaks and NUL around text", Charset::Gb18030, std::string("\xB9\xAB\r\n\0\r\xBD\xBB", 8),
       u"\u516C\n\n\u4EA4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Ours(c.charset, c.bytes), c.expected);
  }
  // A range that ends inside a character ends it there: nothing past the range is read.
  std::u16string out;
  ByteText("\xB9\xAB", Charset::Gb18030).Append(out, 0, 1);
  EXPECT_EQ(out, u"\uFFFD");
}

}  // namespace
}  // namespace qr::html
