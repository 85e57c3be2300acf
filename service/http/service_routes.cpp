/*
 * Builds the route table that answers the service's pages, and the Routes bundle the server calls
 * around it. AddServiceRoutes registers one handler per path; each handler keeps its own copy of
 * the charset, while `feeds` and `stopping` are held by reference. MakeRoutes adds the table's
 * Answer, an operations lane for /healthz and /metrics, a builder for refusal pages and, only with
 * a log or metrics, a done hook. Every Reply carries its RequestKind as an int, and the done hook
 * turns it back into a RequestKind for the metrics.
 */
#include "service/http/service_routes.h"

#include <cstdio>

#include "base/u16.h"
#include "service/http/fault_routes.h"
#include "service/http/search_answer.h"
#include "service/http/search_request.h"
#include "service/pages/page_frame.h"
#include "service/pages/site_pages.h"
#include "settings/endpoints.h"

namespace qs {
namespace {

// The q of a file search, as text; empty when it is missing or unreadable.
std::string FileQuery(const Request& req) {
  // An oversized query string is refused before any parsing, so it gives the same empty text as a
  // missing q.
  if (req.query.size() > kMaxQueryBytes) return {};
  const std::optional<std::string> bytes = QueryValue(req.query, "q");
  // A q that is absent or longer than kMaxNameBytes gives empty text, and so does a name that
  // NameToUtf8 cannot convert.
  if (!bytes || bytes->size() > kMaxNameBytes) return {};
  auto text = NameToUtf8(*bytes);
  return text ? *text : std::string();
}

Reply PageReply(const PageCharset& cs, int status, const std::string& utf8Page, RequestKind kind) {
  // The page is built in UTF-8 and only encoded here, so its bytes and its Content-Type both come
  // from the same PageCharset.
  return Reply{status, cs.ContentType(), cs.Encode(utf8Page), {}, static_cast<int>(kind), nullptr};
}

// Connections and Queue share one message, and the default covers every other value, Refusal::None
// included.
const char* RefusalText(Refusal why) {
  switch (why) {
    case Refusal::Connections:
    case Refusal::Queue: return "服务器繁忙，请稍后再试";
    case Refusal::Slow: return "请求超时";
    case Refusal::HeadTooLarge: return "请求头过大";
    case Refusal::TargetTooLong: return "请求地址过长";
    case Refusal::BodyTooLarge: return "请求内容过大";
    case Refusal::LengthRequired: return "请求须注明长度";
    case Refusal::BodyNotAllowed: return "该请求不能带有内容";
    case Refusal::Method: return "只接受 GET 与 HEAD 请求";
    case Refusal::Malformed: return "请求无效";
    default: return "服务器内部错误";
  }
}

}  // namespace

std::string LogLine(const std::string& remote, const std::string& method, const std::string& target, int status,
                    size_t bytes) {
  std::string shown;
  // Only the first 300 bytes are examined. Bytes below 0x20 and 0x7F become \xNN (a tab becomes
  // "\x09", five bytes, which fits hex[8]). Bytes from 0x80 up pass through unchanged, so UTF-8
  // targets stay readable.
  for (unsigned char c : target.substr(0, 300)) {
    if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown.push_back(static_cast<char>(c));
    }
  }
  // The "..." marks a target that was cut, so a line that ends at exactly 300 bytes can be told
  // apart from a longer one.
  if (target.size() > 300) shown += "...";
  return remote + " " + method + " " + shown + " " + std::to_string(status) + " " + std::to_string(bytes);
}

