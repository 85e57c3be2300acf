// A real extract (the bus routes of OpenStreetMap's Monaco, cut as osm/README.md says): lines,
// stations and fewest rides for a fixed sample of pairs checked against an independent reading
// (osm/osm_reference.py over `osmium cat` XML), and the three queries through the running service.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <sstream>

#include "base/u16.h"
#include "live_service.h"
#include "osm_test_support.h"
#include "service/model/route_planner.h"
#include "service/model/city_finish.h"
#include "service/sources/osm/osm_loader.h"

namespace qs {
namespace {

const std::string kExtract = std::string(QR_OSM_FIXTURES) + "/monaco-bus.osm.pbf";

TEST(OsmRealExtract, LinesStationsAndRidesAgreeWithAnIndependentReading) {
  std::string error;
  OsmReport report;
  auto city = LoadOsmCity(kExtract, "北京", "1", "6", &report, &error);
  ASSERT_TRUE(city) << error;
  FinishCity(*city, {0});  // no walks: the independent reading has none
  const qs_test::OsmReference ref = qs_test::ReadOsmReference(kExtract);
  ASSERT_FALSE(ref.lines.empty());
  std::printf("load report: %s\n", report.Text().c_str());

  const qs_test::LineTable lines = qs_test::LinesOf(*city);
  EXPECT_TRUE(lines == ref.lines) << qs_test::Differences(lines, ref);
  EXPECT_EQ(static_cast<int>(city->stops.size()), ref.stations);

  const std::array<int, 4> byRides = qs_test::CheckPairs(*city, ref);
  for (int rides = 1; rides <= 2; ++rides) EXPECT_GT(byRides[rides], 0) << rides;
  std::printf("%zu lines, %d stations; sampled pairs by fewest rides: none %d, 1: %d, 2: %d, 3: %d\n",
              ref.lines.size(), ref.stations, byRides[0], byRides[1], byRides[2], byRides[3]);
}

TEST(OsmRealExtract, TheServiceAnswersTheThreeQueriesFromTheExtract) {
  const qs_test::OsmReference ref = qs_test::ReadOsmReference(kExtract);
  ASSERT_TRUE(ref.lines.count("1路"));
  // No walks: the rides are checked against the independent reading, which has none.
  qs_test::ServiceProcess service({"--osm", "6=" + kExtract, "--walk-metres", "0"});
  ASSERT_TRUE(service.running()) << service.startOutput();
  EXPECT_NE(service.startOutput().find("osm: 北京 (cid 6) from "), std::string::npos) << service.startOutput();
  const std::string base = "/search.php?p=1&cid=6&enc=utf8&q=";
  using qr::U16;

  // Line: both directions the reading found, the page's "-" showing as "→" (within names too:
  // "Monte-Carlo" reads "Monte→Carlo", as the program shows it).
  std::u16string box = qs_test::ResultBoxText(service, base + qs_test::Enc("1") + "&k=pp", qr::QueryMode::Line);
  for (std::string dir : qs_test::Split(ref.lines.find("1路")->second, '\t')) {
    for (size_t at; (at = dir.find_first_of("|-")) != std::string::npos;) dir.replace(at, 1, "→");
    EXPECT_NE(box.find(U16("：" + dir + "\r\n")), std::u16string::npos) << dir << "\n" << qr::Utf8(box);
  }
  // Station: a stop of 1路 lists it.
  const std::string stop = qs_test::Split(qs_test::Split(ref.lines.find("1路")->second, '\t')[0], '|')[1];
  box = qs_test::ResultBoxText(service, base + qs_test::Enc(stop) + "&k=p", qr::QueryMode::Station);
  EXPECT_NE(box.find(u"\r\n1路\r\n"), std::u16string::npos) << qr::Utf8(box);
  // Transfer: a pair the reading needs two rides for gets one change as its first plan.
  const auto two = std::find_if(ref.pairs.begin(), ref.pairs.end(), [](const auto& p) { return p.rides == 2; });
  ASSERT_NE(two, ref.pairs.end());
  box = qs_test::ResultBoxText(service, base + qs_test::Enc(two->from) + "+" + qs_test::Enc(two->to) + "&k=p2p",
                               qr::QueryMode::Transfer);
  EXPECT_NE(box.find(u"方案1（换乘1次"), std::u16string::npos) << qr::Utf8(box);

  // Every page of the city names OpenStreetMap (ODbL), none calls it sample data; GBK has no ©,
  // so it goes as &copy;. A sample city keeps its notice.
  for (const std::string& target : {base + "1&k=pp", base + "xyz&k=p", std::string("/search.php?p=1&cid=6&q=1&k=pp")}) {
    const std::string body = service.Get(target).body;
    EXPECT_NE(body.find("&copy; OpenStreetMap"), std::string::npos) << target;
    if (target.find("enc=utf8") != std::string::npos) {
      EXPECT_NE(body.find("数据 &copy; OpenStreetMap 贡献者 (ODbL)"), std::string::npos) << target;
      EXPECT_EQ(body.find("示例数据"), std::string::npos) << target;
    }
  }
  const std::string hangzhou = service.Get("/search.php?p=2&cid=4&enc=utf8&q=4&k=pp").body;
  EXPECT_NE(hangzhou.find("本站数据为示例数据"), std::string::npos);
  EXPECT_EQ(hangzhou.find("OpenStreetMap"), std::string::npos);
}

}  // namespace
}  // namespace qs
