// SIGHUP reloads the feeds beside the ones served and swaps when the new set is whole; a feed that
// fails to load leaves the old data answering, and the log, /healthz and /metrics say why.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "feed_fixture.h"
#include "service/http/feed_set.h"
#include "service_process.h"

namespace qs_test {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits until the log holds `text` after `from` bytes; the log from there on.
std::string WaitForLog(const std::string& path, size_t from, const std::string& text) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string log;
  while (std::chrono::steady_clock::now() < end) {
    log = ReadFile(path);
    log = log.size() > from ? log.substr(from) : std::string();
    if (log.find(text) != std::string::npos) return log;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return log;
}

void Put(const std::string& dir, const std::string& name, const std::string& text) {
  std::ofstream(std::filesystem::path(dir) / name, std::ios::binary | std::ios::trunc) << text;
}

std::string LineAnswer(const ServiceProcess& s, const std::string& name) {
  return s.Get("/search.php?p=1&cid=6&k=pp&q=" + name).body;
}

TEST(ServiceReload, SighupSwapsInTheNewFeedAndABrokenOneLeavesTheOldAnswering) {
  FeedTexts feed = SmallFeed();
  const std::string dir = WriteFeedFolder("reload", feed);
  const std::string log = (std::filesystem::temp_directory_path() / ("qs-reload-" + std::to_string(getpid()) + ".log")).string();
  ServiceProcess service(std::vector<std::string>{"--utf8", "--gtfs", "6=" + dir, "--log", log});
  ASSERT_GT(service.port(), 0);
  ASSERT_NE(LineAnswer(service, "3").find("3路</b>（丁-"), std::string::npos);

  // Queries keep coming while the feed is changed and reloaded: none may fail.
  std::atomic<bool> querying{true};
  std::atomic<int> answered{0}, failed{0};
  std::thread asker([&] {
    while (querying) {
      (service.Get("/search.php?p=1&cid=6&k=p&q=%E4%B8%81").status == 200 ? answered : failed)++;
    }
  });
  size_t seen = ReadFile(log).size();
  feed["routes.txt"] = "route_long_name,route_id,route_short_name\r\n一号线,R1,1路\r\n环线,R2,\r\n三号线,R3,9路\r\n";
  Put(dir, "routes.txt", feed["routes.txt"]);
  ASSERT_EQ(kill(service.pid(), SIGHUP), 0);
  std::string said = WaitForLog(log, seen, "reloaded: ");
  EXPECT_NE(said.find("reloading the feeds (SIGHUP)"), std::string::npos) << said;
  EXPECT_NE(said.find("reloaded: 3 cities"), std::string::npos) << said;
  EXPECT_NE(LineAnswer(service, "9").find("9路</b>（丁-"), std::string::npos);
  EXPECT_EQ(LineAnswer(service, "3").find("3路</b>（丁-"), std::string::npos);

  seen = ReadFile(log).size();
  Put(dir, "stop_times.txt", "trip_id,stop_id,stop_sequence\nt1,A,1\nt9,A,1\n");
  ASSERT_EQ(kill(service.pid(), SIGHUP), 0);
  said = WaitForLog(log, seen, "reload failed");
  EXPECT_NE(said.find("still serving the feeds loaded at "), std::string::npos) << said;
  EXPECT_NE(said.find("stop_times.txt: line 3: trip_id t9 is not in trips.txt"), std::string::npos) << said;
  EXPECT_NE(LineAnswer(service, "9").find("9路</b>（丁-"), std::string::npos);
  querying = false;
  asker.join();
  EXPECT_GT(answered.load(), 0);
  EXPECT_EQ(failed.load(), 0);

  const RawReply health = service.Get("/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body.rfind("ready\n", 0), 0u) << health.body;
  EXPECT_NE(health.body.find("reloads 1 ok, 1 failed"), std::string::npos) << health.body;
  EXPECT_NE(health.body.find("last failed reload kept the data above: gtfs: refused"), std::string::npos) << health.body;
  EXPECT_NE(health.body.find("city p=1 cid=6 北京: gtfs " + dir + " (3 lines"), std::string::npos) << health.body;
  EXPECT_NE(health.body.find("city p=2 cid=4 杭州: sample "), std::string::npos) << health.body;

  const RawReply metrics = service.Get("/metrics");
  EXPECT_EQ(metrics.status, 200);
  EXPECT_NE(HeaderValue(metrics, "Content-Type").find("text/plain; version=0.0.4"), std::string::npos);
  for (const char* line : {"qinghe_reloads_total{result=\"ok\"} 1\n", "qinghe_reloads_total{result=\"failed\"} 1\n",
                           "qinghe_city_lines{p=\"1\",cid=\"6\",source=\"gtfs\"} 3\n",
                           "qinghe_city_load_seconds{p=\"1\",cid=\"6\",source=\"gtfs\"} ",
                           "qinghe_reload_last_seconds ",
                           "# TYPE qinghe_request_duration_seconds histogram\n"}) {
    EXPECT_NE(metrics.body.find(line), std::string::npos) << line;
  }
  std::filesystem::remove(log);
}

TEST(FeedStore, TheOldSetLivesWhileARequestHoldsItAndIsFreedAfter) {
  qs::FeedStore store(qs::FeedSet{});
  std::shared_ptr<const qs::FeedSet> inFlight = store.Current();
  const std::weak_ptr<const qs::FeedSet> old = inFlight;
  qs::FeedSet next;
  next.loadedAt = 2;
  store.Replace(std::move(next));
  EXPECT_EQ(store.Current()->loadedAt, 2);
  EXPECT_FALSE(old.expired());  // the request under way still answers from it
  inFlight.reset();
  EXPECT_TRUE(old.expired());
}

TEST(ServiceReload, MetricsCountRequestsByKindStatusAndLatency) {
  ServiceProcess service;
  ASSERT_GT(service.port(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(service.Get("/search.php?p=1&cid=6&k=pp&q=1").status, 200);
  EXPECT_EQ(service.Get("/search.php?p=1&cid=6&k=p2p&q=%zz").status, 400);
  EXPECT_EQ(service.Get("/nope").status, 404);
  // A request is counted once its answer is written, so the last ones may come in a moment later.
  const char* const expected[] = {"qinghe_requests_total{kind=\"line\",code=\"2xx\"} 3\n",
                                  "qinghe_requests_total{kind=\"transfer\",code=\"4xx\"} 1\n",
                                  "qinghe_requests_total{kind=\"not_found\",code=\"4xx\"} 1\n",
                                  "qinghe_request_duration_seconds_bucket{kind=\"line\",le=\"+Inf\"} 3\n",
                                  "qinghe_request_duration_seconds_count{kind=\"line\"} 3\n",
                                  "# TYPE qinghe_connections_open gauge\n"};
  auto missing = [&](const std::string& text) {
    for (const char* line : expected) {
      if (text.find(line) == std::string::npos) return line;
    }
    return static_cast<const char*>(nullptr);
  };
  std::string text;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    text = service.Get("/metrics").body;
  } while (missing(text) && std::chrono::steady_clock::now() < end);
  EXPECT_EQ(missing(text), nullptr) << text.substr(0, 2000);
  // Every sample line is NAME{labels} VALUE, and each name has its TYPE before it.
  std::istringstream lines(text);
  std::string l, typed;
  while (std::getline(lines, l)) {
    if (l.rfind("# TYPE ", 0) == 0) typed = l.substr(7, l.find(' ', 7) - 7);
    if (l.empty() || l[0] == '#') continue;
    EXPECT_EQ(l.rfind(typed, 0), 0u) << l;
    EXPECT_NE(l.find(' '), std::string::npos) << l;
  }
}

}  // namespace
}  // namespace qs_test
