// The query browser's failure page, read back as the result extraction reads any page.
#include "query/error_page.h"

#include <gtest/gtest.h>

#include "base/iconv_codec.h"
#include "base/u16.h"
#include "query/document_page.h"
#include "query/extraction.h"

namespace qr {
namespace {

std::unique_ptr<DocumentPage> Parse(const std::string& bytes) {
  return ParsePage(bytes, "text/html; charset=utf-8", IconvCharsetDecoder());
}

TEST(ErrorPage, EveryModeShowsNoAnswer) {
  const auto page = Parse(ErrorPageHtml(u"无法连接到服务器"));
  // Station queries see the failure text in a header cell; transfer and line queries find no markers.
  for (QueryMode mode : {QueryMode::Transfer, QueryMode::Line, QueryMode::Station})
    EXPECT_EQ(ExtractQueryResult(mode, *page), kNoAnswerMessage) << static_cast<int>(mode);
  EXPECT_EQ(ExtractQueryResult(std::nullopt, *page), kNoAnswerMessage);
}

TEST(ErrorPage, SaysWhatFailedAsPlainText) {
  const auto page = Parse(ErrorPageHtml(u"地址无效：http://a/<b>&x"));
  const std::u16string body = page->BodyText();
  EXPECT_TRUE(Contains(body, u"地址无效：http://a/<b>&x")) << Utf8(body);
  bool headerHasFailureText = false;
  for (size_t i = 0; i < page->ElementCount(); ++i)
    if (page->TagName(i) == u"TH" && Contains(page->InnerText(i), kErrorPageText)) headerHasFailureText = true;
  EXPECT_TRUE(headerHasFailureText);
}

}  // namespace
}  // namespace qr
