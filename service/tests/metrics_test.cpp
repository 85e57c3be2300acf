/*
 * Checks that KindOf sorts a request into a RequestKind by its path and query, and that Metrics
 * turns recorded latencies and statuses into Prometheus-style histogram buckets and status-class
 * counters per kind.
 */
#include "service/http/metrics.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(Metrics, RequestsAreSortedByWhatTheyAsk) {
  struct Case {
    const char* path;
    const char* query;
    RequestKind kind;
  };
  // Only /search.php is split by its k parameter; an empty query there is OtherSearch, and a
  // longer path or an unknown one is NotFound.
  const Case cases[] = {
      {"/search.php", "p=1&cid=6&k=pp&q=1", RequestKind::Line},
      {"/search.php", "k=p&p=1&cid=6&q=x", RequestKind::Station},
      {"/search.php", "p=1&cid=6&q=a+b&k=p2p", RequestKind::Transfer},
      {"/search.php", "p=1&kk=pp&q=1", RequestKind::OtherSearch},  // a key that merely ends in k
      {"/search.php", "p=1&cid=6&q=x&k=p%70", RequestKind::Line},  // k read as the search reads it
      {"/search.php", "", RequestKind::OtherSearch},
      {"/", "432", RequestKind::Page},
      {"/ads/qinghefiles.asp", "q=x", RequestKind::Page},
      {"/healthz", "", RequestKind::Health},
      {"/metrics", "", RequestKind::Metrics},
      {"/fault/stall", "s=1", RequestKind::Fault},
      {"/faults", "", RequestKind::NotFound},
      {"/search.php/x", "k=pp", RequestKind::NotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(KindOf(c.path, c.query), c.kind) << c.path << "?" << c.query;
}

TEST(Metrics, ALatencyOnABucketsBoundCountsInThatBucket) {
  Metrics m;
  // 0.001 sits exactly on a bound and counts there; 0.0011 first fits the 0.0025 bucket; 60 is
  // above the 5 bound, so only +Inf holds it.
  m.Record(RequestKind::Line, 200, 0.001);
  m.Record(RequestKind::Line, 200, 0.0011);
  m.Record(RequestKind::Line, 503, 60);
  // Buckets are cumulative, so le=0.0025 counts both fast requests; the 503 shows as one 5xx.
  const std::string text = m.Text(ServerStats{}, FeedSet{});
  for (const char* line : {"qinghe_request_duration_seconds_bucket{kind=\"line\",le=\"0.0005\"} 0\n",
                           "qinghe_request_duration_seconds_bucket{kind=\"line\",le=\"0.001\"} 1\n",
                           "qinghe_request_duration_seconds_bucket{kind=\"line\",le=\"0.0025\"} 2\n",
                           "qinghe_request_duration_seconds_bucket{kind=\"line\",le=\"5\"} 2\n",
                           "qinghe_request_duration_seconds_bucket{kind=\"line\",le=\"+Inf\"} 3\n",
                           "qinghe_request_duration_seconds_count{kind=\"line\"} 3\n",
                           "qinghe_requests_total{kind=\"line\",code=\"5xx\"} 1\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace qs
