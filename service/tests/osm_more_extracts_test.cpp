// A second real extract, of the older tagging scheme and cut by its edge: the bus routes of
// OpenStreetMap's Liechtenstein of 2015 (osm/README.md), most lines one relation for both ways
// with forward_stop/backward_stop roles listed in riding order, nine running on into Switzerland
// and Austria past the extract's edge, one line of another network under a route master. Lines,
// directions, stations and fewest rides for a fixed sample of pairs are checked against an
// independent reading (osm/osm_reference.py), and the three queries through the running service.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "base/u16.h"
#include "live_service.h"
#include "osm_test_support.h"
#include "service/model/route_planner.h"
#include "service/model/city_finish.h"
#include "service/sources/osm/osm_loader.h"

namespace qs {
namespace {

const std::string kExtract = std::string(QR_OSM_FIXTURES) + "/liechtenstein-bus.osm.pbf";

const qs_test::OsmReference& ReadReference() {
  static const qs_test::OsmReference ref = qs_test::ReadOsmReference(kExtract);
  return ref;
}

TEST(OsmMoreExtracts, OlderSchemeLinesCutByTheEdgeAgreeWithAnIndependentReading) {
  std::string error;
  OsmReport report;
  auto city = LoadOsmCity(kExtract, "北京", "1", "6", &report, &error);
  ASSERT_TRUE(city) << error;
  FinishCity(*city, {0});  // no walks: the independent reading has none
  const qs_test::OsmReference& ref = ReadReference();
  ASSERT_FALSE(ref.lines.empty());
  std::printf("load report: %s\n", report.Text().c_str());
  std::printf("reference: %zu lines, %d stations, %d relations cut by the edge\n", ref.lines.size(), ref.stations,
              ref.cut);

  const auto lines = qs_test::LinesOf(*city);
  EXPECT_TRUE(lines == ref.lines) << qs_test::Differences(lines, ref);
  EXPECT_EQ(static_cast<int>(city->stops.size()), ref.stations);
  // The extract's nine lines that leave it are served by the part inside, not skipped.
  EXPECT_GE(ref.cut, 9);
  EXPECT_EQ(report.skipped.count("stops missing from the extract"), 0u) << report.Text();

  const std::array<int, 4> byRides = qs_test::CheckPairs(*city, ref);
  for (int rides = 1; rides <= 3; ++rides) EXPECT_GT(byRides[rides], 0) << rides;
  std::printf("sampled pairs by fewest rides: none %d, 1: %d, 2: %d, 3: %d\n", byRides[0], byRides[1], byRides[2],
              byRides[3]);
}

TEST(OsmMoreExtracts, TheServiceAnswersTheThreeQueriesFromTheExtract) {
  const qs_test::OsmReference& ref = ReadReference();
  ASSERT_EQ(ref.lines.count("11路"), 1u);
  // No walks: the rides are checked against the independent reading, which has none.
  qs_test::ServiceProcess service({"--osm", "6=" + kExtract, "--walk-metres", "0"});
  ASSERT_TRUE(service.running()) << service.startOutput();
  const std::string base = "/search.php?p=1&cid=6&enc=utf8&q=";
  using qr::U16;

  // Line: 11路 runs from the edge at Balzers to the edge at Schaanwald and back, both directions
  // the reading found, split where the relation turns.
  const std::vector<std::string> dirs = qs_test::Split(ref.lines.find("11路")->second, '\t');
  ASSERT_EQ(dirs.size(), 2u);
  std::u16string box = qs_test::ResultBoxText(service, base + qs_test::Enc("11") + "&k=pp", qr::QueryMode::Line);
  for (std::string dir : dirs) {
    for (size_t at; (at = dir.find_first_of("|-")) != std::string::npos;) dir.replace(at, 1, "→");
    EXPECT_NE(box.find(U16("：" + dir + "\r\n")), std::u16string::npos) << dir << "\n" << qr::Utf8(box);
  }
  // Station: Vaduz Post, where most lines meet, lists each line the reading has stop there.
  box = qs_test::ResultBoxText(service, base + qs_test::Enc("Vaduz Post") + "&k=p", qr::QueryMode::Station);
  int listed = 0;
  for (const auto& [name, stops] : ref.lines) {
    if (("|" + stops + "|").find("|Vaduz Post|") == std::string::npos && stops.find("\tVaduz Post|") == std::string::npos)
      continue;
    ++listed;
    // A name without 路, 行 or 经 is shown as "线路 NAME", the cell the program keeps.
    const bool marked = name.find("路") != std::string::npos || name.find("行") != std::string::npos ||
                        name.find("经") != std::string::npos;
    const std::string cell = marked ? name : "线路 " + name;
    EXPECT_NE(box.find(U16("\r\n" + cell + "\r\n")), std::u16string::npos) << cell << "\n" << qr::Utf8(box);
  }
  EXPECT_GE(listed, 5);
  // Transfer: a pair the reading needs two rides for gets one change as its first plan, one it
  // reaches in one ride none.
  for (int rides : {1, 2}) {
    const auto pair = std::find_if(ref.pairs.begin(), ref.pairs.end(), [&](const auto& p) { return p.rides == rides; });
    ASSERT_NE(pair, ref.pairs.end()) << rides;
    box = qs_test::ResultBoxText(service, base + qs_test::Enc(pair->from) + "+" + qs_test::Enc(pair->to) + "&k=p2p",
                                 qr::QueryMode::Transfer);
    const std::u16string first = rides == 1 ? u"方案1（直达" : u"方案1（换乘1次";
    EXPECT_NE(box.find(first), std::u16string::npos) << pair->from << " > " << pair->to << "\n" << qr::Utf8(box);
  }
  EXPECT_NE(service.Get(base + "11&k=pp").body.find("数据 &copy; OpenStreetMap 贡献者 (ODbL)"), std::string::npos);
}

}  // namespace
}  // namespace qs
