// The one error a feed can raise while it loads: the file, line and reason, ready to print.
#pragma once
#include <stdexcept>
#include <string>

namespace qs {

class FeedError : public std::runtime_error {
 public:
  explicit FeedError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace qs
