// Regions in OpenStreetMap: official names against the catalogue's, the boundaries a reading keeps,
// and one extract named for several cities, read once, each city keeping the lines inside it.
#include <gtest/gtest.h>

#include <algorithm>

#include "service/http/feed_set.h"
#include "service/sources/osm/osm_loader.h"
#include "service/sources/osm/osm_region.h"

namespace qs {
namespace {

const std::string kFixtures = QR_OSM_FIXTURES;

TEST(OsmRegion, OfficialNamesMeetTheCataloguesNames) {
  const struct {
    const char *official, *key;
  } cases[] = {
      {"杭州市", "杭州"},
      {" 杭州市 ", "杭州"},
      {"阿克苏地区", "阿克苏"},
      {"锡林郭勒盟", "锡林郭勒"},
      {"大理白族自治州", "大理"},
      {"西双版纳傣族自治州", "西双版纳"},
      {"延边朝鲜族自治州", "延边"},
      {"恩施土家族苗族自治州", "恩施"},          // two nationalities
      {"海西蒙古族藏族自治州", "海西"},
      {"伊犁哈萨克自治州", "伊犁"},              // a nationality without 族
      {"克孜勒苏柯尔克孜自治州", "克孜勒苏"},
      {"长阳土家族自治县", "长阳"},
      {"城固县", "城固"},
      {"宝安区", "宝安"},
      {"香港特别行政区", "香港"},
      // One character left would be no name: these stay whole, as the catalogue writes 勉县.
      {"勉县", "勉县"},
      {"沙县", "沙县"},
      // Renamed since the catalogue was made: the catalogue's name.
      {"襄阳市", "襄樊"},
      {"普洱市", "思茅"},
      {"芒市", "潞西"},
      {"米东区", "米泉"},
      {"旅顺口区", "旅顺"},
      // Only one suffix comes off, and a province's 省 is none of them.
      {"吉林省", "吉林省"},
      {"浙江", "浙江"},
  };
  for (const auto& c : cases) EXPECT_EQ(CityNameKey(c.official), c.key) << c.official;
  // The catalogue's own names are their own keys (no catalogue name ends in a suffix that comes off).
  for (const char* name : {"襄樊", "思茅", "潞西", "大理", "延边", "兴安", "勉县", "成县", "北京"})
    EXPECT_EQ(CityNameKey(name), name);
}

TEST(OsmRegion, ABoundaryHoldsWhatItsWaysEncloseInFixedPoint) {
  OsmBoundary b;
  b.name = "杭州市";
  // An outer ring in two ways, and a hole.
  const int32_t outer1[][2] = {{300000000, 1200000000}, {300000000, 1205000000}, {305000000, 1205000000}};
  const int32_t outer2[][2] = {{305000000, 1205000000}, {305000000, 1200000000}, {300000000, 1200000000}};
  const int32_t hole[][2] = {{302000000, 1202000000}, {302000000, 1203000000}, {303000000, 1203000000},
                             {303000000, 1202000000}, {302000000, 1202000000}};
  for (const auto* way : {&outer1, &outer2}) {
    b.BeginWay();
    for (const auto& p : *way) b.AddPoint(p[0], p[1]);
    b.EndWay();
  }
  b.BeginWay();
  b.AddPoint(301000000, 1201000000);  // a way the extract cut to one point: dropped
  b.EndWay();
  b.BeginWay();
  for (const auto& p : hole) b.AddPoint(p[0], p[1]);
  b.EndWay();
  EXPECT_EQ(b.Ways(), 3u);
  EXPECT_EQ(b.points.size(), 2u * 11);
  EXPECT_TRUE(b.Holds(30.1, 120.1));
  EXPECT_FALSE(b.Holds(30.25, 120.25));  // in the hole
  EXPECT_FALSE(b.Holds(29.9, 120.1));
  EXPECT_FALSE(b.Holds(30.1, 120.6));
  EXPECT_FALSE(b.IsDistrict());
  for (const char* name : {"朝阳区", "滨海新区"}) {
    b.name = name;
    EXPECT_TRUE(b.IsDistrict()) << name;
  }
  for (const char* name : {"阿里地区", "广西壮族自治区", "香港特别行政区"}) {
    b.name = name;
    EXPECT_FALSE(b.IsDistrict()) << name;
  }
}

std::string LineNames(const City& c) {
  std::vector<std::string> names;
  for (const Line& l : c.lines) names.push_back(l.name);
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

// A region's file against the catalogue: 北京's district 朝阳区 stays 北京's, 辽宁's 朝阳市 is
// 朝阳; 襄阳 answers for the catalogue's 襄樊, the autonomous prefecture for 大理.
TEST(OsmRegion, DistrictsRenamedCitiesAndAutonomousPrefecturesFindTheirCatalogueCity) {
  const std::vector<SourceCity> catalogue = {
      {"6", "1", "北京"}, {"93", "13", "朝阳"}, {"118", "18", "襄樊"}, {"214", "3", "大理"}};
  std::string error;
  OsmRegionReport report;
  const auto cities = LoadOsmRegion(kFixtures + "/region-names.osm", catalogue, &report, &error);
  ASSERT_TRUE(cities) << error;
  std::string got;
  for (const City& c : *cities) got += c.cid + ": " + LineNames(c) + "; ";
  EXPECT_EQ(got, "6: 3路; 93: 5路; 118: 7路; 214: 8路; ");
  EXPECT_TRUE(report.unplaced.empty());

  // Named alone, 朝阳 keeps to its own boundary: 北京's district of that name is not it. Where a
  // district is all the file holds of a city (江苏's 通州, now a district of 南通), it is the city.
  const std::string path = kFixtures + "/region-names.osm";
  auto chaoyang = LoadOsmCities(path, {{"93", "13", "朝阳"}}, &error);
  ASSERT_TRUE(chaoyang) << error;
  EXPECT_EQ(LineNames(chaoyang->cities[0].city), "5路");
  EXPECT_TRUE(chaoyang->warnings.empty());
  OsmData data;
  std::vector<OsmBoundary> districts(1);
  districts[0].name = "通州区";
  districts[0].BeginWay();
  for (const auto& [lat, lon] : {std::pair{320000000, 1210000000}, {320000000, 1212000000}, {322000000, 1210000000}})
    districts[0].AddPoint(lat, lon);
  districts[0].EndWay();
  std::vector<char> has;
  PlaceRoutes(data, districts, {{"301", "15", "通州"}, {"23", "15", "南通"}}, &has, nullptr);
  EXPECT_EQ(has, (std::vector<char>{1, 0}));
}

struct Loaded {
  std::optional<FeedSet> set;
  std::string log, why;
  std::vector<std::string> reads;  // "path: pass" in order
};

Loaded Load(const std::vector<FeedArg>& feeds) {
  ServiceArgs args;
  args.data = "/nonexistent";  // no sample city: only what the feeds give
  args.feeds = feeds;
  Loaded out;
  out.set = LoadFeedSet(args, [&](std::string line) { out.log += line + "\n"; }, &out.why,
                        [&](const std::string& path, const std::string& step) {
                          out.reads.push_back(path.substr(path.rfind('/') + 1) + ": " + step);
                        });
  return out;
}

std::string CitiesOf(const FeedSet& set) {
  std::string out;
  for (const City& c : set.cities) out += c.cid + ": " + LineNames(c) + "; ";
  return out;
}

// region.osm holds the boundaries of 杭州 (cid 4) and 宁波 (cid 30), not 北京's (cid 6).
TEST(OsmRegion, OneFileNamedForSeveralCitiesIsReadOnceAndEachKeepsItsLines) {
  const std::string region = kFixtures + "/region.osm";
  Loaded both = Load({{"4", region, "osm"}, {"30", region, "osm"}});
  ASSERT_TRUE(both.set) << both.why;
  EXPECT_EQ(CitiesOf(*both.set), "4: 1路 2路; 30: 1路; ");
  EXPECT_EQ(both.reads, (std::vector<std::string>{"region.osm: relations", "region.osm: ways", "region.osm: nodes"}));
  EXPECT_EQ(both.log.find("holds no boundary"), std::string::npos) << both.log;
  // Every city finished: its indexes are built.
  for (const City& c : both.set->cities) EXPECT_EQ(c.ridesAt.size(), c.stops.size()) << c.name;

  // Named alone with its boundary in the file: its own lines, not 宁波's or 9路.
  Loaded hangzhou = Load({{"4", region, "osm"}});
  ASSERT_TRUE(hangzhou.set) << hangzhou.why;
  EXPECT_EQ(CitiesOf(*hangzhou.set), "4: 1路 2路; ");

  // Without its boundary in the file: every line, and the log says why.
  Loaded beijing = Load({{"6", region, "osm"}});
  ASSERT_TRUE(beijing.set) << beijing.why;
  EXPECT_EQ(CitiesOf(*beijing.set), "6: 1路 2路 9路; ");
  EXPECT_NE(beijing.log.find("osm: 北京 (cid 6): " + region + " holds no boundary named 北京, so it answers every line in the file"),
            std::string::npos)
      << beijing.log;

  // Beside a city whose boundary it holds: what that city's boundary does not.
  Loaded mixed = Load({{"4", region, "osm"}, {"6", region, "osm"}});
  ASSERT_TRUE(mixed.set) << mixed.why;
  EXPECT_EQ(CitiesOf(*mixed.set), "4: 1路 2路; 6: 1路 9路; ");
  EXPECT_EQ(mixed.reads.size(), 3u);
  EXPECT_NE(mixed.log.find("so it answers every line no other city named for the file holds"), std::string::npos) << mixed.log;
}

TEST(OsmRegion, ACityLeftWithoutLinesIsRefusedNamingTheFile) {
  // Every line of the file lies inside the boundary of one of the other cities named: 上海 (cid 2),
  // whose boundary the file lacks, is left with none.
  const std::string names = kFixtures + "/region-names.osm";
  Loaded refused = Load({{"6", names, "osm"}, {"93", names, "osm"}, {"118", names, "osm"}, {"214", names, "osm"},
                         {"2", names, "osm"}});
  EXPECT_FALSE(refused.set);
  EXPECT_NE(refused.why.find("osm: refused " + names + ": no bus route with two or more named stops"), std::string::npos)
      << refused.why;
}

}  // namespace
}  // namespace qs
