// The GTFS loader on small written feeds: what lines, stations and changes it makes of them, that
// folders, zips and unsorted stop times give the same city, and that broken feeds are refused
// with the file, line and reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include "feed_fixture.h"
#include "service/http/search_answer.h"
#include "service/model/route_planner.h"
#include "service/pages/result_pages.h"
#include "service/model/city_finish.h"
#include "service/sources/gtfs/gtfs_loader.h"

namespace qs {
namespace {

using qs_test::FeedTexts;
using qs_test::SmallFeed;

City Load(const std::string& path) {
  std::string error;
  auto city = LoadGtfsCity(path, "测试", "1", "6", &error);
  EXPECT_TRUE(city) << error;
  if (city) FinishCity(*city, {0});  // the feed's own walks only
  return city ? *city : City{};
}

std::string Stops(const City& c, const Direction& d) {
  std::string out;
  for (int s : d.stops) out += (out.empty() ? "" : "-") + c.stops[s];
  return out;
}

// Every line as "name: label stops (trips) [variant]; ...", for comparing whole cities.
std::string Describe(const City& c) {
  std::string out;
  for (const Line& l : c.lines) {
    out += l.name + " " + l.first + "/" + l.last + ":";
    for (const Direction& d : l.directions)
      out += " " + d.label + (d.variantOf >= 0 ? "~" : "") + " " + Stops(c, d) + " (" + std::to_string(d.trips) + ")";
    out += "\n";
  }
  return out;
}

TEST(GtfsLoader, LinesStationsAndChangesOfASmallFeed) {
  City c = Load(qs_test::WriteFeedFolder("small", SmallFeed()));
  EXPECT_EQ(Describe(c),
            "1路 5:30/24:40: 上行 甲-乙-丙-丁 (3) 下行 丁-丙-乙-甲 (1) 上行~ 甲-乙-丙 (1)\n"
            "环线 /: 上行 戊-己 (1) 下行 己-戊 (1)\n"
            "3路 /: 上行 丁-庚,\"新\"站 (1)\n");
  // Platforms under one parent and stops of one name are one station; names pass unchanged.
  EXPECT_EQ(c.stops.size(), 7u);
  EXPECT_GE(c.StopId("乙"), 0);
  EXPECT_EQ(c.StopId("乙 北侧"), -1);
  // transfers.txt joins 丁 and 戊 (both ways); type 3 joins nothing.
  EXPECT_EQ(c.walks[c.StopId("丁")], std::vector<int>{c.StopId("戊")});
  EXPECT_TRUE(c.walks[c.StopId("甲")].empty());
  std::vector<Plan> plans = PlanRoutes(c, {c.StopId("甲")}, {c.StopId("己")});
  ASSERT_EQ(plans.size(), 1u);
  ASSERT_EQ(plans[0].legs.size(), 2u);
  EXPECT_EQ(c.stops[plans[0].legs[0].alight], "丁");
  EXPECT_EQ(c.stops[plans[0].legs[1].board], "戊");
  EXPECT_EQ(plans[0].Stops(), 4);
  // A line with no short name is found by its long name.
  ASSERT_NE(FindLine(c, "环线"), nullptr);
}

TEST(GtfsLoader, PagesNameTheFeedsPublisherNotSampleData) {
  struct {
    const char* feedInfo;  // nullptr: no feed_info.txt
    const char* agency;    // nullptr: no agency.txt
    const char* credit;
  } cases[] = {
      {"feed_publisher_name,feed_lang\n 某市公交集团 ,zh\n", "agency_name\n甲公司\n", "数据来自 某市公交集团"},
      {nullptr, "agency_id,agency_name\n1,甲公司\n2,乙路公司\n3,甲公司\n", "数据来自 甲公司、乙路公司"},
      {"feed_publisher_name\n\n", nullptr, "数据来自所加载的 GTFS 数据（未注明发布者）"},
  };
  for (const auto& k : cases) {
    FeedTexts feed = SmallFeed();
    if (k.feedInfo) feed["feed_info.txt"] = k.feedInfo;
    if (k.agency) feed["agency.txt"] = k.agency;
    City c = Load(qs_test::WriteFeedFolder("publisher", feed));
    EXPECT_EQ(c.credit, k.credit);
    // Below the footer's cell: a name with 路 in it must not become a station cell.
    const std::string page = LinePage(PageCharset{true}, c, c.lines.front());
    EXPECT_NE(page.find("<div align=center><font color=\"#666666\">" + std::string(k.credit) + "</font></div>"),
              std::string::npos);
    EXPECT_EQ(page.find("示例数据"), std::string::npos);
  }
}

TEST(GtfsLoader, ZipsUnsortedRowsAndMissingDirectionsGiveTheSameCity) {
  const std::string expected = Describe(Load(qs_test::WriteFeedFolder("small", SmallFeed())));
  EXPECT_EQ(Describe(Load(qs_test::WriteTempFile("stored.zip", qs_test::ZipBytes(SmallFeed(), false)))), expected);
  EXPECT_EQ(Describe(Load(qs_test::WriteTempFile("deflated.zip", qs_test::ZipBytes(SmallFeed(), true)))), expected);

  // A trip's rows spread over the file, in any order of stop_sequence.
  FeedTexts scattered = SmallFeed();
  scattered["stop_times.txt"] =
      "stop_sequence,departure_time,stop_id,trip_id\n"
      "4,,D,t1\n1,06:05:00,A,t1\n1,07:00:00,A,t2\n2,,B1,t1\n3,,C1,t1\n2,,B1,t2\n3,,C2,t2\n4,,D,t2\n"
      "40,,D,t3\n10,24:40:00,A,t3\n20,,B2,t3\n30,,C1,t3\n1,08:00:00,D,t4\n2,,C2,t4\n3,,B2,t4\n4,,A,t4\n"
      "1,05:30:00,A,t5\n2,,B1,t5\n3,,C1,t5\n1,,E,u1\n2,,F,u1\n1,,F,u2\n2,,E,u2\n1,,D,v1\n2,,G,v1\n";
  EXPECT_EQ(Describe(Load(qs_test::WriteFeedFolder("scattered", scattered))), expected);

  // Without direction_id a pattern that starts where the main one ends runs the other way.
  FeedTexts noDirection = SmallFeed();
  noDirection["trips.txt"] = "route_id,trip_id\nR1,t1\nR1,t2\nR1,t3\nR1,t4\nR1,t5\nR2,u1\nR2,u2\nR3,v1\n";
  EXPECT_EQ(Describe(Load(qs_test::WriteFeedFolder("nodir", noDirection))), expected);
}

// One change to the small feed and the message that must name it.
struct Broken {
  const char* what;
  std::string file, content;  // content replaces the file; "" removes it
  std::string message;
};

TEST(GtfsLoader, BrokenFeedsAreRefusedWithFileLineAndReason) {
  const FeedTexts good = SmallFeed();
  const Broken cases[] = {
      {"missing required column", "stop_times.txt", "trip_id,stop_id,departure_time\nt1,A,06:00:00\n",
       "stop_times.txt: line 1: missing required column stop_sequence"},
      {"unterminated quote", "stops.txt", "stop_id,stop_name\nA,甲\nG,\"庚\nH,辛\n",
       "stops.txt: line 3: quoted field not closed before the end of the file"},
      {"stop_times naming an unknown trip", "stop_times.txt", "trip_id,stop_id,stop_sequence\nt1,A,1\nt9,A,1\n",
       "stop_times.txt: line 3: trip_id t9 is not in trips.txt"},
      {"stop_times naming an unknown stop", "stop_times.txt", "trip_id,stop_id,stop_sequence\nt1,Z,1\n",
       "stop_times.txt: line 2: stop_id Z is not in stops.txt"},
      {"trip of an unknown route", "trips.txt", "route_id,trip_id\nR1,t1\nR7,t2\n",
       "trips.txt: line 3: route_id R7 is not in routes.txt"},
      {"missing file", "routes.txt", "", "routes.txt: missing from the feed"},
      {"duplicate stop", "stops.txt", "stop_id,stop_name\nA,甲\nA,乙\n", "stops.txt: line 3: stop_id A appears twice"},
      {"unknown parent", "stops.txt", "stop_id,stop_name,parent_station\nA,甲,\nB,乙,Q\n",
       "stops.txt: line 3: parent_station Q is not a stop"},
      {"short record", "trips.txt", "route_id,trip_id,direction_id\nR1,t1\n",
       "trips.txt: line 2: 2 fields where the header has 3"},
      {"bad direction", "trips.txt", "route_id,trip_id,direction_id\nR1,t1,2\n", "trips.txt: line 2: direction_id must be 0 or 1"},
      {"bad stop_sequence", "stop_times.txt", "trip_id,stop_id,stop_sequence\nt1,A,1.5\n",
       "stop_times.txt: line 2: stop_sequence must be a whole number"},
      {"nameless route", "routes.txt", "route_id,route_short_name,route_long_name\nR1,,\n",
       "routes.txt: line 2: route R1 has neither a short nor a long name"},
      {"transfer to an unknown stop", "transfers.txt", "from_stop_id,to_stop_id\nD,Q\n",
       "transfers.txt: line 2: to_stop_id Q is not in stops.txt"},
      {"empty stops file", "stops.txt", "\xEF\xBB\xBF", "stops.txt: line 1: empty file, no header"},
  };
  for (const Broken& b : cases) {
    FeedTexts feed = good;
    if (b.content.empty()) {
      feed.erase(b.file);
    } else {
      feed[b.file] = b.content;
    }
    std::string error;
    const std::string path = qs_test::WriteFeedFolder("broken", feed);
    EXPECT_FALSE(LoadGtfsCity(path, "测试", "1", "6", &error)) << b.what;
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_EQ(error.find(path, 1), std::string::npos) << "the path once: " << error;
    EXPECT_NE(error.find(b.message), std::string::npos) << b.what << ": " << error;
  }
}

TEST(GtfsLoader, DamagedZipsAreRefused) {
  const std::string zip = qs_test::ZipBytes(SmallFeed(), true);
  std::string flipped = zip;
  flipped[zip.find("stop_times.txt") + 40] ^= 0x55;  // inside stop_times' compressed bytes
  const std::pair<std::string, std::string> cases[] = {
      {zip.substr(0, zip.size() / 2), "truncated (no end-of-directory record)"},
      {zip.substr(0, zip.size() - 30), "truncated"},
      {flipped, "stop_times.txt: "},
      {"PK\x03\x04 not really a zip", "not a zip archive"},
  };
  for (const auto& [bytes, message] : cases) {
    std::string error;
    const std::string path = qs_test::WriteTempFile("damaged.zip", bytes);
    EXPECT_FALSE(LoadGtfsCity(path, "测试", "1", "6", &error)) << message;
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_EQ(error.find(path, 1), std::string::npos) << "the path once: " << error;
    EXPECT_NE(error.find(message), std::string::npos) << error;
    // Damage inside a member is named as such, whatever nonsense text it made first.
    if (bytes == flipped) {
      EXPECT_TRUE(error.find("damaged zip") != std::string::npos || error.find("broken compressed data") != std::string::npos)
          << error;
    }
  }
  std::string error;
  EXPECT_FALSE(LoadGtfsCity("/nonexistent/feed.zip", "测试", "1", "6", &error));
  EXPECT_NE(error.find("no such folder or zip file"), std::string::npos) << error;
}

TEST(GtfsLoader, TheServiceRefusesABrokenFeedAtStart) {
  FeedTexts feed = SmallFeed();
  feed["stop_times.txt"] = "trip_id,stop_id,stop_sequence\nt1,A,1\nt9,A,1\n";
  const std::string path = qs_test::WriteFeedFolder("refused", feed);
  const std::string cmd = std::string(QR_SERVICE_EXE) + " --port 0 --gtfs 6=" + path + " 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
  EXPECT_NE(out.find("stop_times.txt: line 3: trip_id t9 is not in trips.txt"), std::string::npos) << out;
  EXPECT_EQ(out.find("listening"), std::string::npos) << out;
}

}  // namespace
}  // namespace qs
