// The service's routes by path, apart from the server that frames and bounds the requests.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "service/server/http_server.h"

namespace qs {

using Handler = std::function<Reply(const Request&)>;

class RouteTable {
 public:
  // GET and HEAD of exactly this path, any query.
  void Get(std::string path, Handler handler) { routes_[std::move(path)] = std::move(handler); }
  void SetNotFound(Handler handler) { notFound_ = std::move(handler); }
  Reply Answer(const Request& request) const {
    const auto it = routes_.find(request.path);
    if (it != routes_.end()) return it->second(request);
    return notFound_ ? notFound_(request) : Reply{404, "text/plain", "", {}, -1, nullptr};
  }

 private:
  std::map<std::string, Handler, std::less<>> routes_;
  Handler notFound_;
};

// The first value of `key` in a raw query, %XX decoded and "+" as a space; nothing when absent or
// broken.
std::optional<std::string> QueryValue(std::string_view rawQuery, std::string_view key);

}  // namespace qs
