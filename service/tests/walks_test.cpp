// Changes on foot: stops a short walk apart are joined when a city is finished, plans walk
// between them, say so, and prefer the plan that walks least among plans as short.
#include <gtest/gtest.h>

#include <algorithm>

#include "service/model/city_finish.h"
#include "service/model/route_planner.h"
#include "service/pages/page_frame.h"
#include "service/pages/result_pages.h"
#include "service/sources/sample/sample_cities.h"

namespace qs {
namespace {

// About 0.0009 degrees of latitude are 100 m.
constexpr double kLat = 39.9, kLon = 116.4, kHundredMetres = 0.0009;

City Located(const std::string& lines, const std::vector<std::pair<std::string, double>>& metresNorth) {
  std::string error;
  auto city = ParseCity("city 测试\np 1\ncid 1\n" + lines, &error);
  EXPECT_TRUE(city) << error;
  City c = city ? *city : City{};
  c.where.assign(c.stops.size(), {});
  for (const auto& [name, metres] : metresNorth) {
    const int s = c.StopId(name);
    EXPECT_GE(s, 0) << name;
    if (s >= 0) c.where[s] = {kLat + metres / 100 * kHundredMetres, kLon, true};
  }
  c.walks.assign(c.stops.size(), {});
  return c;
}

std::vector<std::string> WalksOf(const City& c, const std::string& stop) {
  std::vector<std::string> out;
  for (int w : c.walks[c.StopId(stop)]) out.push_back(c.stops[w]);
  return out;
}

TEST(Walks, NearbyStopsAreJoinedOnlyWithinTheSettingAndOnlyWhereTheSourceGaveNone) {
  const std::string lines = "line 1路\ntime 6:00 22:00\nfare 1元\nup 甲,乙,丙,丁\n";
  // 甲 at 0 m, 乙 140 m, 丙 290 m, 丁 unplaced.
  const std::vector<std::pair<std::string, double>> where{{"甲", 0}, {"乙", 140}, {"丙", 290}};
  struct Case {
    double walkMetres;
    std::vector<std::string> fromJia, fromYi;
  } cases[] = {
      {300, {"乙", "丙"}, {"甲", "丙"}},  // nearest first
      {200, {"乙"}, {"甲", "丙"}},
      {100, {}, {}},
      {0, {}, {}},
  };
  for (const Case& k : cases) {
    City c = Located(lines, where);
    FinishCity(c, {k.walkMetres});
    EXPECT_EQ(WalksOf(c, "甲"), k.fromJia) << k.walkMetres;
    EXPECT_EQ(WalksOf(c, "乙"), k.fromYi) << k.walkMetres;
    EXPECT_TRUE(WalksOf(c, "丁").empty()) << "a stop of unknown place walks nowhere";
  }
  // A source that names its own walks (GTFS transfers.txt) is taken at its word.
  City c = Located(lines, where);
  c.walks[c.StopId("丙")].push_back(c.StopId("丁"));
  FinishCity(c, {300});
  EXPECT_TRUE(WalksOf(c, "甲").empty());
  EXPECT_EQ(WalksOf(c, "丙"), std::vector<std::string>{"丁"});
}

TEST(Walks, ADenseCentreKeepsEachStopsNearestFew) {
  std::string stops;
  std::vector<std::pair<std::string, double>> where;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "站" + std::to_string(i);
    stops += (i ? "," : "") + name;
    where.push_back({name, i * 5.0});  // 40 stops along 200 m
  }
  City c = Located("line 1路\ntime 6:00 22:00\nfare 1元\nup " + stops + "\n", where);
  FinishCity(c, {300});
  const auto w = WalksOf(c, "站0");
  ASSERT_EQ(w.size(), 12u);
  EXPECT_EQ(w.front(), "站1");
  EXPECT_EQ(w.back(), "站12");
}

TEST(Walks, PlansWalkBetweenNearbyStopsSayItAndPreferLessWalking) {
  // 1路 ends at 丙; 2路 starts at 丁, 140 m from 丙 (and 戊, 250 m from 丙, also reaches 己).
  City c = Located(
      "line 1路\ntime 6:00 22:00\nfare 1元\nup 甲,乙,丙\n"
      "line 2路\ntime 6:00 22:00\nfare 1元\nup 丁,己\n"
      "line 3路\ntime 6:00 22:00\nfare 1元\nup 戊,己\n",
      {{"甲", -5000}, {"乙", -2500}, {"丙", 0}, {"丁", 140}, {"戊", 250}, {"己", 3000}});
  FinishCity(c, {300});
  const std::vector<Plan> plans = PlanRoutes(c, MatchStops(c, "甲"), MatchStops(c, "己"));
  ASSERT_EQ(plans.size(), 2u);
  // As many rides and stops each: the shorter walk first.
  EXPECT_EQ(c.lines[plans[0].legs[1].line].name, "2路");
  EXPECT_EQ(c.stops[plans[0].legs[1].board], "丁");
  EXPECT_EQ(c.lines[plans[1].legs[1].line].name, "3路");
  EXPECT_NEAR(plans[0].Walked(c), 140, 2);
  EXPECT_NEAR(plans[1].Walked(c), 250, 2);

  const PageCharset utf8{true};
  const std::string page = TransferPage(utf8, c, "甲", "己", plans);
  EXPECT_NE(page.find("在 丙 下车，经过 2 站；<br>\n步行到 丁，换乘 2路"), std::string::npos) << page;
  EXPECT_NE(page.find("步行到 戊，换乘 3路"), std::string::npos);
  EXPECT_EQ(page.find("计算到上限"), std::string::npos);
  // A search stopped at its bound says so under its plans.
  EXPECT_NE(TransferPage(utf8, c, "甲", "己", plans, true).find("计算到上限就停了"), std::string::npos);

  // Without walks there is no plan at all.
  City apart = c;
  for (auto& w : apart.walks) w.clear();
  apart.BuildIndex();
  EXPECT_TRUE(PlanRoutes(apart, MatchStops(apart, "甲"), MatchStops(apart, "己")).empty());
}

TEST(Walks, APlanMayWalkToItsFirstStopAndFromItsLast) {
  // 东站 and 东站对面 are across the street, as 西站 and 西站对面 are; only 2路 joins the two ends.
  City c = Located(
      "line 1路\ntime 6:00 22:00\nfare 1元\nup 东站,中\n"
      "line 2路\ntime 6:00 22:00\nfare 1元\nup 东站对面,中,西站对面\n"
      "line 3路\ntime 6:00 22:00\nfare 1元\nup 西站,北\n",
      {{"东站", 0}, {"东站对面", 40}, {"中", 2000}, {"西站对面", 4000}, {"西站", 4050}, {"北", 9000}});
  FinishCity(c, {300});
  const std::vector<Plan> plans = PlanRoutes(c, MatchStops(c, "东站"), MatchStops(c, "西站"));
  ASSERT_FALSE(plans.empty());
  ASSERT_EQ(plans[0].legs.size(), 1u);  // direct, rather than 1路 away and back
  EXPECT_EQ(c.stops[plans[0].walkFrom], "东站");
  EXPECT_EQ(c.stops[plans[0].legs[0].board], "东站对面");
  EXPECT_EQ(c.stops[plans[0].walkTo], "西站");
  EXPECT_NEAR(plans[0].Walked(c), 90, 2);
  const std::string page = TransferPage(PageCharset{true}, c, "东站", "西站", plans);
  EXPECT_NE(page.find("从 东站 步行到 东站对面，乘坐 2路（开往西站对面），在 东站对面 上车，在 西站对面 下车，经过 2 站，下车后步行到 西站"),
            std::string::npos)
      << page;
}

}  // namespace
}  // namespace qs
