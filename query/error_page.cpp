#include "query/error_page.h"

#include "base/u16.h"
#include "query/extraction.h"

namespace qr {

std::string ErrorPageHtml(const std::u16string& what) {
  const std::u16string escaped =
      ReplaceAll(ReplaceAll(ReplaceAll(what, u"&", u"&amp;"), u"<", u"&lt;"), u">", u"&gt;");
  const std::u16string page =
      u"<html><head><meta charset=\"utf-8\"><title>无法显示此页</title></head><body>"
      u"<h1>无法显示此页</h1><p>" + escaped + u"</p><table><tr><th>" + std::u16string(kErrorPageText) +
      u"</th></tr><tr><td>检查地址和网络连接，稍后刷新页面再试一次。</td></tr></table></body></html>";
  return Utf8(page);
}

}  // namespace qr