void AddServiceRoutes(RouteTable& table, const FeedStore& feeds, const ServiceOptions& options,
                      const std::atomic<bool>& stopping) {
  // The lambdas below outlive this call, so the charset and the flag are copied into them by
  // value; only `feeds` and `stopping` are held by reference.
  const PageCharset cs{options.utf8};
  const bool utf8 = options.utf8;

  table.Get("/search.php", [&feeds, utf8](const Request& req) {
    // Holding the shared_ptr keeps this set alive even if the store switches to a new one while
    // the answer is being built.
    const std::shared_ptr<const FeedSet> set = feeds.Current();  // held until the answer is made
    Answer a = AnswerSearch(set->cities, req.query, utf8);
    return Reply{a.status, a.contentType, std::move(a.body), {}, static_cast<int>(SearchKind(a.mode)), nullptr};
  });
  table.Get(qr::Utf8(qr::kAdPath), [cs](const Request&) { return PageReply(cs, 200, AdPage(cs), RequestKind::Page); });
  table.Get(qr::Utf8(qr::kFileSearchPath), [cs](const Request& req) {
    return PageReply(cs, 200, FileSearchPage(cs, FileQuery(req)), RequestKind::Page);
  });
  // The portal (qr::kPortalPath): "/" with any query.
  table.Get("/", [cs](const Request&) { return PageReply(cs, 200, PortalPage(cs), RequestKind::Page); });
  // The fault routes are registered only when `options.faults` is set.
  if (options.faults) AddFaultRoutes(table, stopping);
  // Any path that no route matches gets a 404 error page, counted as NotFound.
  table.SetNotFound(
      [cs](const Request&) { return PageReply(cs, 404, ErrorPage(cs, 404, "找不到该页面"), RequestKind::NotFound); });
}

Routes MakeRoutes(const RouteTable& table, const FeedStore& feeds, const ServiceOptions& options,
                  const std::atomic<bool>& stopping) {
  const PageCharset cs{options.utf8};
  Metrics* metrics = options.metrics;
  Routes routes;
  routes.answer = [&table](const Request& req) { return table.Answer(req); };
  routes.operations = [&feeds, metrics, &stopping](const Request& req,
                                                   const ServerStats& stats) -> std::optional<Reply> {
    // Without metrics the body is just "ready" or "stopping". In either case the status is 503
    // while `stopping` is set.
    if (req.path == "/healthz") {
      const std::string text = metrics ? metrics->Health(*feeds.Current(), stopping.load())
                                       : std::string(stopping.load() ? "stopping\n" : "ready\n");
      return Reply{stopping.load() ? 503 : 200, "text/plain; charset=utf-8", text, {},
                   static_cast<int>(RequestKind::Health), nullptr};
    }
    // With no metrics, /metrics is not answered here and falls through to std::nullopt like any
    // other path.
    if (req.path == "/metrics" && metrics) {
      return Reply{200, "text/plain; version=0.0.4; charset=utf-8", metrics->Text(stats, *feeds.Current()), {},
                   static_cast<int>(RequestKind::Metrics), nullptr};
    }
    return std::nullopt;
  };
  routes.refusal = [cs](Refusal why) {
    // Refusal::None has no status of its own, so it is answered as 500.
    const int status = why == Refusal::None ? 500 : RefusalStatus(why);
    return PageReply(cs, status, ErrorPage(cs, status, RefusalText(why)), RequestKind::Refused);
  };
  // When there is neither a log nor metrics, `routes.done` is left as it was default-constructed.
  if (options.log || metrics) {
    auto log = options.log;
    routes.done = [log, metrics](const Exchange& e) {
      if (metrics) {
        // A negative kind, meaning no handler set one, is counted as a refusal.
        const auto kind = e.kind >= 0 ? static_cast<RequestKind>(e.kind) : RequestKind::Refused;
        metrics->Record(kind, e.status, e.seconds);
      }
      if (log) {
        // When no request was parsed, the method is shown as "-" and the target as the refusal's
        // name in parentheses.
        log(e.request ? LogLine(e.remote, e.request->method, e.request->target, e.status, e.bodyBytes)
                      : LogLine(e.remote, "-", std::string("(") + RefusalName(e.refusal) + ")", e.status, e.bodyBytes));
      }
    };
  }
  return routes;
}

}  // namespace qs
