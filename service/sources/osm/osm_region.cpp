#include "service/sources/osm/osm_region.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

namespace qs {
namespace {

size_t Characters(std::string_view utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Removes `tail` when at least two characters stay: 沙县, 芒市 and 勉县 are names whole.
bool Strip(std::string_view& name, std::string_view tail) {
  if (!EndsWith(name, tail) || Characters(name.substr(0, name.size() - tail.size())) < 2) return false;
  name.remove_suffix(tail.size());
  return true;
}

// The nationalities an autonomous prefecture, county or banner names before 自治州 (大理白族,
// 恩施土家族苗族, 伊犁哈萨克): with 族, or, where the name has more than one character, without.
constexpr std::string_view kNationalities[] = {
    "蒙古", "回", "藏", "维吾尔", "苗", "彝", "壮", "布依", "朝鲜", "满", "侗", "瑶", "白", "土家", "哈尼",
    "哈萨克", "傣", "黎", "傈僳", "佤", "畲", "高山", "拉祜", "水", "东乡", "纳西", "景颇", "柯尔克孜", "土",
    "达斡尔", "仫佬", "羌", "布朗", "撒拉", "毛南", "仡佬", "锡伯", "阿昌", "普米", "塔吉克", "怒", "乌孜别克",
    "俄罗斯", "鄂温克", "德昂", "保安", "裕固", "京", "塔塔尔", "独龙", "鄂伦春", "赫哲", "门巴", "珞巴", "基诺"};

void StripNationalities(std::string_view& name) {
  for (bool more = true; more;) {
    more = false;
    for (std::string_view n : kNationalities) {
      const std::string withZu = std::string(n) + "族";
      if (Strip(name, withZu) || (Characters(n) > 1 && Strip(name, n))) {
        more = true;
        break;
      }
    }
  }
}

// Cities renamed (or merged) since the catalogue was made: today's name, the catalogue's.
constexpr std::pair<std::string_view, std::string_view> kRenamed[] = {
    {"襄阳", "襄樊"},    // 襄樊市 renamed 襄阳市, State Council approval 2010
    {"普洱", "思茅"},    // 思茅市 renamed 普洱市, State Council approval 2007 (its old seat is 思茅区)
    {"芒市", "潞西"},    // 潞西市 renamed 芒市, State Council approval 2010
    {"米东", "米泉"},    // 米泉市 merged with 乌鲁木齐's 东山区 into 米东区, State Council approval 2007
    {"黄岛", "胶南"},    // 胶南市 merged into 青岛's 黄岛区, State Council approval 2012
    {"旅顺口", "旅顺"},  // not renamed: the district's official name, of which the catalogue's is short
};

}  // namespace

std::string CityNameKey(std::string_view name) {
  name = Trim(name);
  bool autonomous = false;
  for (std::string_view tail : {"特别行政区", "自治州", "自治县", "自治旗", "地区", "市", "盟", "县", "区"}) {
    if (Strip(name, tail)) {
      autonomous = tail.substr(0, 6) == "自治";
      break;
    }
  }
  if (autonomous) StripNationalities(name);
  for (const auto& [today, catalogue] : kRenamed) {
    if (name == today) return std::string(catalogue);
  }
  return std::string(name);
}

void OsmBoundary::AddPoint(std::int32_t lat, std::int32_t lon) {
  points.push_back(lat);
  points.push_back(lon);
  minLat = std::min(minLat, lat), maxLat = std::max(maxLat, lat);
  minLon = std::min(minLon, lon), maxLon = std::max(maxLon, lon);
}

void OsmBoundary::EndWay() {
  const uint32_t start = wayStart.empty() ? 0 : wayStart.back();
  if (points.size() - start < 4) {
    points.resize(start);  // fewer than two points: no edge (its corner stays in the box, harmlessly)
    return;
  }
  wayStart.push_back(static_cast<uint32_t>(points.size()));
}

bool OsmBoundary::Holds(double lat, double lon) const {
  const double y = lat * 1e7, x = lon * 1e7;
  if (Ways() == 0 || y < minLat || y > maxLat || x < minLon || x > maxLon) return false;
  bool inside = false;
  for (size_t w = 0; w + 1 < wayStart.size(); ++w) {
    for (size_t i = wayStart[w] + 2; i < wayStart[w + 1]; i += 2) {
      const double aLat = points[i - 2], aLon = points[i - 1], bLat = points[i], bLon = points[i + 1];
      if ((aLat > y) != (bLat > y) && x < aLon + (y - aLat) * (bLon - aLon) / (bLat - aLat)) inside = !inside;
    }
  }
  return inside;
}

bool OsmBoundary::IsDistrict() const {
  const std::string_view n = Trim(name);
  return EndsWith(n, "区") && !EndsWith(n, "地区") && !EndsWith(n, "自治区") && !EndsWith(n, "特别行政区");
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

std::vector<int> PlaceRoutes(const OsmData& data, const std::vector<OsmBoundary>& boundaries,
                             const std::vector<SourceCity>& cities, std::vector<char>* hasBoundary,
                             std::vector<std::string>* unplaced) {
  std::vector<std::string> keys;
  for (const SourceCity& c : cities) keys.push_back(CityNameKey(c.name));
  struct Bound {
    const OsmBoundary* boundary;
    int city;
    bool district;
  };
  std::vector<Bound> bounds;
  for (const OsmBoundary& b : boundaries) {
    const auto at = std::find(keys.begin(), keys.end(), CityNameKey(b.name));
    if (at != keys.end()) bounds.push_back({&b, static_cast<int>(at - keys.begin()), b.IsDistrict()});
  }
  // A district that shares its name with a catalogue city elsewhere (北京's 朝阳区, 辽源's 西安区)
  // is not that city where the city has a boundary of its own; where it has none (江苏's 通州, now
  // a district of 南通) the district is all there is of it.
  std::vector<char> whole(cities.size(), 0);
  for (const Bound& b : bounds) whole[b.city] |= !b.district;
  std::erase_if(bounds, [&](const Bound& b) { return b.district && whole[b.city]; });
  if (hasBoundary) {
    hasBoundary->assign(cities.size(), 0);
    for (const Bound& b : bounds) (*hasBoundary)[b.city] = 1;
  }
  // A stop belongs to the innermost boundary holding it (a county-level city inside its
  // prefecture); a district only where no other boundary holds it.
  std::stable_sort(bounds.begin(), bounds.end(), [](const Bound& a, const Bound& b) {
    if (a.district != b.district) return !a.district;
    return a.boundary->adminLevel > b.boundary->adminLevel;
  });
  auto cityAt = [&](const OsmPlace& p) -> int {
    if (!p.located) return -1;
    for (const Bound& b : bounds) {
      if (b.boundary->Holds(p.lat, p.lon)) return b.city;
    }
    return -1;
  };
  // Votes per route: its stop nodes' cities.
  std::vector<std::map<int, int>> votes(data.routes.size());
  for (size_t r = 0; r < data.routes.size() && !bounds.empty(); ++r) {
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
  std::vector<std::string> none;
  std::vector<std::string>& out = unplaced ? *unplaced : none;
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
    if (c < 0 && !members.empty()) out.push_back(OsmLineName(m.Tag("ref"), m.Tag("name")));
  }
  for (size_t r = 0; r < data.routes.size(); ++r) {
    if (inMaster[r]) continue;
    cityOf[r] = winner(votes[r]);
    if (cityOf[r] < 0) out.push_back(OsmLineName(data.routes[r].Tag("ref"), data.routes[r].Tag("name")));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return cityOf;
}

std::vector<City> BuildOsmRegion(const OsmData& data, std::vector<OsmBoundary> boundaries,
                                 const std::vector<SourceCity>& catalogue, OsmRegionReport& report) {
  const std::vector<int> cityOf = PlaceRoutes(data, boundaries, catalogue, nullptr, &report.unplaced);
  std::vector<OsmBoundary>().swap(boundaries);  // placed: the lines need them no more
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
    report.cities.emplace_back(city.name + " (cid " + city.cid + ")", r);
    cities.push_back(std::move(city));
  }
  return cities;
}

}  // namespace qs
