#include "service/http/fault_routes.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>

#include "service/http/metrics.h"
#include "service/pages/page_frame.h"

namespace qs {
namespace {

constexpr int kFault = static_cast<int>(RequestKind::Fault);

int IntParam(const Request& req, const char* key, int fallback, int lo, int hi) {
  const std::optional<std::string> v = QueryValue(req.query, key);
  if (!v || v->empty()) return fallback;
  int n = 0;
  for (char c : *v) {
    if (c < '0' || c > '9' || n > 100000) return fallback;
    n = n * 10 + (c - '0');
  }
  return std::clamp(n, lo, hi);
}

// A line-query answer, so a client that survives the fault can still be checked.
std::string MarkedBody(const std::string& charsetLabel, const std::string& inner) {
  return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charsetLabel +
         "\"></head><body><p>相关信息" + inner + "复制此结果</p></body></html>\n";
}

Reply Plain(int status, std::string contentType, std::string body) {
  return Reply{status, std::move(contentType), std::move(body), {}, kFault, nullptr};
}

Reply Streamed(std::function<void(ReplyStream&)> write) {
  Reply r = Plain(200, "", "");
  r.stream = std::move(write);
  return r;
}

}  // namespace

void AddFaultRoutes(RouteTable& table, const std::atomic<bool>& stopping) {
  const PageCharset gbk{false};

  // Headers promise 4096 bytes; 64 come, then the connection drops.
  table.Get("/fault/reset", [](const Request&) {
    return Streamed([](ReplyStream& out) {
      std::string part(64, ' ');
      part.replace(0, 6, "<html>");
      if (out.Head(200, "text/html; charset=gb2312", 4096)) (void)out.Body(part);  // the drop below is the point
      out.Reset();
    });
  });

  // Sends the page head, then waits s seconds (default 30) before the rest.
  table.Get("/fault/stall", [&stopping, gbk](const Request& req) {
    const int seconds = IntParam(req, "s", 30, 0, kMaxStallSeconds);
    const std::string tail = gbk.Encode("<p>相关信息迟到的答案复制此结果</p></body></html>\n");
    return Streamed([seconds, tail, &stopping](ReplyStream& out) {
      if (!out.Head(200, "text/html; charset=gb2312", -1) ||
          !out.Body("<html><head><title>stall</title></head><body>\n")) {
        return;
      }
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
      while (!stopping.load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (out.Body(tail)) (void)out.End();  // a client gone meanwhile ends it anyway
    });
  });

  // mb megabytes (default 10) of filler; with markers=1 the filler sits between the two markers.
  table.Get("/fault/big", [gbk](const Request& req) {
    const size_t total = static_cast<size_t>(IntParam(req, "mb", 10, 1, kMaxBigMegabytes)) << 20;
    const bool markers = QueryValue(req.query, "markers") == std::optional<std::string>("1");
    const std::string head = gbk.Encode(std::string("<html><body>") + (markers ? "<p>相关信息</p>" : "") + "<p>");
    const std::string foot = gbk.Encode(std::string("</p>") + (markers ? "<p>复制此结果</p>" : "") + "</body></html>");
    const std::string filler = gbk.Encode("填充文字 0123456789 ");
    const size_t fillBytes = total > head.size() + foot.size() ? total - head.size() - foot.size() : 0;
    return Streamed([head, foot, filler, fillBytes](ReplyStream& out) {
      if (!out.Head(200, "text/html; charset=gb2312", static_cast<long long>(head.size() + fillBytes + foot.size())) ||
          !out.Body(head)) {
        return;
      }
      std::string chunk;
      while (chunk.size() < 65536) chunk += filler;
      for (size_t left = fillBytes; left > 0;) {
        const size_t n = std::min(left, chunk.size());
        if (!out.Body(std::string_view(chunk).substr(0, n))) return;
        left -= n;
      }
      (void)out.Body(foot);
    });
  });

  // 302 to itself, forever.
  table.Get("/fault/redirect-loop", [](const Request& req) {
    const int n = IntParam(req, "n", 0, 0, 1000000);
    Reply r = Plain(302, "text/plain", "");
    r.headers.emplace_back("Location", "/fault/redirect-loop?n=" + std::to_string(n + 1));
    return r;
  });

  // A marked answer labelled with any charset name (header and <meta>); the bytes are UTF-8 for a
  // UTF-8 label and GBK otherwise.
  table.Get("/fault/charset", [gbk](const Request& req) {
    std::string label = QueryValue(req.query, "label").value_or("x");
    label.erase(std::remove_if(label.begin(), label.end(),
                               [](unsigned char c) { return !(std::isalnum(c) || c == '-' || c == '_' || c == '.'); }),
                label.end());
    label.resize(std::min<size_t>(label.size(), 40));
    std::string body = MarkedBody(label, "1路：甲站-乙站-丙站");
    std::string lower = label;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower != "utf-8" && lower != "utf8") body = gbk.Encode(body);
    return Plain(200, "text/html; charset=" + label, std::move(body));
  });

  // A marked answer whose middle holds bytes that are not GBK (a lead byte before a space, 0xFF).
  table.Get("/fault/badgbk", [gbk](const Request&) {
    std::string body = gbk.Encode(MarkedBody("gb2312", "坏字节@"));
    const size_t at = body.find('@');
    body.replace(at, 1, std::string("\x81 \xFF\xFE\x80", 5));
    return Plain(200, "text/html; charset=gb2312", std::move(body));
  });

  table.Get("/fault/500", [gbk](const Request&) {
    return Plain(500, gbk.ContentType(), gbk.Encode(ErrorPage(gbk, 500, "服务器内部错误")));
  });

  // 200 with no body at all.
  table.Get("/fault/empty", [](const Request&) { return Plain(200, "text/html; charset=gb2312", ""); });
}

}  // namespace qs
