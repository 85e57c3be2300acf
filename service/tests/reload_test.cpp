// SIGHUP reloads the feeds beside the ones served and swaps when the new set is whole; a feed that
// fails to load leaves the old data answering, and the log, /healthz and /metrics say why.
// Feeds changed under a load go through LoadFeedSet (the start's and every reload's one function)
// with its seam between two reads of a feed standing in for an operator's copy or rename at the
// worst moment: a feed renamed into place is not read until the next load, which reads it whole;
// a feed written to while it is read is read once more, and refused when it changed again.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <osmium/io/pbf_output.hpp>
#include <osmium/io/reader.hpp>
#include <osmium/io/writer.hpp>
#include <osmium/io/xml_input.hpp>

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

namespace fs = std::filesystem;

const std::string kOsm = QR_OSM_FIXTURES;

// The names of the lines served for 北京 (cid 6), in order, and where they came from.
std::string LinesOf(const qs::FeedSet& set) {
  std::string out;
  for (size_t i = 0; i < set.cities.size(); ++i) {
    if (set.cities[i].cid != "6") continue;
    out += set.sources[i].source.substr(0, set.sources[i].source.find(' ')) + ":";
    for (const qs::Line& l : set.cities[i].lines) out += " " + l.name;
  }
  return out;
}

FeedTexts WithRoutes(const std::string& r3) {
  FeedTexts feed = SmallFeed();
  feed["routes.txt"] = "route_long_name,route_id,route_short_name\r\n一号线,R1,1路\r\n环线,R2,\r\n三号线,R3," + r3 + "\r\n";
  return feed;
}

// Another feed altogether: other trip ids, so a load that mixes it with SmallFeed's fails or differs.
FeedTexts OtherFeed() {
  FeedTexts feed = WithRoutes("9路");
  for (const char* file : {"trips.txt", "stop_times.txt"}) {
    std::string& text = feed[file];
    for (char n = '1'; n <= '5'; ++n) {
      const std::string from = std::string("t") + n + ",", to = std::string("x") + n + ",";
      for (size_t at = 0; (at = text.find(from, at)) != std::string::npos;) text.replace(at, from.size(), to);
    }
  }
  return feed;
}

// One of the hand-written extracts as .osm.pbf, written with libosmium.
std::string PbfOf(const std::string& osm, const std::string& name) {
  const std::string path = WriteTempFile(name, "");
  osmium::io::Reader in(kOsm + "/" + osm);
  osmium::io::Writer out(osmium::io::File(path, "pbf"), osmium::io::overwrite::allow);
  while (osmium::memory::Buffer buffer = in.read()) out(std::move(buffer));
  out.close();
  in.close();
  return path;
}

struct Loaded {
  std::optional<qs::FeedSet> set;
  std::string why, log;
};

Loaded Load(const qs::ServiceArgs& args, const qs::BetweenFeedReads& between = {}) {
  Loaded out;
  out.set = qs::LoadFeedSet(args, [&](std::string line) { out.log += line + "\n"; }, &out.why, between);
  return out;
}

qs::ServiceArgs ArgsFor(const std::string& kind, const std::string& path) {
  qs::ServiceArgs args;
  args.data = QR_SERVICE_DATA_DIR;
  args.feeds.push_back({"6", path, kind});
  return args;
}

TEST(FeedReread, AFeedRenamedIntoPlaceMidLoadIsReadWholeAsFirstOpenedAndTheNextLoadReadsTheNewOne) {
  const std::string oldZip = ZipBytes(WithRoutes("3路"), true), newZip = ZipBytes(OtherFeed(), true);
  const std::string ptv2 = PbfOf("ptv2.osm", "ptv2.osm.pbf"), legacy = PbfOf("legacy.osm", "legacy.osm.pbf");
  struct Case {
    const char* kind;
    std::string name, before, after;
    const char* step;  // the read after which the new file is renamed over the old
    const char *oldLines, *newLines;
  } cases[] = {
      // A zip is read member by member: its directory, then each file of the feed.
      {"gtfs", "feed.zip", oldZip, newZip, "stops.txt", "gtfs: 1路 环线 3路", "gtfs: 1路 环线 9路"},
      {"gtfs", "feed.zip", oldZip, newZip, "trips.txt", "gtfs: 1路 环线 3路", "gtfs: 1路 环线 9路"},
      // An extract in up to three passes: relations, the platform ways, the nodes.
      {"osm", "city.osm.pbf", ReadFile(ptv2), ReadFile(legacy), "relations", "osm: 1路 K2路 7路", "osm: 5路 机场小巴"},
      {"osm", "city.osm.pbf", ReadFile(ptv2), ReadFile(legacy), "ways", "osm: 1路 K2路 7路", "osm: 5路 机场小巴"},
      {"osm", "city.osm", ReadFile(kOsm + "/ptv2.osm"), ReadFile(kOsm + "/legacy.osm"), "relations", "osm: 1路 K2路 7路",
       "osm: 5路 机场小巴"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " after " + c.step);
    const std::string path = WriteTempFile(c.name, c.before);
    const std::string next = WriteTempFile(std::string("next-") + c.name, c.after);
    int renames = 0;
    Loaded during = Load(ArgsFor(c.kind, path), [&](const std::string& feed, const std::string& step) {
      EXPECT_EQ(feed, path);
      if (step == c.step && renames++ == 0) fs::rename(next, path);
    });
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(during.set ? LinesOf(*during.set) : during.why, c.oldLines);
    EXPECT_EQ(during.log.find("changed while it was read"), std::string::npos) << during.log;
    Loaded afterwards = Load(ArgsFor(c.kind, path));
    EXPECT_EQ(afterwards.set ? LinesOf(*afterwards.set) : afterwards.why, c.newLines);
  }
}

