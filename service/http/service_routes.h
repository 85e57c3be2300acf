// Wires the pages to an httplib server: routes, error pages and the request log.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "service/model/city_data.h"

namespace httplib {
class Server;
}

namespace qs {

struct ServiceOptions {
  bool utf8 = false;  // serve every page as UTF-8 instead of GBK
  std::function<void(const std::string&)> log;  // one line per request; null: no log
};

// `cities` and `stopping` must outlive the server.
void AddServiceRoutes(httplib::Server& server, const std::vector<City>& cities, const ServiceOptions& options,
                      const std::atomic<bool>& stopping);

// The log line of one request: address, method, target (control bytes escaped, cut at 300), status.
std::string LogLine(const std::string& remote, const std::string& method, const std::string& target, int status,
                    size_t bytes);

}  // namespace qs
