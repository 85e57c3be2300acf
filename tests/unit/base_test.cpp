/*
 * Checks the base helpers against fixed inputs: UTF-8 and UTF-16 conversion with U+FFFD for bad
 * input, splitting and searching char16_t text, percent encoding, HTML escaping, rounding and
 * number reading, DPI choice, and a GBK code page through iconv. Each test stands alone, and most
 * loop over a table of cases, streaming the input into the failure message.
 */
#include <gtest/gtest.h>

#include "base/dpi.h"
#include "base/iconv_codec.h"
#include "base/number.h"
#include "base/u16.h"
#include "base/web_text.h"

namespace qr {
namespace {

TEST(U16, RoundTripsAndReplacesInvalidUtf8) {
  EXPECT_EQ(U16("\xE5\x8C\x97\xE4\xBA\xAC"), u"北京");
  EXPECT_EQ(Utf8(u"北京\U0001F68C"), "北京\xF0\x9F\x9A\x8C");
  // One bad byte between good ones becomes a single U+FFFD, and the letters on both sides survive.
  EXPECT_EQ(U16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(U16("\xE5\x8C"), u"\uFFFD");  // truncated sequence at the end
  // A lone high surrogate is not dropped; it is written out as the UTF-8 form of U+FFFD.
  EXPECT_EQ(Utf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(U16, SplitFindReplace) {
  auto f = Split(u"a,,b", u',');
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[1], u"");
  // Splitting empty text still gives one empty field, so callers always get at least one element.
  EXPECT_EQ(Split(u"", u',').size(), 1u);
  // Positions are one-based: the match starts at index 2 and FindPos reports 3, which leaves 0
  // free to mean no match, as the next line shows.
  EXPECT_EQ(FindPos(u"xx相关信息", u"相关信息"), 3u);
  EXPECT_EQ(FindPos(u"abc", u"z"), 0u);
  // The replacement contains the pattern, so only the no-rescan rule lets this finish.
  EXPECT_EQ(ReplaceAll(u"\r\n\r\n", u"\r\n", u"\r\n\r\n"), u"\r\n\r\n\r\n\r\n");
  EXPECT_EQ(ReplaceAll(u"aaa", u"aa", u"a"), u"aa");  // non-overlapping, no rescan
}

// The searches compare eight units at a time: a hit in every place of a block and of the tail
// before it, from every start, must be the one a plain search finds.
TEST(U16, FindUnitAndFindTextAgreeWithPlainSearch) {
  // Sizes up to 19 give two full blocks of eight plus a tail of three. When hit equals size, no 路
  // is placed, so the searches must miss.
  for (size_t size = 0; size <= 19; ++size) {
    for (size_t hit = 0; hit <= size; ++hit) {
      std::u16string text(size, u'线');
      if (hit < size) text[hit] = u'路';
      // The '-' three units after 路 makes the text "路线线-" appear only when it fits inside the
      // string.
      if (hit + 3 < size) text[hit + 3] = u'-';
      const std::u16string_view v = text;
      // The start runs to one past the size, so a start beyond the end must give npos, just as
      // std::u16string_view does.
      for (size_t from = 0; from <= size + 1; ++from) {
        SCOPED_TRACE(testing::Message() << size << " " << hit << " " << from);
        EXPECT_EQ(FindUnit(v, from, u'路'), v.find(u'路', from));
        EXPECT_EQ(FindUnit(v, from, u'经', u'-', u'行', u'路'), v.find_first_of(u"经-行路", from));
        EXPECT_EQ(FindText(v, u"路线线-", from), v.find(u"路线线-", from));
        EXPECT_EQ(FindText(v, u"线", from), v.find(u"线", from));
        // With an empty needle, find returns the start itself while it is no greater than the
        // size.
        EXPECT_EQ(FindText(v, u"", from), v.find(u"", from));
      }
    }
  }
  // The candidate at 0 fails at index 2, and the real match begins at that same index, so the
  // search must not skip past the failed candidate.
  EXPECT_EQ(FindText(u"相关相关信息相关信", u"相关信息"), 2u);  // a first unit that starts no match
}

// How the program sends typed names and how the service links them.
TEST(WebText, PercentEncodesUtf8BytesExceptUnreserved) {
  EXPECT_EQ(PercentEncode("Az09-._~"), "Az09-._~");
  // Reserved signs, the space and '%' itself all become %XX with upper-case hex.
  EXPECT_EQ(PercentEncode("a b&c#d+e%f=/?"), "a%20b%26c%23d%2Be%25f%3D%2F%3F");
  EXPECT_EQ(PercentEncode("天"), "%E5%A4%A9");
  EXPECT_EQ(PercentEncode("\xFF\x01"), "%FF%01");  // bytes as they are, even when not UTF-8
  EXPECT_EQ(PercentEncode(""), "");
}

TEST(WebText, HtmlEscapeOpensNeitherElementNorAttribute) {
  EXPECT_EQ(HtmlEscape(R"(<a href="x">&amp;</a>)"), "&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;");
  // Apostrophes and non-ASCII text pass through unchanged.
  EXPECT_EQ(HtmlEscape("北京 1路 'x'"), "北京 1路 'x'");
  EXPECT_EQ(HtmlEscape(""), "");
}

TEST(Number, RoundingAndRange) {
  // Rounding is half to even: 2.5 gives 2 and 32767.5 gives 32768, which is out of range. -32768.5
  // gives -32768 and stays in range.
  struct { double in; std::optional<int16_t> out; } cases[] = {
      {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {32767.4, 32767}, {32767.5, std::nullopt},
      {-32768.5, -32768}, {-32769, std::nullopt}};
  for (auto& c : cases) EXPECT_EQ(ToInt16(c.in), c.out) << c.in;
}

TEST(Number, LeadingNumberIsLenient) {
  // Blanks inside the digits are skipped ("1 2" gives 12, "\t4\n0" gives 40). 'd' works like 'E',
  // &H and &O read hex and octal, and reading stops at the first other character.
  struct { const char16_t* in; double out; } cases[] = {
      {u"", 0}, {u"X", 0}, {u"1", 1}, {u"1 2", 12}, {u"1.5", 1.5}, {u"-3x", -3}, {u"1E2", 100},
      {u"1d2", 100}, {u"1E", 1}, {u"&H1F", 31}, {u"&o17", 15}, {u"&H", 0}, {u"\t4\n0", 40}, {u".5", 0.5}};
  for (auto& c : cases) EXPECT_DOUBLE_EQ(ReadLeadingNumber(c.in), c.out) << Utf8(c.in);
}

TEST(Number, WholeNumberAllowsBlanksAroundOnly) {
  EXPECT_EQ(ReadWholeNumber(u" 12 "), 12.0);
  EXPECT_EQ(ReadWholeNumber(u"-1"), -1.0);
  EXPECT_EQ(ReadWholeNumber(u"2.5"), 2.5);
  // Empty text and a lone '-' are not numbers here, even though the lenient reader would give 0
  // for them.
  EXPECT_EQ(ReadWholeNumber(u""), std::nullopt);
  EXPECT_EQ(ReadWholeNumber(u"1 2"), std::nullopt);
  EXPECT_EQ(ReadWholeNumber(u"abc"), std::nullopt);
  EXPECT_EQ(ReadWholeNumber(u"-"), std::nullopt);
}

TEST(Dpi, FirstSourceThatCanTellWins) {
  struct Case {
    const char* what;
    int window, monitor, screen, chosen;
  };
  const Case cases[] = {
      {"Windows 10: the window's own, not the screen's", 144, 144, 96, 144},
      {"Windows 8.1: no per-window DPI, the monitor's", 0, 144, 96, 144},
      {"Windows 7 at 150%: the screen's", 0, 0, 144, 144},
      {"nothing tells: 96", 0, -1, 0, 96},
  };
  // In these cases the first source above zero wins, in the order window, monitor, screen; when
  // none is above zero the result is 96.
  for (const Case& c : cases) EXPECT_EQ(ChooseDpi(c.window, c.monitor, c.screen), c.chosen) << c.what;
}

TEST(Iconv, GbkRoundTripAndInvalidBytes) {
  // The converter comes from the system's iconv, so this needs GBK to be installed there.
  IconvCodePage gbk("GBK");
  EXPECT_EQ(gbk.Encode(u"北京"), "\xB1\xB1\xBE\xA9");
  EXPECT_EQ(gbk.Decode("\xB1\xB1\xBE\xA9"), u"北京");
  // A character that GBK cannot hold, even one written as a surrogate pair, becomes a single '?'.
  EXPECT_EQ(gbk.Encode(u"a\U0001F68Cb"), "a?b");
  EXPECT_EQ(gbk.Decode("a\xFF"), u"a\uFFFD");
  EXPECT_TRUE(gbk.IsLeadByte(0xB1));
  EXPECT_FALSE(gbk.IsLeadByte('a'));
}

}  // namespace
}  // namespace qr
