// The service's counters and their Prometheus text (/metrics), and the health page (/healthz).
// Every count is a relaxed atomic add on the request's own thread: cheap enough to leave on.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "service/http/feed_set.h"
#include "service/server/http_server.h"

namespace qs {

enum class RequestKind { Line, Station, Transfer, OtherSearch, Page, Health, Metrics, Fault, NotFound, Refused, kCount };

// What a request asked for, by its path and raw query (k=pp line, k=p station, k=p2p transfer; k
// read as the search reads it, escapes decoded).
RequestKind KindOf(std::string_view path, std::string_view rawQuery);
// A search by the k it was answered for.
RequestKind SearchKind(std::string_view k);
const char* KindName(RequestKind kind);

// Latency buckets' upper bounds in seconds (+Inf follows).
inline constexpr std::array<double, 11> kLatencyBuckets{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                         0.05,   0.1,   0.25,   1.0,   5.0};

class Metrics {
 public:
  void Record(RequestKind kind, int status, double seconds);
  void Reloaded(bool ok, long ms, const std::string& failure);
  // The text exposition format, version 0.0.4.
  std::string Text(const ServerStats& server, const FeedSet& feeds) const;
  // Ready or not, what each city is served from and when it was loaded; plain text.
  std::string Health(const FeedSet& feeds, bool stopping) const;

 private:
  static constexpr size_t kKinds = static_cast<size_t>(RequestKind::kCount);
  struct PerKind {
    std::array<std::atomic<uint64_t>, 5> byClass{};  // 1xx-5xx
    std::array<std::atomic<uint64_t>, kLatencyBuckets.size() + 1> buckets{};
    std::atomic<uint64_t> micros{0};
  };
  std::array<PerKind, kKinds> kinds_{};
  std::atomic<uint64_t> reloadsOk_{0}, reloadsFailed_{0};
  mutable std::mutex failureMutex_;
  std::string lastFailure_;
  long lastReloadMs_ = 0;
};

// Unix seconds as "2026-12-14T08:30:00Z".
std::string UtcText(int64_t unixSeconds);

}  // namespace qs
