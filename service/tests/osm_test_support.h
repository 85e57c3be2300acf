// What the OpenStreetMap tests share: a city described line by line, and the independent reading
// of an extract (osm/osm_reference.py over `osmium cat` XML) read into the same shapes.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "service/model/city_data.h"
#include "service/model/route_planner.h"

namespace qs_test {

inline std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, sep);) out.push_back(part);
  return out;
}

inline std::string StopsOf(const qs::City& c, const qs::Direction& d, const char* sep = "-") {
  std::string out;
  for (int s : d.stops) out += (out.empty() ? "" : sep) + c.stops[s];
  return out;
}

// Every line as "name: label stops ...", a variant's label marked with "~".
inline std::string Describe(const qs::City& c) {
  std::string out;
  for (const qs::Line& l : c.lines) {
    out += l.name + ":";
    for (const qs::Direction& d : l.directions) out += " " + d.label + (d.variantOf >= 0 ? "~" : "") + " " + StopsOf(c, d);
    out += "\n";
  }
  return out;
}

// Line name -> its directions ("a|b|c", sorted, tab-separated), one entry per line: a name may
// come twice (one ref in two networks).
using LineTable = std::multimap<std::string, std::string>;

inline LineTable LinesOf(const qs::City& city) {
  LineTable lines;
  for (const qs::Line& l : city.lines) {
    std::vector<std::string> dirs;
    for (const qs::Direction& d : l.directions) dirs.push_back(StopsOf(city, d, "|"));
    std::sort(dirs.begin(), dirs.end());
    std::string joined;
    for (const auto& d : dirs) joined += (joined.empty() ? "" : "\t") + d;
    lines.emplace(l.name, joined);
  }
  return lines;
}

struct OsmReference {
  LineTable lines;
  std::map<std::string, std::string> from;  // line name -> the relations it was read from
  int stations = 0, cut = 0;
  struct Pair {
    std::string from, to;
    int rides;
  };
  std::vector<Pair> pairs;  // a fixed sample, with the fewest rides between them (0: none)
};

inline OsmReference ReadOsmReference(const std::string& extract) {
  OsmReference r;
  const std::string cmd = "python3 " + std::string(QR_OSM_FIXTURES) + "/osm_reference.py " + extract;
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
}

// Where two readings differ, line by line, with the relations the reference read the line from,
// so a failure says which relation to look at.
inline std::string Differences(const LineTable& service, const OsmReference& ref) {
  std::string out;
  std::vector<std::string> names;
  for (const auto& line : service) names.push_back(line.first);
  for (const auto& line : ref.lines) names.push_back(line.first);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) {
    auto dirs = [&name](const LineTable& m) {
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

// The planner's fewest rides for each sampled pair against the reading's; how many pairs needed
// none (no plan), one, two and three rides.
inline std::array<int, 4> CheckPairs(const qs::City& city, const OsmReference& ref) {
  std::array<int, 4> byRides{};
  for (const auto& pair : ref.pairs) {
    SCOPED_TRACE(pair.from + " > " + pair.to);
    const std::vector<int> from = qs::MatchStops(city, pair.from), to = qs::MatchStops(city, pair.to);
    EXPECT_FALSE(from.empty());
    EXPECT_FALSE(to.empty());
    const std::vector<qs::Plan> plans = qs::PlanRoutes(city, from, to);
    EXPECT_EQ(plans.empty() ? 0 : plans[0].Transfers() + 1, pair.rides);
    if (pair.rides >= 0 && pair.rides < 4) ++byRides[pair.rides];
  }
  return byRides;
}

}  // namespace qs_test
