// One way to load a source: the loaders' table tells a path's kind, each file is read once for
// every city named for it, and every city is finished once with the walk distance asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "feed_fixture.h"
#include "service/http/feed_set.h"

namespace qs {
namespace {

// The kind goes by the path's ending, in any case, or by its being a folder: ".osm.pbf.zip" ends
// in .zip and so is gtfs. A path no loader takes gives "" and a reason starting with the path and
// ": ".
TEST(FeedSource, TheLoadersTellAPathsKind) {
  const std::string folder = qs_test::WriteFeedFolder("kind-folder", qs_test::SmallFeed());
  const struct {
    std::string path, kind;
  } cases[] = {
      {"/feeds/beijing.zip", "gtfs"},
      {"D:\\公交\\BEIJING.ZIP", "gtfs"},
      {folder, "gtfs"},
      {"/maps/china-latest.osm.pbf", "osm"},
      {"/maps/CHINA.OSM.PBF", "osm"},
      {"/maps/china.pbf", "osm"},
      {"/maps/osm.pbf.zip", "gtfs"},
#ifdef QR_OSM_XML
      {"/maps/x.osm", "osm"},
      {"/maps/x.Osm.Bz2", "osm"},
#endif
      {"/maps/x.osm.gz", ""},
      {"/feeds/missing-folder", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(FeedKindOf(c.path, &why), c.kind) << c.path;
    if (c.kind.empty()) {
      EXPECT_EQ(why.rfind(c.path + ": ", 0), 0u) << why;
    }
  }
  std::vector<std::string> names;
  // The loaders come in this order, gtfs before osm.
  for (const SourceLoader* l : SourceLoaders()) names.emplace_back(l->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"gtfs", "osm"}));
}

// What one LoadFeedSet call gave: the set or nothing, the log lines joined by newlines, the reason
// for a failure, and the name of each step read, in order.
struct Loaded {
  std::optional<FeedSet> set;
  std::string log, why;
  std::vector<std::string> reads;
};

// The first argument of the read callback is dropped; the step names alone are enough to count how
// often stops.txt was read.
Loaded Load(const ServiceArgs& args) {
  Loaded out;
  out.set = LoadFeedSet(args, [&](std::string line) { out.log += line + "\n"; }, &out.why,
                        [&](const std::string&, const std::string& step) { out.reads.push_back(step); });
  return out;
}

TEST(FeedSource, AFeedNamedForTwoCitiesIsReadOnceAndTheLaterFeedForACityWins) {
  const std::string feed = qs_test::WriteFeedFolder("two-cities", qs_test::SmallFeed());
  const std::string other = qs_test::WriteTempFile(
      "other.zip", qs_test::ZipBytes({{"stops.txt", "stop_id,stop_name\nX,西站\nY,东站\n"},
                                      {"routes.txt", "route_id,route_short_name\nR,9路\n"},
                                      {"trips.txt", "route_id,trip_id\nR,t\n"},
                                      {"stop_times.txt", "trip_id,stop_id,stop_sequence\nt,X,1\nt,Y,2\n"}},
                                     true));
  ServiceArgs args;
  args.data = QR_SERVICE_DATA_DIR;
  // City 6 is named twice and the folder is named for two cities: the later entry for 6 wins, and
  // the folder, read once, serves both 6 and 4.
  args.feeds = {{"6", other, "gtfs"}, {"6", feed, "gtfs"}, {"4", feed, "gtfs"}};
  Loaded two = Load(args);
  ASSERT_TRUE(two.set) << two.why;
  EXPECT_EQ(std::count(two.reads.begin(), two.reads.end(), "stops.txt"), 2);  // other.zip, then the folder once
  std::string got;
  for (size_t i = 0; i < two.set->cities.size(); ++i) {
    const City& c = two.set->cities[i];
    // Each city as "cid name lines source"; sources[i] belongs to cities[i], and the first four
    // characters of its source tell the sample cities from gtfs.
    got += c.cid + " " + c.name + " " + std::to_string(c.lines.size()) + " " + two.set->sources[i].source.substr(0, 4) + "; ";
    EXPECT_EQ(c.ridesAt.size(), c.stops.size()) << c.name;  // finished
  }
  // The sample 广州 (cid 8) stays; 北京 and 杭州 answer from the folder.
  EXPECT_EQ(got, "8 广州 17 samp; 6 北京 3 gtfs; 4 杭州 3 gtfs; ");
  EXPECT_NE(two.log.find("gtfs: 杭州 (cid 4) from " + feed + ": 3 lines, 7 stations in "), std::string::npos) << two.log;

  // A kind no loader knows, or a cid the catalogue lacks, fails the whole load instead of skipping
  // that one feed.
  args.feeds = {{"6", feed, "pdf"}};
  EXPECT_FALSE(Load(args).set);
  args.feeds = {{"99999", feed, "gtfs"}};
  Loaded unknown = Load(args);
  EXPECT_FALSE(unknown.set);
  EXPECT_EQ(unknown.why, "gtfs: no city with id 99999 in the program's catalogue");
}

TEST(FeedSource, TheWalkDistanceReachesTheFinishStep) {
  // Two lines whose stops 乙 and 丙 are about 110 m apart, and no transfers of the feed's own.
  const std::string feed = qs_test::WriteFeedFolder(
      "walks", {{"stops.txt", "stop_id,stop_name,stop_lat,stop_lon\nA,甲,30.0,120.0\nB,乙,30.01,120.0\n"
                              "C,丙,30.011,120.0\nD,丁,30.03,120.0\n"},
                {"routes.txt", "route_id,route_short_name\nR1,1路\nR2,2路\n"},
                {"trips.txt", "route_id,trip_id\nR1,t1\nR2,t2\n"},
                {"stop_times.txt", "trip_id,stop_id,stop_sequence\nt1,A,1\nt1,B,2\nt2,C,1\nt2,D,2\n"}});
  // 乙 and 丙 lie 0.001° of latitude apart, about 111 m, so a walk distance of 0 or 100 joins
  // neither to the other and 300 joins them.
  for (int metres : {0, 100, 300}) {
    ServiceArgs args;
    // With no sample cities read from this folder, the test takes the feed's city as cities.at(0).
    args.data = "/nonexistent";
    args.feeds = {{"6", feed, "gtfs"}};
    args.walkMetres = metres;
    Loaded loaded = Load(args);
    ASSERT_TRUE(loaded.set) << loaded.why;
    const City& c = loaded.set->cities.at(0);
    const int b = c.StopId("乙"), cc = c.StopId("丙");
    ASSERT_GE(b, 0);
    // walks[b] lists the stops reachable on foot from 乙; the test looks for 丙 among them.
    const bool walks = std::find(c.walks[b].begin(), c.walks[b].end(), cc) != c.walks[b].end();
    EXPECT_EQ(walks, metres == 300) << metres;
  }
}

}  // namespace
}  // namespace qs
