// The OpenStreetMap source on hand-written extracts, one per tagging scheme: what lines,
// directions and stations it makes of them, what it leaves out and says so, the naming rules,
// and broken files refused with the file and the reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "feed_fixture.h"
#include "osm_test_support.h"
#include "service_process.h"
#include "service/http/search_answer.h"
#include "service/model/route_planner.h"
#include "service/pages/result_pages.h"
#include "service/model/city_finish.h"
#include "service/sources/osm/osm_loader.h"

namespace qs {
namespace {

const std::string kFixtures = QR_OSM_FIXTURES;

using qs_test::Describe;

TEST(OsmLoader, EachTaggingSchemeGivesItsLinesDirectionsAndStations) {
  struct Case {
    const char* file;
    const char* lines;
    const char* report;
  } cases[] = {
      // 1路: master's ref; names from the stop, its platform (either order), its stop area and
      // name:zh; a nameless stop left out; 体育馆 55 m apart one station, 人民医院 5 km apart two.
      // K2路: grouped by ref and network. 7路: a platform drawn as a way. 3路 names a node the
      // extract lacks, 4路 has one named stop, the train is no bus.
      {"ptv2.osm",
       "1路: 上行 火车站-人民路口-市政府-人民医院(1)-体育馆-终点站 下行 终点站-体育馆-人民医院(2) 上行~ 火车站-市政府-体育馆\n"
       "K2路: 上行 人民医院(2)-终点站 下行 终点站-人民医院(2)\n"
       "7路: 上行 学校-终点站\n",
       "3 lines, 6 directions, 8 stations, 2 stops without a name left out; relations skipped: "
       "1 (fewer than two named stops), 1 (stops missing from the extract)"},
      // 5路: forward_stop and backward_stop beside plain stops, the traffic signal no stop.
      // The share taxi alone in its line with plain stops runs both ways; its name is its name.
      {"legacy.osm",
       "5路: 上行 东站-北街-西站 下行 西站-南街-东站\n"
       "机场小巴: 上行 机场-码头 下行 码头-机场\n",
       "2 lines, 4 directions, 6 stations"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    std::string error;
    OsmReport report;
    auto city = LoadOsmCity(kFixtures + "/" + k.file, "测试", "1", "6", &report, &error);
    ASSERT_TRUE(city) << error;
    EXPECT_EQ(Describe(*city), k.lines);
    EXPECT_EQ(report.Text(), k.report);
    EXPECT_EQ(city->cid, "6");
  }
}

TEST(OsmLoader, QueriesFindLinesAndBothStationsOfOneName) {
  std::string error;
  auto city = LoadOsmCity(kFixtures + "/ptv2.osm", "测试", "1", "6", nullptr, &error);
  ASSERT_TRUE(city) << error;
  FinishCity(*city, {0});
  // By ref, with or without 路, and by what mappers named the line or its directions.
  for (const char* typed : {"1", "1路", "k2", "K2路", "公交1路", "1路（区间）"})
    EXPECT_NE(FindLine(*city, typed), nullptr) << typed;
  EXPECT_EQ(FindLine(*city, "公交1路"), FindLine(*city, "1"));
  // 人民医院 finds both stations, each by its own number too.
  EXPECT_EQ(MatchStops(*city, "人民医院").size(), 2u);
  EXPECT_EQ(MatchStops(*city, "体育馆").size(), 1u);
  // The short-turn variant is listed by its ends and size; OpenStreetMap counts no trips.
  const std::string page = LinePage(PageCharset{true}, *city, *FindLine(*city, "1"));
  EXPECT_NE(page.find("其他走法 1 种：<br>\n上行　火车站-体育馆，3 站<br>"), std::string::npos) << page;
  EXPECT_EQ(page.find("班"), std::string::npos);
  // 7路 runs one way only: from 学校, never to it.
  const std::vector<Plan> back = PlanRoutes(*city, MatchStops(*city, "人民医院(2)"), MatchStops(*city, "学校"));
  EXPECT_TRUE(back.empty());
  const std::vector<Plan> there = PlanRoutes(*city, MatchStops(*city, "学校"), MatchStops(*city, "人民医院(2)"));
  ASSERT_FALSE(there.empty());
  EXPECT_EQ(there[0].legs.size(), 2u);  // 7路 to 终点站, then 1路 or K2路
}

TEST(OsmLoader, AWholeRegionGoesToTheCatalogueCitiesItsBoundariesHold) {
  // 杭州's boundary is two outer ways around an enclave (飞地站 lies in it); the province's
  // boundary names no catalogue city. Each city keeps its own 1路; 2路 has most stops in 杭州.
  const std::vector<OsmCatalogueCity> catalogue = {{"4", "2", "杭州"}, {"30", "2", "宁波"}, {"6", "1", "北京"}};
  std::string error;
  OsmRegionReport report;
  auto cities = LoadOsmRegion(kFixtures + "/region.osm", catalogue, &report, &error);
  ASSERT_TRUE(cities) << error;
  ASSERT_EQ(cities->size(), 2u);
  EXPECT_EQ((*cities)[0].cid, "4");
  EXPECT_EQ((*cities)[0].province, "2");
  EXPECT_EQ(Describe((*cities)[0]),
            "2路: 上行 西湖-火车东站-飞地站-宁波站\n"
            "1路: 上行 武林广场-西湖-火车东站 下行 火车东站-西湖-武林广场\n");
  EXPECT_EQ((*cities)[1].cid, "30");
  EXPECT_EQ(Describe((*cities)[1]), "1路: 上行 天一广场-宁波站-鼓楼\n");
  EXPECT_EQ((*cities)[1].credit, "数据 © OpenStreetMap 贡献者 (ODbL)");
  EXPECT_EQ(report.Text(),
            "杭州 (cid 4): 2 lines, 3 directions, 5 stations; 宁波 (cid 30): 1 lines, 1 directions, 3 stations; "
            "1 lines in no catalogue city's boundary: 9路");
  // A region none of whose lines lies in a catalogue city is refused, saying so.
  EXPECT_FALSE(LoadOsmRegion(kFixtures + "/ptv2.osm", catalogue, nullptr, &error));
  EXPECT_NE(error.find("ptv2.osm: no bus route inside a catalogue city's boundary (5 lines in no catalogue city's boundary: 1路, 3路, 4路, 7路, K2路)"),
            std::string::npos)
      << error;

  // The service answers both cities from the one file, the sample 北京 stays.
  qs_test::ServiceProcess service({"--osm", kFixtures + "/region.osm"});
  ASSERT_TRUE(service.running()) << service.startOutput();
  EXPECT_NE(service.startOutput().find("osm: 2 cities from "), std::string::npos) << service.startOutput();
  EXPECT_NE(service.Get("/search.php?p=2&cid=30&enc=utf8&q=1&k=pp").body.find("天一广场"), std::string::npos);
  EXPECT_NE(service.Get("/search.php?p=2&cid=4&enc=utf8&q=2&k=pp").body.find("飞地站"), std::string::npos);
  EXPECT_NE(service.Get("/search.php?p=1&cid=6&enc=utf8&q=1&k=pp").body.find("老山公交场站"), std::string::npos);
}

TEST(OsmRules, NamesAndFileKinds) {
  struct {
    const char *ref, *name, *want;
  } lines[] = {{"1", "", "1路"},          {" 38 ", "公交38路", "38路"},     {"K1", "K1路快线", "K1路"},
               {"快1", "", "快1路"},      {"", "夜2路：甲 => 乙", "夜2路"}, {"", "Bus 6 : A => B", "Bus 6"},
               {"1路", "一路", "1路"},    {"机场线", "", "机场线"},         {"300快内", "300快内：甲 => 乙", "300快内"}};
  for (const auto& c : lines) EXPECT_EQ(OsmLineName(c.ref, c.name), c.want) << c.ref << "|" << c.name;
  struct {
    const char *name, *zh, *want;
  } names[] = {{"人民医院", "", "人民医院"}, {"People's Hospital", "人民医院", "人民医院"},
               {"人民医院", "人民醫院", "人民医院"}, {"Gare", "", "Gare"}, {"", "机场", "机场"}};
  for (const auto& c : names) EXPECT_EQ(PreferredName(c.name, c.zh), c.want) << c.name;
  struct {
    const char *path, *format;
  } kinds[] = {{"a/china-latest.osm.pbf", "pbf"}, {"B.OSM.PBF", "pbf"}, {"x.osm", "osm"},
               {"x.osm.bz2", "osm.bz2"}, {"x.zip", ""}, {"x.osm.gz", ""}};
  for (const auto& c : kinds) EXPECT_EQ(OsmFormatOf(c.path, nullptr), c.format) << c.path;
  struct {
    const char *name, *key;
  } cities[] = {{"杭州市", "杭州"}, {"大兴安岭地区", "大兴安岭"}, {"延边朝鲜族自治州", "延边"},
                {"锡林郭勒盟", "锡林郭勒"}, {"北京", "北京"}, {"浙江省", "浙江省"}, {"市", "市"}};
  for (const auto& c : cities) EXPECT_EQ(CityNameKey(c.name), c.key) << c.name;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(OsmLoader, BrokenExtractsAreRefusedWithTheFileAndTheReason) {
  const std::string pbf = Bytes(kFixtures + "/monaco-bus.osm.pbf");
  const std::string xml = Bytes(kFixtures + "/legacy.osm");
  ASSERT_GT(pbf.size(), 20000u);
  struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"cut.osm.pbf", pbf.substr(0, pbf.size() / 2), "not a readable .osm.pbf, cut short or damaged (PBF error: unexpected EOF)"},
      {"text.osm.pbf", "<osm version=\"0.6\"/>\n", "not a readable .osm.pbf, cut short or damaged"},
      {"cut.osm", xml.substr(0, xml.size() / 2), "not OpenStreetMap XML, or cut short (XML parsing error at line"},
      {"page.osm", "<html><body>公交</body></html>", "not OpenStreetMap XML, or cut short (Unknown top-level element: html)"},
      {"noise.osm.bz2", "BZh91AY&SY" + std::string(200, '\x5a'), "broken bzip2 compression"},
      {"city.zip", pbf, "not an OpenStreetMap extract by its name (.osm.pbf, .osm or .osm.bz2)"},
      // Read whole, yet nothing in it makes a line: refused too, never served empty.
      {"empty.osm", "<osm version=\"0.6\"></osm>", "no bus route with two or more named stops (0 lines"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string path = qs_test::WriteTempFile(k.name, k.bytes);
    std::string error;
    EXPECT_FALSE(LoadOsmCity(path, "测试", "1", "6", nullptr, &error));
    EXPECT_EQ(error.rfind(path + ": " + k.reason, 0), 0u) << error;
  }
  std::string error;
  EXPECT_FALSE(LoadOsmCity("/nonexistent/北京.osm.pbf", "测试", "1", "6", nullptr, &error));
  EXPECT_EQ(error, "/nonexistent/北京.osm.pbf: cannot read it: No such file or directory");

  // The service stops at start with that line, never listening.
  const std::string cut = qs_test::WriteTempFile("refused.osm.pbf", pbf.substr(0, 9000));
  const std::string cmd = std::string(QR_SERVICE_EXE) + " --port 0 --osm 6=" + cut + " 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
  EXPECT_NE(out.find("osm: refused " + cut + ": not a readable .osm.pbf"), std::string::npos) << out;
  EXPECT_EQ(out.find("listening"), std::string::npos) << out;
}

}  // namespace
}  // namespace qs
