// Route planning and the data files, on small fixtures where the expected plans are plain.
#include <gtest/gtest.h>

#include "service/http/search_answer.h"
#include "service/model/city_finish.h"
#include "service/model/city_data.h"
#include "service/model/route_planner.h"
#include "service/pages/page_frame.h"
#include "service/pages/result_pages.h"
#include "service/sources/sample/sample_cities.h"
#include "hard_networks.h"

namespace qs {
namespace {

City Fixture(const std::string& lines) {
  std::string error;
  auto city = ParseCity("city 测试\np 1\ncid 1\n" + lines, &error);
  EXPECT_TRUE(city) << error;
  if (city) FinishCity(*city);
  return city ? *city : City{};
}

std::vector<std::string> Describe(const City& c, const std::vector<Plan>& plans) {
  std::vector<std::string> out;
  for (const Plan& p : plans) {
    std::string s;
    for (const Leg& l : p.legs) s += c.lines[l.line].name + ":" + c.stops[l.board] + ">" + c.stops[l.alight] + " ";
    out.push_back(s + std::to_string(p.Stops()));
  }
  return out;
}

std::vector<Plan> Plan(const City& c, const std::string& from, const std::string& to) {
  return PlanRoutes(c, MatchStops(c, from), MatchStops(c, to));
}

TEST(RoutePlanner, FewerTransfersBeatFewerStopsAndDirectLinesAreNotSplit) {
  City c = Fixture(
      "line A路\ntime 6:00 22:00\nfare 1元\nup 甲,乙,丙,丁,戊,己\n"
      "line B路\ntime 6:00 22:00\nfare 1元\nup 甲,子\n"
      "line C路\ntime 6:00 22:00\nfare 1元\nup 子,己\n"
      "line D路\ntime 6:00 22:00\nfare 1元\nup 乙,丑\n"
      "line E路\ntime 6:00 22:00\nfare 1元\nup 丑,寅\n"
      "line F路\ntime 6:00 22:00\nfare 1元\nup 寅,己\n");
  EXPECT_EQ(Describe(c, Plan(c, "甲", "己")),
            (std::vector<std::string>{"A路:甲>己 5", "B路:甲>子 C路:子>己 2"}));
  // Lines run both ways; one change with more stops still comes before two changes with fewer.
  EXPECT_EQ(Describe(c, Plan(c, "乙", "寅")),
            (std::vector<std::string>{"D路:乙>丑 E路:丑>寅 2", "A路:乙>己 F路:己>寅 5"}));
  EXPECT_EQ(Describe(c, Plan(c, "甲", "寅")),
            (std::vector<std::string>{"A路:甲>己 F路:己>寅 6", "A路:甲>乙 D路:乙>丑 E路:丑>寅 3",
                                      "B路:甲>子 C路:子>己 F路:己>寅 3"}));
  EXPECT_TRUE(Plan(c, "甲", "无此站").empty());
}

TEST(RoutePlanner, DirectionsAndPlanCap) {
  // Down runs the up stops backwards unless given; seven parallel lines give five plans.
  std::string lines;
  for (int i = 1; i <= 7; ++i) {
    lines += "line " + std::to_string(i) + "路\ntime 6:00 22:00\nfare 1元\nup 东,";
    for (int k = 0; k < i; ++k) lines += "中" + std::to_string(i) + "_" + std::to_string(k) + ",";
    lines += "西\n";
  }
  City c = Fixture(lines);
  std::vector<qs::Plan> west = Plan(c, "东", "西");
  ASSERT_EQ(west.size(), kMaxPlans);
  EXPECT_EQ(Describe(c, west)[0], "1路:东>西 2");
  EXPECT_EQ(Describe(c, west)[4], "5路:东>西 6");
  EXPECT_EQ(Describe(c, Plan(c, "西", "东"))[0], "1路:西>东 2");
  EXPECT_TRUE(Plan(c, "东", "东").empty());
}

// Networks built to be hard for the planner (its time is for planner_bench): each answer still
// holds the plans that are plain from how the network was made.
TEST(RoutePlanner, PathologicalNetworksStillGiveThePlainPlans) {
  {  // One route of 100,000 stops, crossed by 100 three-stop lines.
    const City c = qs_test::LongRoute();
    EXPECT_EQ(Describe(c, Plan(c, "长10", "长99990")), (std::vector<std::string>{"长线:长10>长99990 99980"}));
    EXPECT_EQ(Describe(c, Plan(c, "长10", "横50乙")),
              (std::vector<std::string>{"长线:长10>长50500 横50路:长50500>横50乙 50491"}));
    EXPECT_EQ(Describe(c, Plan(c, "横3甲", "横97乙")),
              (std::vector<std::string>{"横3路:横3甲>长3500 长线:长3500>长97500 横97路:长97500>横97乙 94002"}));
  }
  {  // 30,000 stops whose names share the prefix typed, on 300 lines into one hub.
    const City c = qs_test::OneName();
    EXPECT_EQ(Describe(c, Plan(c, "站", "枢纽")),
              (std::vector<std::string>{"1路:站99>枢纽 1", "2路:站199>枢纽 1", "3路:站299>枢纽 1", "4路:站399>枢纽 1",
                                        "5路:站499>枢纽 1"}));
    EXPECT_EQ(Describe(c, Plan(c, "枢纽", "站")).size(), kMaxPlans);
    // A station query names the first few of them, says how many matched, and lists their lines.
    const std::string page = StationPage(PageCharset{true}, c, MatchStops(c, "站"));
    EXPECT_NE(page.find("经过 站0、站1、站10、"), std::string::npos);
    EXPECT_NE(page.find(" 等 30000 个站点 的公交"), std::string::npos);
    EXPECT_LT(page.size(), 200000u);
  }
  {  // A 300 x 300 grid, a line along every row and every column.
    const City c = qs_test::Grid();
    EXPECT_EQ(Describe(c, Plan(c, "格0_0", "格299_299")),
              (std::vector<std::string>{"列0路:格0_0>格299_0 行299路:格299_0>格299_299 598",
                                        "行0路:格0_0>格0_299 列299路:格0_299>格299_299 598",
                                        "列0路:格0_0>格1_0 行1路:格1_0>格1_299 列299路:格1_299>格299_299 598",
                                        "列0路:格0_0>格2_0 行2路:格2_0>格2_299 列299路:格2_299>格299_299 598",
                                        "列0路:格0_0>格3_0 行3路:格3_0>格3_299 列299路:格3_299>格299_299 598"}));
    // A search past its bound stops, says so and keeps the plans it found; one within it is whole.
    bool stopped = false;
    const auto plans = PlanRoutes(c, MatchStops(c, "格0_0"), MatchStops(c, "格299_299"), &stopped, 20000);
    EXPECT_TRUE(stopped);
    EXPECT_LE(plans.size(), kMaxPlans);
    (void)PlanRoutes(c, MatchStops(c, "格0_0"), MatchStops(c, "格299_299"), &stopped);
    EXPECT_FALSE(stopped);
  }
}

TEST(CityData, ParseErrorsNameTheLine) {
  const std::pair<const char*, const char*> bad[] = {
      {"city 甲\np 1\ncid 1\nup a,b\n", "line 4"},
      {"city 甲\np 1\ncid 1\nline 1路\nup a\n", "line 5"},
      {"city 甲\np 1\ncid 1\nline 1路\ncolour red\n", "line 5"},
      {"city 甲\ncid 1\nline 1路\nup a,b\n", "required"},
      {"city 甲\np 1\ncid 1\nline 1路\ntime 6:00\n", "line 5"},
  };
  for (const auto& [text, where] : bad) {
    std::string error;
    EXPECT_FALSE(ParseCity(text, &error)) << text;
    EXPECT_NE(error.find(where), std::string::npos) << error;
  }
}

TEST(CityData, SampleCitiesAreCompleteAndConnected) {
  std::vector<std::string> errors;
  std::vector<City> cities = LoadCities(QR_SERVICE_DATA_DIR, &errors);
  for (City& c : cities) FinishCity(c);
  EXPECT_TRUE(errors.empty()) << errors.front();
  const std::tuple<const char*, const char*, const char*> expected[] = {
      {"北京", "1", "6"}, {"杭州", "2", "4"}, {"广州", "25", "8"}};
  for (const auto& [name, p, cid] : expected) {
    const City* c = FindCity(cities, p, cid);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->name, name);
    EXPECT_GE(c->lines.size(), 15u) << name;
    for (const Line& l : c->lines) {
      EXPECT_EQ(l.directions.size(), 2u) << l.name;
      EXPECT_FALSE(l.first.empty() || l.last.empty() || l.fare.empty()) << l.name;
      EXPECT_EQ(l.name.find('-'), std::string::npos) << l.name;  // "-" joins stops on the pages
    }
    // Every stop reaches every other within two changes.
    for (size_t a = 0; a < c->stops.size(); a += 7) {
      for (size_t b = 3; b < c->stops.size(); b += 11) {
        if (a == b) continue;
        EXPECT_FALSE(PlanRoutes(*c, {int(a)}, {int(b)}).empty()) << c->stops[a] << ">" << c->stops[b];
      }
    }
  }
}

}  // namespace
}  // namespace qs
