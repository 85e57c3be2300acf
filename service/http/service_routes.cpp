#include "service/http/service_routes.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <exception>

#include "base/u16.h"
#include "service/http/fault_routes.h"
#include "service/http/search_answer.h"
#include "service/http/search_request.h"
#include "service/pages/page_frame.h"
#include "service/pages/site_pages.h"
#include "settings/endpoints.h"

namespace qs {
namespace {

std::string RawQuery(const httplib::Request& req) {
  const size_t q = req.target.find('?');
  return q == std::string::npos ? std::string() : req.target.substr(q + 1);
}

// The q of a file search, as text; empty when it is missing or unreadable.
std::string FileQuery(const httplib::Request& req) {
  std::string raw = RawQuery(req);
  if (raw.size() > kMaxQueryBytes) return {};
  size_t pos = raw.find("q=");
  while (pos != std::string::npos && pos != 0 && raw[pos - 1] != '&') pos = raw.find("q=", pos + 1);
  if (pos == std::string::npos) return {};
  size_t end = raw.find('&', pos);
  auto bytes = PercentDecode(raw.substr(pos + 2, end == std::string::npos ? std::string::npos : end - pos - 2), true);
  if (!bytes || bytes->size() > kMaxNameBytes) return {};
  auto text = NameToUtf8(*bytes);
  return text ? *text : std::string();
}

}  // namespace

std::string LogLine(const std::string& remote, const std::string& method, const std::string& target, int status,
                    size_t bytes) {
  std::string shown;
  for (unsigned char c : target.substr(0, 300)) {
    if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown.push_back(static_cast<char>(c));
    }
  }
  if (target.size() > 300) shown += "...";
  return remote + " " + method + " " + shown + " " + std::to_string(status) + " " + std::to_string(bytes);
}

void AddServiceRoutes(httplib::Server& server, const FeedStore& feeds, const ServiceOptions& options,
                      const std::atomic<bool>& stopping) {
  const PageCharset cs{options.utf8};
  const bool utf8 = options.utf8;

  server.Get("/search.php", [&feeds, utf8](const httplib::Request& req, httplib::Response& res) {
    const std::shared_ptr<const FeedSet> set = feeds.Current();  // held until the answer is made
    Answer a = AnswerSearch(set->cities, RawQuery(req), utf8);
    res.status = a.status;
    res.set_content(a.body, a.contentType);
  });
  server.Get(qr::Utf8(qr::kAdPath), [cs](const httplib::Request&, httplib::Response& res) {
    res.set_content(cs.Encode(AdPage(cs)), cs.ContentType());
  });
  server.Get(qr::Utf8(qr::kFileSearchPath), [cs](const httplib::Request& req, httplib::Response& res) {
    res.set_content(cs.Encode(FileSearchPage(cs, FileQuery(req))), cs.ContentType());
  });
  // The portal (qr::kPortalPath): "/" with any query.
  server.Get("/", [cs](const httplib::Request&, httplib::Response& res) {
    res.set_content(cs.Encode(PortalPage(cs)), cs.ContentType());
  });
  AddFaultRoutes(server, stopping);

  // Unknown paths, refused requests and the library's own refusals get a short page.
  server.set_error_handler([cs](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    const char* why = res.status == 404 ? "找不到该页面" : res.status == 400 ? "请求无效" : "请求不能处理";
    res.set_content(cs.Encode(ErrorPage(cs, res.status, why)), cs.ContentType());
  });
  server.set_exception_handler([cs](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(cs.Encode(ErrorPage(cs, 500, "服务器内部错误")), cs.ContentType());
  });
  if (options.log || options.metrics) {
    auto log = options.log;
    Metrics* metrics = options.metrics;
    server.set_logger([log, metrics](const httplib::Request& req, const httplib::Response& res) {
      if (metrics) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - GatedServer::RequestStart();
        metrics->Record(KindOf(req.path, RawQuery(req)), res.status, took.count());
      }
      if (log) log(LogLine(req.remote_addr, req.method, req.target, res.status, res.body.size()));
    });
  }
}

void AddOperatorRoutes(httplib::Server& server, const FeedStore& feeds, const Metrics& metrics, const GateStats& gate,
                       const std::atomic<bool>& stopping) {
  server.Get("/healthz", [&](const httplib::Request&, httplib::Response& res) {
    res.status = stopping.load() ? 503 : 200;
    res.set_content(metrics.Health(*feeds.Current(), stopping.load()), "text/plain; charset=utf-8");
  });
  server.Get("/metrics", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(metrics.Text(gate, *feeds.Current()), "text/plain; version=0.0.4; charset=utf-8");
  });
}

}  // namespace qs
