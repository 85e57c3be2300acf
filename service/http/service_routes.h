// Wires the pages to an httplib server: routes, error pages and the request log.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "service/http/connection_gate.h"
#include "service/http/feed_set.h"
#include "service/http/metrics.h"

namespace httplib {
class Server;
}

namespace qs {

struct ServiceOptions {
  bool utf8 = false;  // serve every page as UTF-8 instead of GBK
  std::function<void(const std::string&)> log;  // one line per request; null: no log
  Metrics* metrics = nullptr;                     // counts each request; null: none
};

// `feeds` and `stopping` must outlive the server; each request answers from the set current
// when it began.
void AddServiceRoutes(httplib::Server& server, const FeedStore& feeds, const ServiceOptions& options,
                      const std::atomic<bool>& stopping);

// /healthz (200 ready, 503 while stopping) and /metrics, for the operator.
void AddOperatorRoutes(httplib::Server& server, const FeedStore& feeds, const Metrics& metrics, const GateStats& gate,
                       const std::atomic<bool>& stopping);

// The log line of one request: address, method, target (control bytes escaped, cut at 300), status.
std::string LogLine(const std::string& remote, const std::string& method, const std::string& target, int status,
                    size_t bytes);

}  // namespace qs
