/*
 * Builds the UTF-8 HTML page shown when a navigation fails.
 */
#include "query/error_page.h"

#include "base/u16.h"
#include "base/web_text.h"
#include "query/extraction.h"

namespace qr {

std::string ErrorPageHtml(const std::u16string& what) {
  // The failure marker sits in a TH, so station extraction takes that cell and answers with its
  // no-answer message.
  return "<html><head><meta charset=\"utf-8\"><title>无法显示此页</title></head><body>"
         "<h1>无法显示此页</h1><p>" + HtmlEscape(Utf8(what)) + "</p><table><tr><th>" + Utf8(kErrorPageText) +
         "</th></tr><tr><td>检查地址和网络连接，稍后刷新页面再试一次。</td></tr></table></body></html>";
}

}  // namespace qr
