// The reader against gumbo on generated bus-result pages: the TH/TD sequence and every cell's
// text must match gumbo's tree walked with the same text rules; so must the body text.
//
// Deliberate differences (kept out of the generated pages, which follow real result pages):
// - Elements nested deeper than 512 are attached beside their parent, as browsers do, so that
//   cell texts cost bounded time; gumbo nests without limit.
// - Only the common named character references are known; a rare one (&hearts; is known,
//   &spadesuit; is not) stays as written. Result pages use &nbsp; &amp; &lt; &gt; and numbers.
// - Formatting elements (<b>, <font>...) closed across a block are not re-opened after it, so
//   All lists fewer B/FONT copies than gumbo; no text moves, so no TH/TD text differs.
// - <svg>/<math> content is read as HTML, and the script-data escape states (<!-- <script> in a
//   script) are not modelled; neither occurs in result pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/iconv_codec.h"
#include "base/u16.h"
#include "gumbo_document.h"
#include "query/document_page.h"
#include "page_generator.h"

namespace qr::testing {
namespace {

struct Cell {
  std::u16string tag, text;
};

std::vector<Cell> Cells(const Page& page) {
  std::vector<Cell> out;
  for (size_t i = 0; i < page.ElementCount(); ++i) {
    std::u16string_view tag = page.TagName(i);
    if (tag == u"TH" || tag == u"TD") out.push_back({std::u16string(tag), page.InnerText(i)});
  }
  return out;
}

std::string Show(std::u16string_view s) { return Utf8(ReplaceAll(ReplaceAll(s, u"\r\n", u"\\n"), u"\t", u"\\t")); }

void ExpectSameAsGumbo(const std::string& utf8Page, const std::string& bytes, const std::string& label) {
  IconvCharsetDecoder decoder;
  auto ours = ParsePage(bytes, "", decoder);
  auto theirs = std::make_unique<DocumentPage>(GumboDocument(utf8Page));
  std::vector<Cell> a = Cells(*ours), b = Cells(*theirs);
  EXPECT_EQ(a.size(), b.size()) << label;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i].tag != b[i].tag || a[i].text != b[i].text) {
      ADD_FAILURE() << label << ": cell " << i << " ours " << Utf8(a[i].tag) << " [" << Show(a[i].text)
                    << "] gumbo " << Utf8(b[i].tag) << " [" << Show(b[i].text) << "]";
      break;
    }
  }
  std::u16string bodyA = ours->BodyText(), bodyB = theirs->BodyText();
  if (bodyA != bodyB) {
    size_t k = 0;
    while (k < bodyA.size() && k < bodyB.size() && bodyA[k] == bodyB[k]) ++k;
    size_t from = k > 80 ? k - 80 : 0;
    ADD_FAILURE() << label << ": body differs at " << k << "\nours:  " << Show(bodyA.substr(from, 160))
                  << "\ngumbo: " << Show(bodyB.substr(from, 160));
  }
}

struct Corpus {
  size_t bytes;
  bool doctype, closeTags;
};

class GumboDiff : public ::testing::TestWithParam<Corpus> {};

TEST_P(GumboDiff, CellsAndBodyMatch) {
  const Corpus c = GetParam();
  for (uint32_t seed = 1; seed <= (c.bytes > 1000000 ? 1u : 4u); ++seed) {
    for (bool gbk : {false, true}) {
      PageStyle style{seed, c.bytes, c.doctype, c.closeTags, gbk};
      std::string utf8 = GenerateBusPage(style);
      std::string bytes = gbk ? EncodeGbk(U16(utf8)) : utf8;
      ASSERT_NE(utf8.find("<td"), std::string::npos);
      ExpectSameAsGumbo(utf8, bytes, std::to_string(c.bytes) + (gbk ? " GBK" : " UTF-8") + " seed " +
                                         std::to_string(seed) + (c.doctype ? " doctype" : " quirks") +
                                         (c.closeTags ? " closed" : " implied"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, GumboDiff,
                         ::testing::Values(Corpus{20000, true, false}, Corpus{20000, false, false},
                                           Corpus{20000, true, true}, Corpus{200000, false, false},
                                           Corpus{200000, true, true}, Corpus{2000000, false, false}),
                         [](const ::testing::TestParamInfo<Corpus>& i) {
                           return std::to_string(i.param.bytes) + (i.param.doctype ? "_doctype" : "_quirks") +
                                  (i.param.closeTags ? "_closed" : "_implied");
                         });

// Hand-written pages for the rules the generator does not reach.
TEST(GumboDiffCases, TricksOfOldSites) {
  const char* pages[] = {
      "<table><tr><td>a<table><tr><td>b</table>c<td>d</table>",
      "<p>x<table><tr><td>in p</table>y",
      "<!DOCTYPE html><p>x<table><tr><td>closes p</table>y",
      "<table><caption>标题<tr><td>1</table>",
      "<table><colgroup><col><col></colgroup><tr><td>1<td>2</table>",
      "<table><tr><td><select><option>a<td>b</select></table>",
      "<table><thead><tr><th>h<tbody><tr><td>x<tfoot><tr><td>f</table>",
      "<table><tr><div>moved</div><td>x</td></tr></table>",
      "<table><tr><td>a</tr></td><td>b</table>",
      "<dl><dt>a<dd>b<dt>c</dl><li>x<li>y",
      "<h1>a<h2>b</h1>c",
      "<table><tr><td><p>a<p>b</td><td><li>c<li>d</td></table>",
      "<table><tr><td>a</td></tr></tbody><tr><td>b</td></table>",
      "<table><input type=hidden><tr><td>x</table><table><input>y</table>",
      "<table><tr><td>1<table><td>2</table>3</td><th>4</table>",
      "<button>a<button>b</button><table><tr><td>c<button>d</table>",
  };
  for (const char* p : pages) ExpectSameAsGumbo(p, p, p);
}

}  // namespace
}  // namespace qr::testing
