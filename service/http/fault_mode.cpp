#include "service/http/fault_mode.h"

#include <httplib.h>

#include <algorithm>
#include <string>

#include "service/pages/page_frame.h"

namespace qs {

void AddSizedPageRoute(httplib::Server& server) {
  server.Get("/fault/page", [](const httplib::Request& req, httplib::Response& res) {
    int kb = 200;
    if (req.has_param("kb")) {
      const std::string v = req.get_param_value("kb");
      long n = v.empty() ? -1 : 0;
      for (char c : v) n = (n >= 0 && c >= '0' && c <= '9' && n <= kMaxPageKilobytes) ? n * 10 + (c - '0') : -1;
      if (n > 0) kb = static_cast<int>(std::min<long>(n, kMaxPageKilobytes));
    }
    const PageCharset gbk{false};
    const std::string head = gbk.Encode("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                        "charset=gb2312\"></head><body><p>相关信息</p><p>");
    const std::string foot = gbk.Encode("</p><p>复制此结果</p></body></html>\n");
    const std::string line = gbk.Encode("填充文字-0123456789-站名<br>\n");
    const size_t total = static_cast<size_t>(kb) << 10;
    std::string body = head;
    body.reserve(total);
    while (body.size() + line.size() + foot.size() <= total) body += line;
    body.append(total > body.size() + foot.size() ? total - body.size() - foot.size() : 0, ' ');
    body += foot;
    res.set_content(body, "text/html; charset=gb2312");
  });
}

}  // namespace qs
