// The one error a feed can raise while it loads: the file, line and reason, ready to print.
#pragma once
#include <stdexcept>
#include <string>

namespace qs {

class FeedError : public std::runtime_error {
 public:
  explicit FeedError(const std::string& what) : std::runtime_error(what) {}
};

// The feed was written to or replaced while it was read: what was read may be half old, half new,
// and one more reading may find it whole.
class FeedChanged : public FeedError {
 public:
  explicit FeedChanged(const std::string& what) : FeedError(what) {}
};

}  // namespace qs
