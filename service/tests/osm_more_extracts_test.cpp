// A second real extract, of the older tagging scheme and cut by its edge: the bus routes of
// OpenStreetMap's Liechtenstein of 2015 (osm/README.md), most lines one relation for both ways
// with forward_stop/backward_stop roles listed in riding order, nine running on into Switzerland
// and Austria past the extract's edge, one line of another network under a route master. Lines,
// directions, stations and fewest rides for a fixed sample of pairs are checked against an
// independent reading (osm/osm_reference.py), and the three queries through the running service.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "base/u16.h"
#include "live_service.h"
#include "service/model/route_planner.h"
#include "service/model/city_finish.h"
#include "service/sources/osm/osm_loader.h"

namespace qs {
namespace {

const std::string kExtract = std::string(QR_OSM_FIXTURES) + "/liechtenstein-bus.osm.pbf";

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, sep);) out.push_back(part);
  return out;
}

struct Reference {
  // Line name -> its directions (sorted, tab-separated), one entry per line: the same name may
  // come twice (one ref in two networks).
  std::multimap<std::string, std::string> lines;
  std::map<std::string, std::string> from;  // line name -> the relations it was read from
  int stations = 0, cut = 0;
  struct Pair {
    std::string from, to;
    int rides;
  };
  std::vector<Pair> pairs;
};

const Reference& ReadReference() {
  static const Reference ref = [] {
    Reference r;
    const std::string cmd = "python3 " + std::string(QR_OSM_FIXTURES) + "/osm_reference.py " + kExtract;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::string out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    EXPECT_EQ(pclose(p), 0) << "the independent reading failed: " << cmd;
    for (const std::string& row : Split(out, '\n')) {
      const size_t tab = row.find('\t');
      if (row.rfind("line ", 0) == 0) {
        r.lines.emplace(row.substr(5, tab - 5), row.substr(tab + 1));
      } else if (row.rfind("from ", 0) == 0) {
        r.from[row.substr(5, tab - 5)] = row.substr(tab + 1);
      } else if (row.rfind("stations ", 0) == 0) {
        r.stations = std::stoi(row.substr(9));
      } else if (row.rfind("cut ", 0) == 0) {
        r.cut = std::stoi(row.substr(4));
      } else if (row.rfind("pair ", 0) == 0) {
        const auto f = Split(row.substr(5), '\t');
        if (f.size() == 3) r.pairs.push_back({f[0], f[1], std::stoi(f[2])});
      }
    }
    return r;
  }();
  return ref;
}

std::multimap<std::string, std::string> LinesOf(const City& city) {
  std::multimap<std::string, std::string> lines;
  for (const Line& l : city.lines) {
    std::vector<std::string> dirs;
    for (const Direction& d : l.directions) {
      std::string s;
      for (int stop : d.stops) s += (s.empty() ? "" : "|") + city.stops[stop];
      dirs.push_back(s);
    }
    std::sort(dirs.begin(), dirs.end());
    std::string joined;
    for (const auto& d : dirs) joined += (joined.empty() ? "" : "\t") + d;
    lines.emplace(l.name, joined);
  }
  return lines;
}

// Where two readings differ, line by line, with the relations the reference read the line from,
// so a failure says which relation to look at.
std::string Differences(const std::multimap<std::string, std::string>& service, const Reference& ref) {
  std::string out;
  std::vector<std::string> names;
  for (const auto& [name, _] : service) names.push_back(name);
  for (const auto& [name, _] : ref.lines) names.push_back(name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) {
    auto dirs = [&name](const std::multimap<std::string, std::string>& m) {
      std::vector<std::string> v;
      for (auto [at, end] = m.equal_range(name); at != end; ++at) v.push_back(at->second);
      std::sort(v.begin(), v.end());
      return v;
    };
    const auto ours = dirs(service), theirs = dirs(ref.lines);
    if (ours == theirs) continue;
    out += "line " + name + " (relations " + (ref.from.count(name) ? ref.from.at(name) : std::string("none")) + ")\n";
    for (const auto& d : ours) out += "  service:   " + d + "\n";
    for (const auto& d : theirs) out += "  reference: " + d + "\n";
  }
  return out;
}

TEST(OsmMoreExtracts, OlderSchemeLinesCutByTheEdgeAgreeWithAnIndependentReading) {
  std::string error;
  OsmReport report;
  auto city = LoadOsmCity(kExtract, "北京", "1", "6", &report, &error);
  ASSERT_TRUE(city) << error;
  FinishCity(*city, {0});  // no walks: the independent reading has none
  const Reference& ref = ReadReference();
  ASSERT_FALSE(ref.lines.empty());
  std::printf("load report: %s\n", report.Text().c_str());
  std::printf("reference: %zu lines, %d stations, %d relations cut by the edge\n", ref.lines.size(), ref.stations,
              ref.cut);

  const auto lines = LinesOf(*city);
  EXPECT_TRUE(lines == ref.lines) << Differences(lines, ref);
  EXPECT_EQ(static_cast<int>(city->stops.size()), ref.stations);
  // The extract's nine lines that leave it are served by the part inside, not skipped.
  EXPECT_GE(ref.cut, 9);
  EXPECT_EQ(report.skipped.count("stops missing from the extract"), 0u) << report.Text();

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
  for (int rides = 1; rides <= 3; ++rides) EXPECT_GT(byRides[rides], 0) << rides;
  std::printf("sampled pairs by fewest rides: none %d, 1: %d, 2: %d, 3: %d\n", byRides[0], byRides[1], byRides[2],
              byRides[3]);
}

TEST(OsmMoreExtracts, TheServiceAnswersTheThreeQueriesFromTheExtract) {
  const Reference& ref = ReadReference();
  ASSERT_EQ(ref.lines.count("11路"), 1u);
  qs_test::ServiceProcess service({"--osm", "6=" + kExtract});
  ASSERT_TRUE(service.running()) << service.startOutput();
  const std::string base = "/search.php?p=1&cid=6&enc=utf8&q=";
  using qr::U16;

  // Line: 11路 runs from the edge at Balzers to the edge at Schaanwald and back, both directions
  // the reading found, split where the relation turns.
  const std::vector<std::string> dirs = Split(ref.lines.find("11路")->second, '\t');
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
