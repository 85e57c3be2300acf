#include "service/http/fault_routes.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "service/pages/page_frame.h"

namespace qs {
namespace {

int IntParam(const httplib::Request& req, const char* key, int fallback, int lo, int hi) {
  if (!req.has_param(key)) return fallback;
  const std::string v = req.get_param_value(key);
  int n = 0;
  for (char c : v) {
    if (c < '0' || c > '9' || n > 100000) return fallback;
    n = n * 10 + (c - '0');
  }
  return v.empty() ? fallback : std::clamp(n, lo, hi);
}

// A line-query answer, so a client that survives the fault can still be checked.
std::string MarkedBody(const std::string& charsetLabel, const std::string& inner) {
  return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charsetLabel +
         "\"></head><body><p>相关信息" + inner + "复制此结果</p></body></html>\n";
}

}  // namespace

void AddFaultRoutes(httplib::Server& server, const std::atomic<bool>& stopping) {
  const PageCharset gbk{false};

  // Headers promise 4096 bytes; 64 come, then the connection drops.
  server.Get("/fault/reset", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(
        4096, "text/html; charset=gb2312", [](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset == 0) {
            std::string part(64, ' ');
            part.replace(0, 6, "<html>");
            (void)sink.write(part.data(), part.size());  // the drop below is the point
          }
          return false;
        });
  });

  // Sends the page head, then waits s seconds (default 30) before the rest.
  server.Get("/fault/stall", [&stopping, gbk](const httplib::Request& req, httplib::Response& res) {
    const int seconds = IntParam(req, "s", 30, 0, kMaxStallSeconds);
    auto sent = std::make_shared<int>(0);
    const std::string tail = gbk.Encode("<p>相关信息迟到的答案复制此结果</p></body></html>\n");
    res.set_chunked_content_provider(
        "text/html; charset=gb2312", [seconds, sent, tail, &stopping](size_t, httplib::DataSink& sink) {
          if (*sent == 0) {
            static const char head[] = "<html><head><title>stall</title></head><body>\n";
            (void)sink.write(head, sizeof head - 1);  // a failed write ends the stream anyway
            *sent = 1;
            return true;
          }
          auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
          while (!stopping.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
          (void)sink.write(tail.data(), tail.size());
          sink.done();
          return true;
        });
  });

  // mb megabytes (default 10) of filler; with markers=1 the filler sits between the two markers.
  server.Get("/fault/big", [gbk](const httplib::Request& req, httplib::Response& res) {
    const size_t total = static_cast<size_t>(IntParam(req, "mb", 10, 1, kMaxBigMegabytes)) << 20;
    const bool markers = req.has_param("markers") && req.get_param_value("markers") == "1";
    const std::string head = gbk.Encode(std::string("<html><body>") + (markers ? "<p>相关信息</p>" : "") + "<p>");
    const std::string foot = gbk.Encode(std::string("</p>") + (markers ? "<p>复制此结果</p>" : "") + "</body></html>");
    const std::string filler = gbk.Encode("填充文字 0123456789 ");
    const size_t fillBytes = total > head.size() + foot.size() ? total - head.size() - foot.size() : 0;
    res.set_content_provider(
        head.size() + fillBytes + foot.size(), "text/html; charset=gb2312",
        [head, foot, filler, fillBytes](size_t offset, size_t, httplib::DataSink& sink) {
          std::string chunk;
          if (offset < head.size()) {
            chunk = head;
          } else if (offset < head.size() + fillBytes) {
            size_t left = head.size() + fillBytes - offset;
            while (chunk.size() < 65536) chunk += filler;
            chunk.resize(std::min(left, chunk.size()));
          } else {
            chunk = foot;
          }
          return sink.write(chunk.data(), chunk.size());
        });
  });

  // 302 to itself, forever.
  server.Get("/fault/redirect-loop", [](const httplib::Request& req, httplib::Response& res) {
    const int n = IntParam(req, "n", 0, 0, 1000000);
    res.set_redirect("/fault/redirect-loop?n=" + std::to_string(n + 1));
  });

  // A marked answer labelled with any charset name (header and <meta>); the bytes are UTF-8 for a
  // UTF-8 label and GBK otherwise.
  server.Get("/fault/charset", [gbk](const httplib::Request& req, httplib::Response& res) {
    std::string label = req.has_param("label") ? req.get_param_value("label") : "x";
    label.erase(std::remove_if(label.begin(), label.end(),
                               [](unsigned char c) { return !(std::isalnum(c) || c == '-' || c == '_' || c == '.'); }),
                label.end());
    label.resize(std::min<size_t>(label.size(), 40));
    std::string body = MarkedBody(label, "1路：甲站-乙站-丙站");
    std::string lower = label;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower != "utf-8" && lower != "utf8") body = gbk.Encode(body);
    res.set_content(body, "text/html; charset=" + label);
  });

  // A marked answer whose middle holds bytes that are not GBK (a lead byte before a space, 0xFF).
  server.Get("/fault/badgbk", [gbk](const httplib::Request&, httplib::Response& res) {
    std::string body = gbk.Encode(MarkedBody("gb2312", "坏字节@"));
    const size_t at = body.find('@');
    body.replace(at, 1, std::string("\x81 \xFF\xFE\x80", 5));
    res.set_content(body, "text/html; charset=gb2312");
  });

  server.Get("/fault/500", [gbk](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content(gbk.Encode(ErrorPage(gbk, 500, "服务器内部错误")), gbk.ContentType());
  });

  // 200 with no body at all.
  server.Get("/fault/empty", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("", "text/html; charset=gb2312");
  });
}

}  // namespace qs
