// How the OpenStreetMap source reads lines as Chinese mappers tag them: one relation for both
// ways in riding order or to be run back, loops, relations cut by the extract's edge, networks
// sharing a ref, names from name:zh-Hans/zh-CN, names not in UTF-8, and stations of one name by
// the ten thousand.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "osm_synthetic.h"
#include "osm_test_support.h"
#include "service/model/city_finish.h"
#include "service/model/names.h"
#include "service/sources/osm/osm_loader.h"

namespace qs {
namespace {

const std::string kFixtures = QR_OSM_FIXTURES;

using qs_test::Describe;

TEST(OsmLines, EachTaggingFormGivesTheRidesItsBusesMake) {
  struct Case {
    const char* file;
    const char* lines;
    const char* report;
  } cases[] = {
      // 8路 is split where it turns, though it ends where it began (人民广场北 across the road
      // from 人民广场 tells the way back);
      // 9路 is run back; the loops run one way; 12路's block is the way back as listed, 13路's
      // block lies the way out and is run back.
      {"riding-order.osm",
       "8路: 上行 东门-中山路-人民广场-西站 下行 西站-人民广场北-中山路-东门\n"
       "9路: 上行 北站-花园-南站 下行 南站-花园-北站\n"
       "10路: 上行 甲-乙-丙-丁\n"
       "11路: 上行 甲-乙-丙-甲\n"
       "12路: 上行 东站-北街-学府路-终点站 下行 终点站-学府路-南街-东站\n"
       "13路: 上行 南门-一中-二中-北门 下行 北门-公园-医院-南门\n",
       "6 lines, 10 directions, 23 stations"},
      // Every line runs past the edge: each direction keeps the stops inside, the file loads.
      {"cut.osm",
       "20路: 上行 乙-丙-丁 下行 丁-丙-乙\n"
       "21路: 上行 东-一-二 下行 二-一-东\n",
       "2 lines, 4 directions, 6 stations, 3 relations cut by the extract's edge (the stops inside kept); "
       "relations skipped: 1 (stops missing from the extract)"},
      // One ref in two networks: the city's (most lines) keeps 1路 and 2路, the airport's go by
      // their name or network; 5路's way back without a network joins it.
      {"networks.osm",
       "1路: 上行 火车站-人民路-市中心 下行 市中心-人民路-火车站\n"
       "2路: 上行 火车站-市中心 下行 市中心-火车站\n"
       "K1路: 上行 火车站-大学\n"
       "5路: 上行 火车站-人民路-大学 下行 大学-人民路-火车站\n"
       "机场巴士1线: 上行 机场-火车站 下行 火车站-机场\n"
       "机场巴士2路: 上行 机场-市中心\n",
       "6 lines, 10 directions, 5 stations"},
      {"chinese-tagging.osm", "三号线: 上行 人民路-西站-鼓楼-东站-广场\n", "1 lines, 1 directions, 5 stations"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    std::string error;
    OsmReport report;
    auto city = LoadOsmCity(kFixtures + "/" + k.file, "测试", "1", "6", &report, &error);
    ASSERT_TRUE(city) << error;
    EXPECT_EQ(Describe(*city), k.lines);
    EXPECT_EQ(report.Text(), k.report);
  }
}

TEST(OsmLines, LinesKeepTheirRefAndNetworkAndStationsWhereTheyAre) {
  std::string error;
  auto city = LoadOsmCity(kFixtures + "/networks.osm", "测试", "1", "6", nullptr, &error);
  ASSERT_TRUE(city) << error;
  struct {
    const char *name, *ref, *network;
  } want[] = {{"1路", "1", "青禾公交"}, {"K1路", "K1", "青禾公交"}, {"5路", "5", "青禾公交"},
              {"机场巴士1线", "1", "机场巴士"}, {"机场巴士2路", "2", "机场巴士"}};  // the last by its operator
  for (const auto& w : want) {
    const auto line = std::find_if(city->lines.begin(), city->lines.end(), [&](const Line& l) { return l.name == w.name; });
    ASSERT_NE(line, city->lines.end()) << w.name;
    EXPECT_EQ(line->ref, w.ref) << w.name;
    EXPECT_EQ(line->network, w.network) << w.name;
  }
  ASSERT_EQ(city->where.size(), city->stops.size());
  const StopPoint& airport = city->where[city->StopId("机场")];
  EXPECT_TRUE(airport.located);
  EXPECT_DOUBLE_EQ(airport.lat, 32.05);
  EXPECT_DOUBLE_EQ(airport.lon, 122.05);
}

TEST(OsmLines, NamesNotInUtf8AreRepairedAndCounted) {
  struct {
    std::string in, out;
  } bytes[] = {
      {"人民路", "人民路"},
      {"人民\xff路", "人民\xEF\xBF\xBD路"},          // a byte no UTF-8 has
      {"西\xe7\xab", "西\xEF\xBF\xBD"},               // a character cut short: one mark
      {"\xc0\xaf站", "\xEF\xBF\xBD\xEF\xBF\xBD站"},  // an overlong form: a mark a byte
      {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xf0\x9f\x9a\x8c", "\xf0\x9f\x9a\x8c"},                  // 🚌 stays
  };
  for (const auto& b : bytes) {
    std::string s = b.in;
    EXPECT_EQ(RepairUtf8(s), b.in != b.out) << b.in;
    EXPECT_EQ(s, b.out) << b.in;
  }
  // From a reading in memory (an XML parser refuses such bytes; a .osm.pbf carries them).
  OsmData data;
  data.nodes[1] = OsmPlace{"火车\xff站", true, true, 30, 120};
  data.nodes[2] = OsmPlace{"市中心", true, true, 30, 120.01};
  data.nodes[3] = OsmPlace{"\xe5\xa4", true, true, 30, 120.02};
  data.routes.push_back(OsmRelation{10, {{"type", "route"}, {"route", "bus"}, {"name", "夜\xfe线"}},
                                    {{'n', OsmRole::kStop, 1}, {'n', OsmRole::kStop, 2}, {'n', OsmRole::kStop, 3}}});
  City city;
  OsmReport report;
  BuildOsmCity(data, city, report);
  EXPECT_EQ(Describe(city), "夜\xEF\xBF\xBD线: 上行 火车\xEF\xBF\xBD站-市中心-\xEF\xBF\xBD\n");
  EXPECT_EQ(report.repairedNames, 3);
  EXPECT_EQ(report.Text(), "1 lines, 1 directions, 3 stations, 3 names not in UTF-8 repaired");
}

TEST(OsmLines, ManyStopsOfOneNameOrOfManyNamesMakeTheirStations) {
  // 30,000 stops named 公交站 in pairs 50 m apart, the pairs 400 m apart: 15,000 stations, each
  // told by its number.
  City same;
  OsmReport report;
  BuildOsmCity(qs_test::SameNameStops(15000, "公交站"), same, report);
  EXPECT_EQ(same.stops.size(), 15000u);
  EXPECT_EQ(report.lines, 300);
  EXPECT_EQ(same.lines[0].directions[0].stops.size(), 50u);
  EXPECT_NE(same.StopId("公交站(15000)"), -1);
  // 200,000 stops of as many names: as many stations.
  City distinct;
  BuildOsmCity(qs_test::DistinctStops(200000), distinct, report);
  EXPECT_EQ(distinct.stops.size(), 200000u);
}

}  // namespace
}  // namespace qs

namespace qs {
namespace {

// From the mapper's tags to what riders type: every form finds the lines it means, through the
// names the reading gives and the keys the city's index holds.
TEST(OsmLines, LinesAreFoundByEveryFormRidersType) {
  std::string error;
  auto city = LoadOsmCity(kFixtures + "/typed-lines.osm", "广州", "25", "8", nullptr, &error);
  ASSERT_TRUE(city) << error;
  FinishCity(*city, {0});
  const struct {
    const char* typed;
    std::vector<std::string> lines;
  } cases[] = {
      {"K1", {"K1路"}},          {"k1", {"K1路"}},           {"K1路", {"K1路"}},        {"Ｋ１", {"K1路"}},
      {"公交K1路", {"K1路"}},    {"广州公交K1路", {"K1路"}}, {"快1", {"快1路"}},        {"快1路", {"快1路"}},
      {"6", {"6路"}},            {"6路", {"6路"}},           {"BRT1", {"BRT1线"}},      {"brt1", {"BRT1线"}},
      {"游1", {"游1路"}},        {"300快内", {"300快内"}},   {"夜2", {"公交夜2路"}},    {"夜2路", {"公交夜2路"}},
      {"1", {"1路", "机场巴士1线"}}, {"1路", {"1路"}},       {"机场巴士1线", {"机场巴士1线"}},
      {"2路", {"2路"}},          {"3", {}},                  {"K2", {}},
  };
  std::vector<std::string> names;
  for (const Line& l : city->lines) names.push_back(l.name);
  for (const auto& k : cases) {
    std::vector<std::string> found;
    for (const Line* l : FindLines(*city, k.typed)) found.push_back(l->name);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, k.lines) << k.typed << " among " << ::testing::PrintToString(names);
  }
}

}  // namespace
}  // namespace qs
