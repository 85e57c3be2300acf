/*
 * Counts each answered request by kind, status class and latency bucket in per-kind atomic arrays,
 * counts feed reloads, and renders these with the server's connection and queue counters and the
 * loaded feeds' figures, either as Prometheus text or as a plain health page. KindOf classifies a
 * request first, and Record is then called once per answer from any thread. Reloaded stores reload
 * results under a mutex that Text and Health also take when they read the last duration and
 * failure. Text turns the per-slot bucket counts into the cumulative histogram the format expects,
 * and every kind's label comes from one name table indexed by the enum's value.
 */
#include "service/http/metrics.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "service/http/search_request.h"

namespace qs {
namespace {

// Indexed by RequestKind's value, so it holds one name per kind before kCount and must keep the
// enum's order, Line through Refused; KindName and Text both read it that way.
constexpr const char* kKindNames[] = {"line", "station", "transfer", "other_search", "page",
                                      "health", "metrics", "fault", "not_found", "refused"};

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// k's value in a raw query, as sent ("" when absent).
std::string_view Key(std::string_view query, std::string_view key) {
  // Walks the &-separated pairs, and a pair matches only when it is the key followed by '=', so a
  // bare "k" or a longer name such as "kk=" does not. The value comes back still escaped. The <=
  // lets an empty last pair after a trailing '&' be looked at, and the loop ends once at passes
  // the end.
  size_t at = 0;
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(at, end - at);
    if (pair.size() > key.size() && pair.substr(0, key.size()) == key && pair[key.size()] == '=')
      return pair.substr(key.size() + 1);
    at = end + 1;
  }
  return {};
}

// Writes the HELP and TYPE lines that precede each metric family's samples.
void Head(std::string& out, const char* name, const char* type, const char* help) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

}  // namespace

// A search's kind rests on its k decoded the same way the search reads it, so k=%70%70 counts as a
// line search, while a broken escape yields an empty k and so OtherSearch. Refused is never
// returned here. substr on a path shorter than the prefix just compares the whole path.
RequestKind KindOf(std::string_view path, std::string_view rawQuery) {
  if (path == "/search.php") {
    const std::optional<std::string> k = PercentDecode(Key(rawQuery, "k"), true);
    return SearchKind(k ? *k : std::string());
  }
  if (path == "/healthz") return RequestKind::Health;
  if (path == "/metrics") return RequestKind::Metrics;
  if (path.substr(0, 7) == "/fault/") return RequestKind::Fault;
  if (path == "/" || path.substr(0, 5) == "/ads/") return RequestKind::Page;
  return RequestKind::NotFound;
}

// Exact, case-sensitive match with no trimming, so "PP" counts as OtherSearch.
RequestKind SearchKind(std::string_view k) {
  if (k == "pp") return RequestKind::Line;
  if (k == "p") return RequestKind::Station;
  if (k == "p2p") return RequestKind::Transfer;
  return RequestKind::OtherSearch;
}

const char* KindName(RequestKind kind) { return kKindNames[static_cast<size_t>(kind)]; }

// The status class is the hundreds digit; a status outside 100..599 adds to no class but still
// counts in latency and sum. The bucket is the first whose bound is at least seconds. For example,
// 0.003 passes 0.0005, 0.001 and 0.0025 and lands in index 3 (le 0.005). Anything over 5 s lands
// in the last slot, +Inf, which is why buckets has one more entry than kLatencyBuckets.
void Metrics::Record(RequestKind kind, int status, double seconds) {
  PerKind& k = kinds_[static_cast<size_t>(kind)];
  const int cls = status / 100;
  if (cls >= 1 && cls <= 5) k.byClass[static_cast<size_t>(cls - 1)].fetch_add(1, std::memory_order_relaxed);
  size_t b = 0;
  while (b < kLatencyBuckets.size() && seconds > kLatencyBuckets[b]) ++b;
  k.buckets[b].fetch_add(1, std::memory_order_relaxed);
  // The sum is kept in whole microseconds so it can live in an atomic integer; a negative duration
  // counts as zero, and 1.5 ms adds 1500.
  k.micros.fetch_add(static_cast<uint64_t>(std::llround(std::max(0.0, seconds) * 1e6)), std::memory_order_relaxed);
}

// The counters are atomic and bumped outside the lock. lastFailure_ is only overwritten on a
// failure, so after a later successful reload Health still shows the last failure text.
void Metrics::Reloaded(bool ok, long ms, const std::string& failure) {
  (ok ? reloadsOk_ : reloadsFailed_).fetch_add(1);
  std::lock_guard<std::mutex> lock(failureMutex_);
  lastReloadMs_ = ms;
  if (!ok) lastFailure_ = failure;
}

