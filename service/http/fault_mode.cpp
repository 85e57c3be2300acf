/*
 * Registers /fault/page, which answers a GBK page of exactly kb kilobytes. The page is a head,
 * then whole filler lines while a line plus the foot still fits, then spaces as padding, then the
 * foot.
 */
#include "service/http/fault_mode.h"

#include <algorithm>
#include <string>

#include "service/http/metrics.h"
#include "service/pages/page_frame.h"

namespace qs {

void AddSizedPageRoute(RouteTable& table) {
  table.Get("/fault/page", [](const Request& req) {
    int kb = 200;
    if (const std::optional<std::string> given = QueryValue(req.query, "kb")) {
      const std::string& v = *given;
      long n = v.empty() ? -1 : 0;
      // A non-digit, or a value past the cap before the next digit, sets n to -1, which sticks. An
      // empty value is -1 and 0 is not above 0; both keep 200.
      for (char c : v) n = (n >= 0 && c >= '0' && c <= '9' && n <= kMaxPageKilobytes) ? n * 10 + (c - '0') : -1;
      if (n > 0) kb = static_cast<int>(std::min<long>(n, kMaxPageKilobytes));
    }
    const PageCharset gbk{false};
    const std::string head = gbk.Encode("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                        "charset=gb2312\"></head><body><p>相关信息</p><p>");
    const std::string foot = gbk.Encode("</p><p>复制此结果</p></body></html>\n");
    const std::string line = gbk.Encode("填充文字-0123456789-站名<br>\n");
    // For example, 200 KB is 204800 bytes.
    const size_t total = static_cast<size_t>(kb) << 10;
    std::string body = head;
    body.reserve(total);
    while (body.size() + line.size() + foot.size() <= total) body += line;
    // Spaces fill what whole lines could not, so head plus lines plus padding plus foot equals
    // total.
    body.append(total > body.size() + foot.size() ? total - body.size() - foot.size() : 0, ' ');
    body += foot;
    return Reply{200, "text/html; charset=gb2312", std::move(body), {}, static_cast<int>(RequestKind::Fault), nullptr};
  });
}

}  // namespace qs
