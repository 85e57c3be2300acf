// The service's routes: the pages by path, the operator's /healthz and /metrics, the pages of the
// server's refusals, and the request log and counters.
#pragma once
#include <atomic>
#include <functional>
#include <string>

#include "service/http/feed_set.h"
#include "service/http/metrics.h"
#include "service/http/route_table.h"
#include "service/server/http_server.h"

namespace qs {

struct ServiceOptions {
  bool utf8 = false;    // serve every page as UTF-8 instead of GBK
  bool faults = false;  // the deliberately broken answers under /fault/ (tests only)
  std::function<void(const std::string&)> log;  // one line per request; null: no log
  Metrics* metrics = nullptr;                     // counts each request; null: none
};

// The bus query, the ad strip, the file search, the portal and, with `options.faults`, /fault/*.
// `feeds` and `stopping` must outlive the table; each request answers from the set current when it
// began.
void AddServiceRoutes(RouteTable& table, const FeedStore& feeds, const ServiceOptions& options,
                      const std::atomic<bool>& stopping);

// What the server calls: `table` on the workers, /healthz (200 ready, 503 while stopping) and
// /metrics in the operator's lane. Everything passed must outlive the server.
Routes MakeRoutes(const RouteTable& table, const FeedStore& feeds, const ServiceOptions& options,
                  const std::atomic<bool>& stopping);

// The log line of one request: address, method, target (control bytes escaped, cut at 300), status.
std::string LogLine(const std::string& remote, const std::string& method, const std::string& target, int status,
                    size_t bytes);

}  // namespace qs
