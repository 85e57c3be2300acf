#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/iconv_codec.h"
#include "base/u16.h"
#include "html/char_refs.h"
#include "html/document.h"

namespace qr::html {
namespace {

using std::string_view_literals::operator""sv;

struct Case {
  const char* name;
  std::string_view markup;  // may hold NUL bytes
  const char* body;   // CR LF written as "|"
  const char* cells;  // "TH:text;TD:text;" with CR LF as "|" and tab as "^"
};

// Body text and the TH/TD sequence of pages of the kinds bus sites serve.
const Case kCases[] = {
    {"plain", "<p>你好</p>", "你好", ""},
    {"whitespace collapses", "<div>  a \n\t b  </div>  c ", "a b|c", ""},
    {"nbsp kept, with and without semicolon", "a&nbsp;&nbsp;b&nbspc", "a\u00A0\u00A0b\u00A0c", ""},
    {"entities", "&lt;&gt;&amp;&quot;&#26041;&#x6848;&copy&unknown;&", "<>&\"方案©&unknown;&", ""},
    {"c1 numeric references mean windows-1252", "&#150;&#8594;", "–→", ""},
    {"br and blocks", "a<br>b<br><br>c<div>d</div>e", "a|b||c|d|e", ""},
    {"hidden content", "<title>t</title><script>x<y</script><style>p{}</style>v<input type=hidden value=1>"
                       "<span hidden>h</span><span style='DISPLAY : none'>n</span><textarea>q</textarea>w",
     "vw", ""},
    {"script hides markup", "<script>document.write('<td>x</td>')</script>ok", "ok", ""},
    {"simple table", "<table><tr><th>站名</th><th>线路</th></tr><tr><td>a</td><td>1路</td></tr></table>",
     "站名\t线路|a\t1路", "TH:站名;TH:线路;TD:a;TD:1路;"},
    {"unclosed cells and rows", "<table><tr><td>a<td>b<tr><td>c</table>", "a\tb|c", "TD:a;TD:b;TD:c;"},
    {"text between rows goes before the table", "<table>前<tr><td>a</td></tr>后</table>", "前后|a", "TD:a;"},
    {"stray cell tags outside tables are dropped", "<td>x</td><th>y", "xy", ""},
    {"nested table cell text", "<table><tr><td>外<table><tr><td>内1</td><td>内2</td></tr></table>尾</td><td>z</td></tr></table>",
     "外|内1\t内2|尾\tz", "TD:外|内1^内2|尾;TD:内1;TD:内2;TD:z;"},
    {"misnested formatting keeps text", "<table><tr><td><b>1<i>2</b>3</i></td><td><font>4</td><td>5</font></td></table>",
     "123\t4\t5", "TD:123;TD:4;TD:5;"},
    {"end tag of an element not open is ignored", "<div>a</span>b</div></p>c", "ab|c", ""},
    {"unclosed p and li", "<p>a<p>b<ul><li>c<li>d</ul>", "a|b|c|d", ""},
    {"rows of a cell-less tbody", "<table><tbody><tr></tr><tr><td>x</td></tr></tbody></table>", "x", "TD:x;"},
    {"select and options", "<select><option>一<option>二</select>后", "一|二|后", ""},
    {"pre keeps spaces and line breaks", "<pre>\n a  b\nc</pre>", " a  b|c", ""},
    {"comments and doctype", "<!DOCTYPE html><!-- <td>x</td> -->a<!---->b<!-->c", "abc", ""},
    {"cell separators and empty cells", "<table><tr><td></td><td>x</td><td></td></tr></table>", "\tx\t", "TD:;TD:x;TD:;"},
    {"th inside caption-less table in a div", "<div><table><tr><th>公交</th></tr></table></div>", "公交", "TH:公交;"},
    {"attributes with markup characters", "<td title='<b>'>x</td><a href=\"a>b\">y</a>", "xy", ""},
    {"eof inside a tag drops the tag", "a<div class=\"x", "a", ""},
    {"named references of the whole table", "&notin;&prod;&alpha;&lang;&Kopf;&nvlt;&NotEqualTilde;",
     "∉∏α⟨𝕂<\u20D2≂\u0338", ""},
    {"legacy names without ';' match their longest prefix",
     "&notit; &notin &ampx &copysr; &lt &CounterClockwiseContourIntegral;", "¬it; ¬in &x ℗ < ∳", ""},
    // NUL: dropped from text, U+FFFD in raw text and plain text.
    {"nul dropped from text", "a\0b<table>\0<tr><td>c\0d</td></tr></table>"sv, "ab|cd", "TD:cd;"},
    {"nul in raw text and plain text", "<xmp>a\0b</xmp><plaintext>c\0d"sv, "a\uFFFDb|c\uFFFDd", ""},
    {"a frameset page has no text", "<frameset><frame src=a><noframes>n</noframes></frameset>foo<b>x</b>", "", ""},
    {"frameset after an empty body start replaces it", "<span></span><frameset><frame></frameset>b", "", ""},
    {"frameset after a nul in svg replaces the body", "<svg>\0</svg><frameset></frameset>"sv, "", ""},
    {"frameset after text is ignored", "<p>x</p><frameset>y", "x|y", ""},
    {"frameset after an image is ignored", "<img><frameset>y", "y", ""},
    {"'</' at the end is text", "a</", "a</", ""},
    // SVG and MathML: their elements are no HTML elements, whatever their names.
    {"cdata in svg is text", "<svg><![CDATA[<svg>]]></svg>a<![CDATA[b]]>c", "<svg>ac", ""},
    {"svg title is no page title", "<svg><foreignObject></foreignObject><title></svg>foo", "foo", ""},
    {"svg title and desc are not drawn", "a<svg><title>t</title><desc>d</desc><text>x</text></svg>b", "axb", ""},
    {"svg td is no cell", "<table><tr><td>A<svg><td>X</td></svg>Y</td><td>Z</td></tr></table>", "AXY\tZ", "TD:AXY;TD:Z;"},
    {"plaintext in svg ends", "<svg><plaintext>a</plaintext>b</svg>c", "abc", ""},
    {"html tags leave svg", "<math><mi>x</mi><p>y</math>z", "x|yz", ""},
    {"nul in svg text", "<svg>a\0b</svg>"sv, "a\uFFFDb", ""},
    // Template contents belong to no page: no text, no cells.
    {"template end tag", "<template><table></template><body><span>Foo", "Foo", ""},
    {"template contents are no cells",
     "<table><tr><td>a<template><tr><td>x</td></tr></template></td></tr></table><template>t<td>y</template>b", "a|b", "TD:a;"},
    {"table in a template", "<template><table><tr><td>x</td></tr></table></template>b", "b", ""},
    // Script text as browsers end it: "<!--" hides an inner <script>...</script> pair.
    {"document.write inside a script comment", "<table><tr><td>北京1路<script><!--\ndocument.write(\"<script src=a.js></script>\");\n//--></script></td></tr></table>",
     "北京1路", "TD:北京1路;"},
    {"double-escaped script", "FOO<script><!--<script>-></script>--></script>QUX", "FOOQUX", ""},
    {"script comment closed before the end tag", "a<script><!-- x --></script>b<script><!--></script>c", "abc", ""},
    {"script end tag inside an escaped script", "a<script><!-- x </script>b", "ab", ""},
    {"unclosed double escape runs to the end", "a<script><!--<script></script>b", "a", ""},
    {"script end tag names must end", "a<script></scripty></script >b<script>x</script/>c", "abc", ""},
    {"attributes of a raw-text end tag", "FOO<script></script foo=\">\" dd>BAR<style></style x='>'>Q", "FOOBARQ", ""},
};

std::string Visible(std::u16string_view s) {
  std::string out = Utf8(ReplaceAll(ReplaceAll(s, u"\r\n", u"|"), u"\t", u"^"));
  return out;
}

std::string Cells(const Document& d) {
  std::string out;
  for (size_t i = 0; i < d.ElementCount(); ++i) {
    std::u16string_view tag = d.TagName(i);
    if (tag == u"TH" || tag == u"TD") out += Utf8(tag) + ":" + Visible(d.InnerText(i)) + ";";
  }
  return out;
}

// Every case read from UTF-8 bytes and from GBK bytes, labelled and sniffed.
TEST(HtmlReader, BodyTextAndCellsInEveryEncoding) {
  IconvCharsetDecoder decoder;
  for (const Case& c : kCases) {
    std::string body = c.body;
    for (auto& ch : body) {
      if (ch == '\t') ch = '^';
    }
    std::string gbk = EncodeGbk(U16(c.markup));
    struct Variant {
      const char* label;
      std::string bytes;
      std::string contentType;
    } variants[] = {{"utf-8 sniffed", std::string(c.markup), ""},
                    {"utf-8 labelled", std::string(c.markup), "text/html; charset=UTF-8"},
                    {"gbk labelled", gbk, "text/html;charset=gb2312"},
                    {"gbk sniffed", gbk, ""},
                    {"gbk by meta", "<meta charset=gbk>" + gbk, ""}};
    for (const Variant& v : variants) {
      auto doc = ParseDocument(v.bytes, v.contentType, decoder);
      std::string expected = c.body;
      EXPECT_EQ(Visible(doc->BodyText()), Visible(U16(c.body))) << c.name << " / " << v.label;
      EXPECT_EQ(Cells(*doc), c.cells) << c.name << " / " << v.label;
    }
  }
}

// In an attribute value a legacy name without ';' before '=' or a letter or digit stays text
// (links like "?a=1&copy=2"); elsewhere, and with ';', it is a reference.
// A finished document's buffers serve the next one: what the next one reads must be its own,
// whether the documents come one after another, overlap, or are destroyed in another order.
TEST(HtmlReader, DocumentsReadAfterAndBesideEachOtherAreTheirOwn) {
  IconvCharsetDecoder decoder;
  const std::string big = "<table><tr><td>" + std::string(3000, 'x') + "</td><td>1路</td></tr></table>";
  const std::string small = "<p>2路<td>z";
  const std::u16string bigText = ParseDocument(big, "", decoder)->BodyText();
  const std::u16string smallText = ParseDocument(small, "", decoder)->BodyText();
  EXPECT_EQ(smallText, u"2路z");
  for (int round = 0; round < 3; ++round) {
    auto a = ParseDocument(big, "", decoder);
    auto b = ParseDocument(small, "", decoder);
    EXPECT_EQ(a->BodyText(), bigText);
    EXPECT_EQ(b->BodyText(), smallText);
    if (round == 1) a.reset();  // freed first: its buffers go to the spare while b lives
    auto c = ParseDocument(small, "", decoder);
    EXPECT_EQ(c->BodyText(), smallText);
    EXPECT_EQ(b->BodyText(), smallText);
    EXPECT_EQ(b->ElementCount(), c->ElementCount());
  }
  DropSpareBuffers();
  EXPECT_EQ(ParseDocument(big, "", decoder)->BodyText(), bigText);
}

TEST(HtmlReader, LegacyReferencesInAttributeValues) {
  struct {
    const char* bytes;
    bool inAttribute;
    size_t used;
    const char* text;
  } const cases[] = {{"&copy=2", true, 0, ""},   {"&copyx", true, 0, ""},     {"&copy;=2", true, 6, "©"},
                     {"&copy 2", true, 5, "©"},  {"&copy=2", false, 5, "©"},  {"&notin=", true, 0, ""},
                     {"&notin;", true, 7, "∉"},  {"&amp", true, 4, "&"},
                     // "&nbsp" without ';' is read without the table's search: the same rules
                     {"&nbsp200", true, 0, ""},  {"&nbsp=1", true, 0, ""},    {"&nbsp 2", true, 5, "\u00A0"},
                     {"&nbsp200", false, 5, "\u00A0"}, {"&nbsp", false, 5, "\u00A0"}, {"&nbspx;", false, 5, "\u00A0"}};
  for (const auto& c : cases) {
    std::u16string out;
    EXPECT_EQ(ReadCharRef(c.bytes, 0, c.inAttribute, out), c.used) << c.bytes;
    EXPECT_EQ(Utf8(out), c.text) << c.bytes;
  }
}

TEST(HtmlReader, AllListsEveryElementInDocumentOrderWithUpperCaseNames) {
  IconvCharsetDecoder decoder;
  auto doc = ParseDocument("<Table><TR><td>a<B>b</b><x-stop>c</x-stop></table><o\0p>"sv, "", decoder);
  std::string tags;
  for (size_t i = 0; i < doc->ElementCount(); ++i) tags += Utf8(doc->TagName(i)) + " ";
  EXPECT_EQ(tags, "HTML HEAD BODY TABLE TBODY TR TD B X-STOP O\uFFFDP ");  // NUL in a name: U+FFFD
  EXPECT_EQ(Utf8(doc->InnerText(6)), "abc");
}

TEST(HtmlReader, HiddenElementGivesItsPlainText) {
  IconvCharsetDecoder decoder;
  auto doc = ParseDocument("<div style=display:none><table><tr><td>a  b</td><td>c</td></table></div>", "", decoder);
  std::string cells = Cells(*doc);
  EXPECT_EQ(cells, "TD:a  b;TD:c;");
  EXPECT_EQ(Utf8(doc->BodyText()), "");
}

TEST(HtmlReader, UndecodableBytesBecomeReplacementCharacters) {
  IconvCharsetDecoder decoder;
  // A GBK page cut in the middle of a character, with a stray lead byte before markup.
  std::string page = EncodeGbk(u"<td>公交") + "\x81<b>x</b>" + EncodeGbk(u"站").substr(0, 1);
  auto doc = ParseDocument(page, "text/html; charset=gbk", decoder);
  EXPECT_EQ(Utf8(doc->BodyText()), "公交\uFFFDx\uFFFD");
}

TEST(HtmlReader, Utf16PagesWithByteOrderMark) {
  IconvCharsetDecoder decoder;
  std::u16string text = u"<table><tr><td>站台</td></tr></table>";
  std::string le = "\xFF\xFE";
  for (char16_t c : text) {
    le.push_back(static_cast<char>(c & 0xFF));
    le.push_back(static_cast<char>(c >> 8));
  }
  auto doc = ParseDocument(le, "", decoder);
  EXPECT_EQ(Cells(*doc), "TD:站台;");
}

// Thousands of cells nested through unclosed tables: depth is capped like browsers do, so
// every cell's text stays cheap to compute. (Speed figures belong to the benchmark.)
TEST(HtmlReader, DeeplyNestedUnclosedCellsStayBounded) {
  IconvCharsetDecoder decoder;
  std::string page;
  for (int i = 0; i < 10000; ++i) page += "<table><tr><td>" + std::to_string(i) + "路";
  auto doc = ParseDocument(page, "text/html; charset=utf-8", decoder);
  size_t cells = 0, chars = 0;
  for (size_t i = 0; i < doc->ElementCount(); ++i) {
    if (doc->TagName(i) == u"TD") {
      ++cells;
      chars += doc->InnerText(i).size();
    }
  }
  EXPECT_EQ(cells, 10000u);
  EXPECT_LT(chars, 20000000u);  // uncapped nesting would give about 390 million
  EXPECT_NE(doc->BodyText().find(u"9999路"), std::u16string::npos);
}

// Asked in document order, an element inside the one asked before is copied from that one's
// text; asked in reverse order, every element is rendered on its own. Random markup from pieces
// that change where line breaks, spaces and tabs fall at an element's start and end (breaks
// before the first character, blocks, hidden and preformatted content, nested cells) must give
// the same text both ways.
TEST(HtmlReader, InnerTextInDocumentOrderEqualsEachRenderedAlone) {
  const char* const pieces[] = {"<table>", "</table>", "<tr>", "<td>", "</td>", "<th>", "<br>", "<br>", " ",
                                "\n", "x", "路", "<div>", "</div>", "<p>", "<pre>", "</pre>", "<span hidden>",
                                "</span>", "<b>", "</b>", "<ul><li>", "<span>", "<td>a<br>", "<td><br>"};
  IconvCharsetDecoder decoder;
  std::mt19937 rng(27);
  size_t compared = 0, textual = 0;
  for (int page = 0; page < 400; ++page) {
    std::string markup;
    for (int k = 0; k < 60; ++k) markup += pieces[rng() % std::size(pieces)];
    auto inOrder = ParseDocument(markup, "text/html; charset=utf-8", decoder);
    auto alone = ParseDocument(markup, "text/html; charset=utf-8", decoder);
    const size_t n = inOrder->ElementCount();
    std::vector<std::u16string> forward(n), backward(n);
    for (size_t i = 0; i < n; ++i) forward[i] = inOrder->InnerText(i);
    for (size_t i = n; i-- > 0;) backward[i] = alone->InnerText(i);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(Visible(forward[i]), Visible(backward[i])) << markup << "\nelement " << i << " "
                                                             << Utf8(inOrder->TagName(i));
      textual += !forward[i].empty();
    }
    compared += n;
  }
  EXPECT_GT(textual, compared / 4);  // the pages are not mostly empty elements
}

}  // namespace
}  // namespace qr::html
