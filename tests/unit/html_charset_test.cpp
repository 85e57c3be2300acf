/*
 * Checks DetectCharset and CharsetFromLabel. DetectCharset picks a page's charset from its bytes
 * and Content-Type header, in a fixed order: a byte order mark, then a known header label, then a
 * meta declaration in the first 1024 bytes outside comments, then a sniff. The sniff takes valid
 * UTF-8 or plain ASCII as UTF-8 and anything else as GB18030. The GBK family of labels maps to
 * Gb18030, Latin-1 and ASCII labels to Windows1252, and a declared UTF-16 in a meta tag to UTF-8.
 */
#include <gtest/gtest.h>

#include "html/charset.h"

namespace qr::html {
namespace {

TEST(HtmlCharset, SourcesInOrderOfPrecedence) {
  // These bytes are not valid UTF-8, so the sniff or a wrong label shows up in the result.
  const std::string gbk = "\xB9\xAB\xBD\xBB";  // 公交 in GBK: not valid UTF-8
  const std::string utf8 = "\xE5\x85\xAC";
  struct {
    const char* name;
    std::string bytes;
    const char* contentType;
    Charset expected;
    // bom is how many leading bytes the caller must skip. It is nonzero only when a byte order
    // mark decided the charset.
    size_t bom;
  } cases[] = {
      {"utf-8 bom beats header", "\xEF\xBB\xBF" + gbk, "text/html; charset=gbk", Charset::Utf8, 3},
      {"utf-16le bom", "\xFF\xFE<\0", "", Charset::Utf16LE, 2},
      {"utf-16be bom", "\xFE\xFF\0<", "", Charset::Utf16BE, 2},
      {"header beats meta", "<meta charset=utf-8>" + gbk, "text/html; charset=\"GB2312\"", Charset::Gb18030, 0},
      {"unknown header label falls to meta", "<meta charset=gbk>", "text/html; charset=x-klingon", Charset::Gb18030, 0},
      {"meta charset", "<html><meta charset='x-gbk'>" + utf8, "", Charset::Gb18030, 0},
      {"meta http-equiv", "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=gb18030\">", "", Charset::Gb18030, 0},
      {"meta content without http-equiv is not a declaration", "<meta content=\"text/html; charset=gbk\">" + utf8, "", Charset::Utf8, 0},
      {"meta inside a comment is skipped", "<!-- <meta charset=gbk> -->" + utf8, "", Charset::Utf8, 0},
      {"meta after 1024 bytes is not seen", std::string(1100, ' ') + "<meta charset=utf-8>" + gbk, "", Charset::Gb18030, 0},
      {"meta latin1", "<meta charset=ISO-8859-1>", "", Charset::Windows1252, 0},
      {"meta utf-16 means utf-8", "<meta charset=utf-16>", "", Charset::Utf8, 0},
      {"cp936 label", "", "text/html; charset=cp936", Charset::Gb18030, 0},
      {"utf8 label", gbk, "text/html; charset=utf8", Charset::Utf8, 0},
      {"sniffed utf-8", "<p>" + utf8, "", Charset::Utf8, 0},
      {"sniffed gbk", "<p>" + gbk, "", Charset::Gb18030, 0},
      {"truncated utf-8 is gbk", "<p>\xE5\x85", "", Charset::Gb18030, 0},
      {"ascii is utf-8", "<p>abc", "", Charset::Utf8, 0},
  };
  // Each case is checked for both the charset and the BOM length, with its name in the failure
  // message.
  for (const auto& c : cases) {
    CharsetChoice got = DetectCharset(c.bytes, c.contentType);
    EXPECT_EQ(got.charset, c.expected) << c.name;
    EXPECT_EQ(got.bomLength, c.bom) << c.name;
  }
}

TEST(HtmlCharset, LabelsAreTrimmedAndCaseBlind) {
  EXPECT_EQ(CharsetFromLabel("  GBK "), Charset::Gb18030);
  EXPECT_EQ(CharsetFromLabel("UTF-8"), Charset::Utf8);
  EXPECT_EQ(CharsetFromLabel("US-ASCII"), Charset::Windows1252);
  EXPECT_EQ(CharsetFromLabel("utf-16be"), Charset::Utf16BE);
  // A label that names no supported charset gives no value. This lets detection fall through to
  // the meta tag, as in the x-klingon case.
  EXPECT_FALSE(CharsetFromLabel("big5").has_value());
  // An empty label gives no value rather than a default charset.
  EXPECT_FALSE(CharsetFromLabel("").has_value());
}

}  // namespace
}  // namespace qr::html