// Writes `text` into the file itself, as a copy over it does (same file, new bytes).
void WriteInPlace(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(FeedReread, AFeedWrittenToWhileReadIsReadOnceMoreAndRefusedWhenItChangesAgain) {
  const std::string ptv2 = PbfOf("ptv2.osm", "ptv2-w.osm.pbf"), legacy = PbfOf("legacy.osm", "legacy-w.osm.pbf");
  struct Case {
    const char* kind;
    std::string path;  // the feed as it was, then `file` in it written with `written`
    std::string file, step;
    std::string written, rewritten;  // what the writes put there, first and then on each reading
    const char* lines;               // served once the write stopped
  } cases[] = {
      // A folder being copied: a file read already, written again before the read ends.
      {"gtfs", WriteFeedFolder("written", WithRoutes("3路")), "routes.txt", "trips.txt",
       WithRoutes("19路")["routes.txt"], WithRoutes("119路")["routes.txt"], "gtfs: 1路 环线 19路"},
      // A file of the folder that was missing appears.
      {"gtfs", WriteFeedFolder("appears", WithRoutes("3路")), "feed_info.txt", "stops.txt",
       "feed_publisher_name\n甲\n", "feed_publisher_name\n乙乙\n", "gtfs: 1路 环线 3路"},
      {"gtfs", WriteTempFile("written.zip", ZipBytes(WithRoutes("3路"), false)), "", "routes.txt",
       ZipBytes(WithRoutes("19路"), false), ZipBytes(WithRoutes("119路"), true), "gtfs: 1路 环线 19路"},
      {"osm", WriteTempFile("written.osm.pbf", ReadFile(ptv2)), "", "relations", ReadFile(legacy), ReadFile(ptv2),
       "osm: 5路 机场小巴"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.file);
    const std::string target = c.file.empty() ? c.path : (fs::path(c.path) / c.file).string();
    // Written during the first reading only: the second reads it whole.
    int readings = 0;
    Loaded once = Load(ArgsFor(c.kind, c.path), [&](const std::string&, const std::string& step) {
      if (step == c.step && readings++ == 0) WriteInPlace(target, c.written);
    });
    EXPECT_EQ(readings, 2);
    EXPECT_EQ(once.set ? LinesOf(*once.set) : once.why, c.lines);
    EXPECT_NE(once.log.find(std::string(c.kind) + ": " + c.path + ": changed while it was read ("), std::string::npos)
        << once.log;
    EXPECT_NE(once.log.find("; reading it once more\n"), std::string::npos) << once.log;

    // Written during every reading: refused with the reason, after the one more reading.
    readings = 0;
    Loaded twice = Load(ArgsFor(c.kind, c.path), [&](const std::string&, const std::string& step) {
      if (step == c.step) WriteInPlace(target, readings++ % 2 ? c.written : c.rewritten);
    });
    EXPECT_EQ(readings, 2);
    EXPECT_FALSE(twice.set);
    EXPECT_EQ(twice.why.rfind(std::string(c.kind) + ": refused " + c.path +
                                  ": changed while it was read, and again when read once more (",
                              0),
              0u)
        << twice.why;
  }
}

TEST(FeedReread, AFolderFileRenamedIntoPlaceBetweenTwoReadingsOfItIsNoticed) {
  // stop_times.txt with a trip's rows apart is read twice, both times through the handle opened
  // first; the folder then no longer matches what was read, and the next reading takes the new file.
  FeedTexts feed = WithRoutes("3路");
  feed["stop_times.txt"] = "trip_id,stop_id,stop_sequence\nv1,D,1\nt1,A,1\nv1,G,2\nt1,B1,2\n";
  const std::string dir = WriteFeedFolder("scattered", feed);
  const std::string next = WriteTempFile("next-stop_times.txt", "trip_id,stop_id,stop_sequence\nt1,A,1\nt1,B1,2\nv1,D,1\nv1,G,2\nu1,E,1\nu1,F,2\n");
  std::vector<std::string> steps;
  Loaded loaded = Load(ArgsFor("gtfs", dir), [&](const std::string&, const std::string& step) {
    steps.push_back(step);
    if (steps.size() == 4) fs::rename(next, fs::path(dir) / "stop_times.txt");  // between the two passes
  });
  EXPECT_EQ(loaded.set ? LinesOf(*loaded.set) : loaded.why, "gtfs: 1路 环线 3路");
  EXPECT_NE(loaded.log.find("stop_times.txt was written, replaced or removed"), std::string::npos) << loaded.log;
  // The first reading: stop_times.txt twice (its rows scattered); the second: once, the new file's rows grouped.
  const std::vector<std::string> expected = {"stops.txt", "routes.txt", "trips.txt", "stop_times.txt", "stop_times.txt",
                                             "transfers.txt", "stops.txt", "routes.txt", "trips.txt", "stop_times.txt",
                                             "transfers.txt"};
  EXPECT_EQ(steps, expected);
}

}  // namespace
}  // namespace qs_test
