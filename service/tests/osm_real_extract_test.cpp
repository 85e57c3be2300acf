// A real extract (the bus routes of OpenStreetMap's Monaco, cut as osm/README.md says): lines,
// stations and fewest rides for a fixed sample of pairs checked against an independent reading
// (osm/osm_reference.py over `osmium cat` XML), and the three queries through the running service.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "base/u16.h"
#include "live_service.h"
#include "service/model/route_planner.h"
#include "service/model/city_finish.h"
#include "service/sources/osm/osm_loader.h"

namespace qs {
namespace {

const std::string kExtract = std::string(QR_OSM_FIXTURES) + "/monaco-bus.osm.pbf";

struct Reference {
  std::map<std::string, std::string> lines;  // name -> its directions, sorted, tab-separated
  int stations = 0;
  struct Pair {
    std::string from, to;
    int rides;
  };
  std::vector<Pair> pairs;
};

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, sep);) out.push_back(part);
  return out;
}

Reference ReadReference() {
  Reference ref;
  const std::string cmd = "python3 " + std::string(QR_OSM_FIXTURES) + "/osm_reference.py " + kExtract;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return ref;
  std::string out;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  EXPECT_EQ(pclose(p), 0) << "the independent reading failed: " << cmd;
  for (const std::string& row : Split(out, '\n')) {
    if (row.rfind("line ", 0) == 0) {
      const size_t tab = row.find('\t');
      ref.lines[row.substr(5, tab - 5)] = row.substr(tab + 1);
    } else if (row.rfind("stations ", 0) == 0) {
      ref.stations = std::stoi(row.substr(9));
    } else if (row.rfind("pair ", 0) == 0) {
      const auto f = Split(row.substr(5), '\t');
      if (f.size() == 3) ref.pairs.push_back({f[0], f[1], std::stoi(f[2])});
    }
  }
  return ref;
}

TEST(OsmRealExtract, LinesStationsAndRidesAgreeWithAnIndependentReading) {
  std::string error;
  OsmReport report;
  auto city = LoadOsmCity(kExtract, "北京", "1", "6", &report, &error);
  ASSERT_TRUE(city) << error;
  FinishCity(*city, {0});  // no walks: the independent reading has none
  const Reference ref = ReadReference();
  ASSERT_FALSE(ref.lines.empty());
  std::printf("load report: %s\n", report.Text().c_str());

  std::map<std::string, std::string> lines;
  for (const Line& l : city->lines) {
    std::vector<std::string> dirs;
    for (const Direction& d : l.directions) {
      std::string s;
      for (int stop : d.stops) s += (s.empty() ? "" : "|") + city->stops[stop];
      dirs.push_back(s);
    }
    std::sort(dirs.begin(), dirs.end());
    std::string joined;
    for (const auto& d : dirs) joined += (joined.empty() ? "" : "\t") + d;
    lines[l.name] = joined;
  }
  EXPECT_EQ(lines, ref.lines);
  EXPECT_EQ(static_cast<int>(city->stops.size()), ref.stations);

  int byRides[4] = {0, 0, 0, 0};
  for (const auto& pair : ref.pairs) {
    SCOPED_TRACE(pair.from + " > " + pair.to);
    const std::vector<int> from = MatchStops(*city, pair.from), to = MatchStops(*city, pair.to);
    ASSERT_FALSE(from.empty());
    ASSERT_FALSE(to.empty());
    const std::vector<Plan> plans = PlanRoutes(*city, from, to);
    EXPECT_EQ(plans.empty() ? 0 : plans[0].Transfers() + 1, pair.rides);
    ++byRides[pair.rides];
  }
  for (int rides = 1; rides <= 2; ++rides) EXPECT_GT(byRides[rides], 0) << rides;
  std::printf("%zu lines, %d stations; sampled pairs by fewest rides: none %d, 1: %d, 2: %d, 3: %d\n",
              ref.lines.size(), ref.stations, byRides[0], byRides[1], byRides[2], byRides[3]);
}

TEST(OsmRealExtract, TheServiceAnswersTheThreeQueriesFromTheExtract) {
  const Reference ref = ReadReference();
  ASSERT_TRUE(ref.lines.count("1路"));
  qs_test::ServiceProcess service({"--osm", "6=" + kExtract});
  ASSERT_TRUE(service.running()) << service.startOutput();
  EXPECT_NE(service.startOutput().find("osm: 北京 (cid 6) from "), std::string::npos) << service.startOutput();
  const std::string base = "/search.php?p=1&cid=6&enc=utf8&q=";
  using qr::U16;

  // Line: both directions the reading found, the page's "-" showing as "→" (within names too:
  // "Monte-Carlo" reads "Monte→Carlo", as the program shows it).
  std::u16string box = qs_test::ResultBoxText(service, base + qs_test::Enc("1") + "&k=pp", qr::QueryMode::Line);
  for (std::string dir : Split(ref.lines.at("1路"), '\t')) {
    for (size_t at; (at = dir.find_first_of("|-")) != std::string::npos;) dir.replace(at, 1, "→");
    EXPECT_NE(box.find(U16("：" + dir + "\r\n")), std::u16string::npos) << dir << "\n" << qr::Utf8(box);
  }
  // Station: a stop of 1路 lists it.
  const std::string stop = Split(Split(ref.lines.at("1路"), '\t')[0], '|')[1];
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
