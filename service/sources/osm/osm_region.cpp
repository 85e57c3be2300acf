#include "service/sources/osm/osm_region.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

namespace qs {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

void OsmBoundary::Add(std::vector<std::pair<double, double>> way) {
  for (const auto& [lat, lon] : way) {
    minLat = std::min(minLat, lat), maxLat = std::max(maxLat, lat);
    minLon = std::min(minLon, lon), maxLon = std::max(maxLon, lon);
  }
  ways.push_back(std::move(way));
}

bool OsmBoundary::Holds(double lat, double lon) const {
  if (lat < minLat || lat > maxLat || lon < minLon || lon > maxLon) return false;
  bool inside = false;
  for (const auto& w : ways) {
    for (size_t i = 1; i < w.size(); ++i) {
      const auto& [aLat, aLon] = w[i - 1];
      const auto& [bLat, bLon] = w[i];
      if ((aLat > lat) != (bLat > lat) && lon < aLon + (lat - aLat) * (bLon - aLon) / (bLat - aLat)) inside = !inside;
    }
  }
  return inside;
}

std::string CityNameKey(std::string_view name) {
  name = Trim(name);
  for (std::string_view tail : {"自治州", "地区", "市", "盟"}) {
    if (name.size() > tail.size() && name.substr(name.size() - tail.size()) == tail) {
      name.remove_suffix(tail.size());
      break;
    }
  }
  return std::string(name);
}

std::string OsmRegionReport::Text() const {
  std::string out;
  for (const auto& [city, r] : cities) out += (out.empty() ? "" : "; ") + city + ": " + r.Text();
  if (!unplaced.empty()) {
    out += (out.empty() ? "" : "; ") + std::to_string(unplaced.size()) + " lines in no catalogue city's boundary:";
    for (size_t i = 0; i < unplaced.size() && i < 20; ++i) out += (i ? ", " : " ") + unplaced[i];
    if (unplaced.size() > 20) out += ", ...";
  }
  return out;
}

std::vector<City> BuildOsmRegion(const OsmData& data, const std::vector<OsmCatalogueCity>& catalogue,
                                 OsmRegionReport& report) {
  // Each boundary's catalogue city, the innermost (highest admin_level) first.
  std::vector<std::pair<const OsmBoundary*, size_t>> bounds;
  for (const OsmBoundary& b : data.boundaries) {
    for (size_t c = 0; c < catalogue.size(); ++c) {
      if (CityNameKey(b.name) == CityNameKey(catalogue[c].name)) {
        bounds.emplace_back(&b, c);
        break;
      }
    }
  }
  std::stable_sort(bounds.begin(), bounds.end(),
                   [](const auto& a, const auto& b) { return a.first->adminLevel > b.first->adminLevel; });
  auto cityAt = [&](const OsmPlace& p) -> int {
    if (!p.located) return -1;
    for (const auto& [b, c] : bounds) {
      if (b->Holds(p.lat, p.lon)) return static_cast<int>(c);
    }
    return -1;
  };
  // Votes per route: its stop nodes' cities.
  std::vector<std::map<int, int>> votes(data.routes.size());
  for (size_t r = 0; r < data.routes.size(); ++r) {
    for (const OsmMember& m : data.routes[r].members) {
      if (m.type != 'n') continue;
      auto it = data.nodes.find(m.ref);
      if (it == data.nodes.end() || !it->second.stopTagged) continue;
      if (const int c = cityAt(it->second); c >= 0) ++votes[r][c];
    }
  }
  // A line under a route master goes whole: its routes' votes together.
  std::unordered_map<std::int64_t, size_t> routeIndex;
  for (size_t r = 0; r < data.routes.size(); ++r) routeIndex.emplace(data.routes[r].id, r);
  std::vector<int> cityOf(data.routes.size(), -1);
  std::vector<char> inMaster(data.routes.size(), 0);
  auto winner = [](const std::map<int, int>& v) {
    int best = -1, count = 0;
    for (const auto& [c, n] : v) {
      if (n > count) best = c, count = n;
    }
    return best;
  };
  for (const OsmRelation& m : data.masters) {
    std::map<int, int> sum;
    std::vector<size_t> members;
    for (const OsmMember& mm : m.members) {
      auto it = mm.type == 'r' ? routeIndex.find(mm.ref) : routeIndex.end();
      if (it == routeIndex.end() || inMaster[it->second]) continue;
      inMaster[it->second] = 1;
      members.push_back(it->second);
      for (const auto& [c, n] : votes[it->second]) sum[c] += n;
    }
    const int c = winner(sum);
    for (size_t r : members) cityOf[r] = c;
    if (c < 0 && !members.empty()) report.unplaced.push_back(OsmLineName(m.Tag("ref"), m.Tag("name")));
  }
  for (size_t r = 0; r < data.routes.size(); ++r) {
    if (inMaster[r]) continue;
    cityOf[r] = winner(votes[r]);
    if (cityOf[r] < 0) report.unplaced.push_back(OsmLineName(data.routes[r].Tag("ref"), data.routes[r].Tag("name")));
  }
  std::sort(report.unplaced.begin(), report.unplaced.end());
  report.unplaced.erase(std::unique(report.unplaced.begin(), report.unplaced.end()), report.unplaced.end());
  std::vector<City> cities;
  for (size_t c = 0; c < catalogue.size(); ++c) {
    std::vector<char> keep(data.routes.size(), 0);
    bool any = false;
    for (size_t r = 0; r < data.routes.size(); ++r) any |= (keep[r] = cityOf[r] == static_cast<int>(c)) != 0;
    if (!any) continue;
    City city;
    city.name = catalogue[c].name;
    city.province = catalogue[c].province;
    city.cid = catalogue[c].cid;
    OsmReport r;
    BuildOsmCity(data, city, r, &keep);
    if (city.lines.empty()) continue;
    city.BuildIndex();
    report.cities.emplace_back(city.name + " (cid " + city.cid + ")", r);
    cities.push_back(std::move(city));
  }
  return cities;
}

}  // namespace qs