std::string Metrics::Text(const ServerStats& server, const FeedSet& feeds) const {
  std::string out;
  Head(out, "qinghe_requests_total", "counter", "Requests answered, by kind and status class.");
  for (size_t i = 0; i < kKinds; ++i) {
    for (size_t c = 0; c < 5; ++c) {
      const uint64_t n = kinds_[i].byClass[c].load(std::memory_order_relaxed);
      if (n == 0 && c != 1) continue;  // 2xx always, the others once seen
      out += std::string("qinghe_requests_total{kind=\"") + kKindNames[i] + "\",code=\"" + std::to_string(c + 1) +
             "xx\"} " + std::to_string(n) + "\n";
    }
  }
  Head(out, "qinghe_request_duration_seconds", "histogram",
       "From a request's whole head to its answer written, by kind.");
  for (size_t i = 0; i < kKinds; ++i) {
    uint64_t sum = 0;
    const std::string kind = std::string("kind=\"") + kKindNames[i] + "\"";
    // The format wants cumulative counts, so sum runs across the slots. After the +Inf slot it
    // equals every recorded request of the kind, which is also what the _count line reports.
    for (size_t b = 0; b <= kLatencyBuckets.size(); ++b) {
      sum += kinds_[i].buckets[b].load(std::memory_order_relaxed);
      const std::string le = b < kLatencyBuckets.size() ? Number(kLatencyBuckets[b]) : "+Inf";
      out += "qinghe_request_duration_seconds_bucket{" + kind + ",le=\"" + le + "\"} " + std::to_string(sum) + "\n";
    }
    // Converts the microsecond total back to seconds.
    out += "qinghe_request_duration_seconds_sum{" + kind + "} " +
           Number(static_cast<double>(kinds_[i].micros.load(std::memory_order_relaxed)) / 1e6) + "\n";
    out += "qinghe_request_duration_seconds_count{" + kind + "} " + std::to_string(sum) + "\n";
  }
  Head(out, "qinghe_connections_open", "gauge", "Connections open, idle ones included.");
  out += "qinghe_connections_open " + std::to_string(server.open.load()) + "\n";
  Head(out, "qinghe_connections_accepted_total", "counter", "Connections accepted.");
  out += "qinghe_connections_accepted_total " + std::to_string(server.accepted.load()) + "\n";
  Head(out, "qinghe_refused_total", "counter", "Requests the server answered itself, by reason and status.");
  // Starts at 1, so index 0 of refused is left out; each later index is read as a Refusal and
  // labelled with its name and status.
  for (size_t r = 1; r < server.refused.size(); ++r) {
    const auto why = static_cast<Refusal>(r);
    out += std::string("qinghe_refused_total{reason=\"") + RefusalName(why) + "\",code=\"" +
           std::to_string(RefusalStatus(why)) + "\"} " + std::to_string(server.refused[r].load()) + "\n";
  }
  Head(out, "qinghe_idle_closed_total", "counter", "Connections closed after waiting idle for a request.");
  out += "qinghe_idle_closed_total " + std::to_string(server.idleClosed.load()) + "\n";
  Head(out, "qinghe_queue_length", "gauge", "Whole requests waiting for a worker.");
  out += "qinghe_queue_length " + std::to_string(server.queued.load()) + "\n";
  Head(out, "qinghe_workers_busy", "gauge", "Workers answering a request.");
  out += "qinghe_workers_busy " + std::to_string(server.busy.load()) + "\n";
  Head(out, "qinghe_reloads_total", "counter", "Reloads of the feeds (SIGHUP), by result.");
  out += "qinghe_reloads_total{result=\"ok\"} " + std::to_string(reloadsOk_.load()) + "\n";
  out += "qinghe_reloads_total{result=\"failed\"} " + std::to_string(reloadsFailed_.load()) + "\n";
  Head(out, "qinghe_reload_last_seconds", "gauge", "How long the last reload took, whatever its result.");
  {
    // Taken because lastReloadMs_ is a plain long that Reloaded writes under the same mutex.
    std::lock_guard<std::mutex> lock(failureMutex_);
    out += "qinghe_reload_last_seconds " + Number(static_cast<double>(lastReloadMs_) / 1000) + "\n";
  }
  Head(out, "qinghe_feeds_loaded_timestamp_seconds", "gauge", "When the cities served now were loaded.");
  out += "qinghe_feeds_loaded_timestamp_seconds " + std::to_string(feeds.loadedAt) + "\n";
  Head(out, "qinghe_feeds_load_seconds", "gauge", "How long loading the cities served now took.");
  out += "qinghe_feeds_load_seconds " + Number(static_cast<double>(feeds.loadMs) / 1000) + "\n";
  // Only the source text before its first space goes into the label, while the health page shows
  // the whole text.
  auto labels = [](const CitySource& s) {
    return "{p=\"" + s.province + "\",cid=\"" + s.cid + "\",source=\"" + s.source.substr(0, s.source.find(' ')) + "\"} ";
  };
  Head(out, "qinghe_city_lines", "gauge", "Lines of each city served, by province and city id.");
  for (const CitySource& s : feeds.sources) out += "qinghe_city_lines" + labels(s) + std::to_string(s.lines) + "\n";
  Head(out, "qinghe_city_load_seconds", "gauge", "How long each city's feed took to load (sample files: 0).");
  for (const CitySource& s : feeds.sources) {
    out += "qinghe_city_load_seconds" + labels(s) + Number(static_cast<double>(s.loadMs) / 1000) + "\n";
  }
  return out;
}

std::string Metrics::Health(const FeedSet& feeds, bool stopping) const {
  // stopping replaces ready on the first line, and each city line carries the full source text
  // along with its line and station counts.
  std::string out = stopping ? "stopping\n" : "ready\n";
  out += "loaded " + UtcText(feeds.loadedAt) + " in " + std::to_string(feeds.loadMs) + " ms; reloads " +
         std::to_string(reloadsOk_.load()) + " ok, " + std::to_string(reloadsFailed_.load()) + " failed\n";
  {
    std::lock_guard<std::mutex> lock(failureMutex_);
    if (!lastFailure_.empty()) out += "last failed reload kept the data above: " + lastFailure_ + "\n";
  }
  for (const CitySource& s : feeds.sources) {
    out += "city p=" + s.province + " cid=" + s.cid + " " + s.name + ": " + s.source + " (" +
           std::to_string(s.lines) + " lines, " + std::to_string(s.stations) + " stations)\n";
  }
  return out;
}

std::string UtcText(int64_t unixSeconds) {
  // gmtime_s and gmtime_r take their arguments in opposite order, and both fill tm as UTC. The
  // 32-byte buffer holds the 20 characters of a stamp with a four-digit year.
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace qs
