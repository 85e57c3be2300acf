#include "service/sources/osm/osm_rules.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <utility>

namespace qs {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

using PlaceKey = std::pair<char, std::int64_t>;

// One stop of a route relation in member order: a stop position, its platform, or both.
struct Entry {
  PlaceKey stop{0, 0}, platform{0, 0};
  OsmRole way = OsmRole::kEmpty;  // kForwardStop / kBackwardStop: one way of a two-way relation
};

struct Point {
  std::string name;
  const OsmPlace* where = nullptr;
  int area = -1;
};

struct Draft {
  const OsmRelation* rel = nullptr;
  std::vector<std::pair<int, OsmRole>> points;  // point index, which way it serves
  bool twoWayRoles = false;                     // forward/backward stop roles
  bool plainOnly = true;                        // stops by empty roles alone (no PTv2 roles)
};

class Builder {
 public:
  Builder(const OsmData& data, City& city, OsmReport& report, const std::vector<char>* keep)
      : data_(data), city_(city), report_(report), keep_(keep) {}

  void Run() {
    ReadStopAreas();
    for (size_t i = 0; i < data_.routes.size(); ++i) {
      if (!keep_ || (*keep_)[i]) ReadRoute(data_.routes[i]);
    }
    pointOf_ = {};
    areaOf_ = {};
    MakeStations();
    points_ = {};
    MakeLines();
    // The reading's scaffolding goes before the index is built on top: the peak is the network.
    drafts_ = {};
    draftOf_ = {};
    parent_ = {};
    stationName_ = {};
    report_.lines = static_cast<int>(city_.lines.size());
    for (const Line& l : city_.lines) report_.directions += static_cast<int>(l.directions.size());
    report_.stations = static_cast<int>(city_.stops.size());
    city_.walks.resize(city_.stops.size());
  }

 private:
  const OsmPlace* Find(PlaceKey k) const {
    const auto& table = k.first == 'w' ? data_.ways : data_.nodes;
    auto it = table.find(k.second);
    return it == table.end() ? nullptr : &it->second;
  }

  void ReadStopAreas() {
    for (const OsmRelation& a : data_.stopAreas) {
      const int index = static_cast<int>(areaNames_.size());
      areaNames_.push_back(PreferredName(a.Tag("name"), a.Tag("name:zh")));
      for (const OsmMember& m : a.members) {
        if (m.type != 'r') areaOf_.emplace(PlaceKey{m.type, m.ref}, index);
      }
    }
  }

  int AreaOf(PlaceKey k) const {
    auto it = areaOf_.find(k);
    return it == areaOf_.end() ? -1 : it->second;
  }

  // Whether a stop position and the platform beside it in a route are one stop: one stop area,
  // one name, either without a name, or a few steps apart.
  bool OnePlace(PlaceKey stop, PlaceKey platform) const {
    const int area = AreaOf(stop);
    if (area >= 0 && area == AreaOf(platform)) return true;
    const OsmPlace* s = Find(stop);
    const OsmPlace* p = Find(platform);
    if (!s || !p || s->name.empty() || p->name.empty() || s->name == p->name) return true;
    return s->located && p->located && DistanceMetres(s->lat, s->lon, p->lat, p->lon) <= kPlatformMetres;
  }

  void ReadRoute(const OsmRelation& r) {
    std::vector<Entry> entries;
    Draft draft;
    draft.rel = &r;
    bool missing = false;
    for (const OsmMember& m : r.members) {
      if (m.type == 'r') continue;
      const OsmRole role = m.role;
      const PlaceKey key{m.type, m.ref};
      const OsmPlace* place = Find(key);
      if (role == OsmRole::kOther) continue;
      if (role == OsmRole::kEmpty) {
        // Route ways and untagged nodes carry empty roles too; only a stop-tagged node is a stop.
        if (m.type != 'n' || !place || !place->stopTagged) continue;
      } else {
        draft.plainOnly = false;
        if (!place) missing = true;
      }
      if (role == OsmRole::kForwardStop || role == OsmRole::kBackwardStop) draft.twoWayRoles = true;
      // A stop position and its platform come next to each other, in either order.
      if (role == OsmRole::kPlatform) {
        if (!entries.empty() && entries.back().stop.first && !entries.back().platform.first &&
            OnePlace(entries.back().stop, key)) {
          entries.back().platform = key;
        } else {
          entries.push_back(Entry{{0, 0}, key, OsmRole::kEmpty});
        }
      } else if (!entries.empty() && !entries.back().stop.first && entries.back().platform.first &&
                 OnePlace(key, entries.back().platform)) {
        entries.back().stop = key;
        entries.back().way = role;
      } else {
        entries.push_back(Entry{key, {0, 0}, role});
      }
    }
    if (missing) {
      ++report_.skipped["stops missing from the extract"];
      return;
    }
    for (const Entry& e : entries) {
      const OsmPlace* stop = e.stop.first ? Find(e.stop) : nullptr;
      const OsmPlace* platform = e.platform.first ? Find(e.platform) : nullptr;
      int area = e.stop.first ? AreaOf(e.stop) : -1;
      if (area < 0 && e.platform.first) area = AreaOf(e.platform);
      std::string name = stop ? stop->name : "";
      if (name.empty() && platform) name = platform->name;
      if (name.empty() && area >= 0) name = areaNames_[area];
      if (name.empty()) {
        ++report_.namelessStops;
        continue;
      }
      const PlaceKey key = e.stop.first ? e.stop : e.platform;
      auto [it, added] = pointOf_.emplace(key, static_cast<int>(points_.size()));
      if (added) {
        const OsmPlace* where = stop && stop->located ? stop : platform && platform->located ? platform : stop;
        points_.push_back(Point{std::move(name), where, area});
      }
      draft.points.emplace_back(it->second, e.way);
    }
    draftOf_.emplace(r.id, static_cast<int>(drafts_.size()));
    drafts_.push_back(std::move(draft));
  }

  int Root(int i) {
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }
  void Join(int a, int b) { parent_[Root(a)] = Root(b); }

  // A station: the stops of one stop area, and stops of one name a short walk apart.
  void MakeStations() {
    const int n = static_cast<int>(points_.size());
    parent_.resize(n);
    std::iota(parent_.begin(), parent_.end(), 0);
    std::map<int, int> firstInArea;
    std::map<std::string, std::vector<int>> byName;
    for (int i = 0; i < n; ++i) {
      if (points_[i].area >= 0) {
        auto [it, added] = firstInArea.emplace(points_[i].area, i);
        if (!added) Join(i, it->second);
      }
      byName[points_[i].name].push_back(i);
    }
    for (const auto& [name, same] : byName) {
      for (size_t a = 0; a < same.size(); ++a) {
        for (size_t b = a + 1; b < same.size(); ++b) {
          const OsmPlace* p = points_[same[a]].where;
          const OsmPlace* q = points_[same[b]].where;
          // Without a location there is nothing to tell them apart: one station.
          const bool near = !p || !q || !p->located || !q->located ||
                            DistanceMetres(p->lat, p->lon, q->lat, q->lon) <= kSameStationMetres;
          if (near) Join(same[a], same[b]);
        }
      }
    }
    // The station's name: its stop area's, else the name most of its stops carry.
    std::map<int, std::map<std::string, int>> names;
    std::map<int, std::string> areaName;
    for (int i = 0; i < n; ++i) {
      ++names[Root(i)][points_[i].name];
      if (points_[i].area >= 0 && !areaNames_[points_[i].area].empty()) areaName.emplace(Root(i), areaNames_[points_[i].area]);
    }
    std::map<std::string, std::vector<int>> rootsByName;
    stationName_.assign(n, "");
    for (int i = 0; i < n; ++i) {
      const int r = Root(i);
      if (!stationName_[r].empty()) continue;
      std::string best;
      if (auto a = areaName.find(r); a != areaName.end()) {
        best = a->second;
      } else {
        int count = 0;
        for (int j = i; j < n; ++j) {  // first named wins a tie: member order of the data
          if (Root(j) != r) continue;
          const int c = names[r][points_[j].name];
          if (c > count) count = c, best = points_[j].name;
        }
      }
      stationName_[r] = best;
      rootsByName[best].push_back(r);
    }
    // One name far apart is two stations: each is told by its number (a typed name still finds both).
    for (auto& [name, roots] : rootsByName) {
      if (roots.size() < 2) continue;
      for (size_t k = 0; k < roots.size(); ++k) stationName_[roots[k]] = name + "(" + std::to_string(k + 1) + ")";
    }
  }

  std::vector<int> Stations(const Draft& d, OsmRole skip, bool reverse) {
    std::vector<int> out;
    auto add = [&](const std::pair<int, OsmRole>& p) {
      if (p.second == skip && skip != OsmRole::kEmpty) return;
      const int s = city_.AddStop(stationName_[Root(p.first)]);
      if (out.empty() || out.back() != s) out.push_back(s);  // two stops of one station in a row
    };
    if (reverse) {
      for (auto it = d.points.rbegin(); it != d.points.rend(); ++it) add(*it);
    } else {
      for (const auto& p : d.points) add(p);
    }
    return out;
  }

  static int TerminalDirection(const std::vector<int>& a, const std::vector<int>& b) {
    if (b.front() == a.back() || b.back() == a.front()) return 1;
    if (b.front() == a.front() || b.back() == a.back()) return 0;
    auto ia = std::find(a.begin(), a.end(), b.front()), ib = std::find(a.begin(), a.end(), b.back());
    if (ia != a.end() && ib != a.end()) return ia < ib ? 0 : 1;
    return 1;  // a second relation of a line is its way back unless its stops say otherwise
  }

  void MakeLines() {
    struct Group {
      std::string name;
      std::vector<int> drafts;
      std::string masterName;
    };
    std::vector<Group> groups;
    std::map<std::string, int> groupOf;
    std::set<int> placed;
    for (const OsmRelation& m : data_.masters) {
      Group g{OsmLineName(m.Tag("ref"), m.Tag("name")), {}, m.Tag("name")};
      for (const OsmMember& mm : m.members) {
        auto it = mm.type == 'r' ? draftOf_.find(mm.ref) : draftOf_.end();
        if (it != draftOf_.end() && placed.insert(it->second).second) g.drafts.push_back(it->second);
      }
      if (g.drafts.empty()) continue;
      if (g.name.empty()) g.name = RouteLineName(*drafts_[g.drafts.front()].rel);
      groups.push_back(std::move(g));
    }
    // Directions without a master: one line per ref and network.
    for (size_t d = 0; d < drafts_.size(); ++d) {
      if (placed.count(static_cast<int>(d))) continue;
      const OsmRelation& r = *drafts_[d].rel;
      const std::string name = RouteLineName(r);
      const std::string key = std::string(Trim(r.Tag("ref"))).empty() ? "#" + std::to_string(r.id)
                                                                     : r.Tag("ref") + '\x1f' + r.Tag("network");
      auto [it, added] = groupOf.emplace(key, static_cast<int>(groups.size()));
      if (added) groups.push_back(Group{name, {}, {}});
      groups[it->second].drafts.push_back(static_cast<int>(d));
    }
    for (const Group& g : groups) {
      // A route with neither ref nor name is a line nobody could ask for, nor read on a page.
      if (Trim(g.name).empty()) {
        ++report_.skipped["no ref or name"];
        continue;
      }
      std::vector<std::vector<int>> patterns;
      for (int di : g.drafts) {
        const Draft& d = drafts_[di];
        // One relation for both ways: by its forward/backward roles, or, alone in its line with
        // plain stops, run back in reverse.
        const bool twoWay = d.twoWayRoles || (d.plainOnly && g.drafts.size() == 1);
        std::vector<std::vector<int>> mine;
        mine.push_back(Stations(d, twoWay ? OsmRole::kBackwardStop : OsmRole::kEmpty, false));
        if (twoWay) mine.push_back(Stations(d, OsmRole::kForwardStop, true));
        bool any = false;
        for (auto& p : mine) {
          if (p.size() < 2) continue;
          any = true;
          if (std::find(patterns.begin(), patterns.end(), p) == patterns.end()) patterns.push_back(std::move(p));
        }
        if (!any) ++report_.skipped["fewer than two named stops"];
      }
      if (patterns.empty()) continue;
      Line line{g.name, "", "", "见运营商公告", {}, {}};
      // What mappers named the line and its directions (up to a colon) finds it too.
      std::vector<std::string> names{g.masterName};
      for (int di : g.drafts) names.push_back(OsmLineName("", drafts_[di].rel->Tag("name")));
      for (std::string& n : names) {
        n = std::string(Trim(n));
        if (!n.empty() && n != line.name && std::find(line.aliases.begin(), line.aliases.end(), n) == line.aliases.end())
          line.aliases.push_back(std::move(n));
      }
      int mainOf[2] = {0, -1};
      line.directions.push_back(Direction{"上行", patterns[0], 0, -1});
      std::vector<int> dirOf(patterns.size(), 0);
      for (size_t i = 1; i < patterns.size(); ++i) {
        dirOf[i] = TerminalDirection(patterns[0], patterns[i]);
        if (dirOf[i] == 1 && mainOf[1] < 0) {
          mainOf[1] = static_cast<int>(line.directions.size());
          line.directions.push_back(Direction{"下行", patterns[i], 0, -1});
          dirOf[i] = -1;  // placed
        }
      }
      for (size_t i = 1; i < patterns.size(); ++i) {
        if (dirOf[i] < 0) continue;
        line.directions.push_back(Direction{dirOf[i] == 0 ? "上行" : "下行", patterns[i], 0, mainOf[dirOf[i]]});
      }
      city_.lines.push_back(std::move(line));
    }
  }

  static std::string RouteLineName(const OsmRelation& r) { return OsmLineName(r.Tag("ref"), r.Tag("name")); }

  const OsmData& data_;
  City& city_;
  OsmReport& report_;
  const std::vector<char>* keep_;
  std::vector<std::string> areaNames_;
  std::map<PlaceKey, int> areaOf_;
  std::vector<Point> points_;
  std::map<PlaceKey, int> pointOf_;
  std::vector<Draft> drafts_;
  std::unordered_map<std::int64_t, int> draftOf_;
  std::vector<int> parent_;
  std::vector<std::string> stationName_;
};

}  // namespace

std::string OsmRelation::Tag(std::string_view key) const {
  for (const auto& [k, v] : tags) {
    if (k == key) return v;
  }
  return {};
}

bool IsBusRouteKind(std::string_view route) {
  return route == "bus" || route == "trolleybus" || route == "share_taxi" || route == "minibus";
}

bool IsStopArea(const OsmRelation& r) { return r.Tag("type") == "public_transport" && r.Tag("public_transport") == "stop_area"; }

bool HasChinese(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0xE0 && c < 0xF0 && i + 2 < s.size()) {
      const unsigned cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6 |
                          (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      if ((cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF)) return true;
      i += 3;
    } else {
      i += c < 0x80 ? 1 : c < 0xE0 ? 2 : 4;
    }
  }
  return false;
}

std::string PreferredName(std::string_view name, std::string_view nameZh) {
  name = Trim(name);
  nameZh = Trim(nameZh);
  if (!nameZh.empty() && !HasChinese(name)) return std::string(nameZh);
  return std::string(name);
}

std::string OsmLineName(std::string_view ref, std::string_view name) {
  ref = Trim(ref);
  if (!ref.empty() && std::all_of(ref.begin(), ref.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::string(ref) + "路";
  // "1路: 甲站 => 乙站" names a direction; the line is what comes before the colon.
  name = name.substr(0, std::min(name.find(':'), name.find("：")));
  name = Trim(name);
  return std::string(name.empty() ? ref : name);
}

double DistanceMetres(double lat1, double lon1, double lat2, double lon2) {
  constexpr double kRadian = 3.14159265358979323846 / 180, kEarth = 6371000;
  const double x = (lon2 - lon1) * kRadian * std::cos((lat1 + lat2) / 2 * kRadian);
  const double y = (lat2 - lat1) * kRadian;
  return std::sqrt(x * x + y * y) * kEarth;
}

OsmRole RoleOf(std::string_view role) {
  if (role.empty()) return OsmRole::kEmpty;
  if (role == "stop" || role == "stop_entry_only" || role == "stop_exit_only") return OsmRole::kStop;
  if (role.substr(0, 8) == "platform") return OsmRole::kPlatform;
  if (role == "forward_stop" || role == "forward:stop") return OsmRole::kForwardStop;
  if (role == "backward_stop" || role == "backward:stop") return OsmRole::kBackwardStop;
  return OsmRole::kOther;
}

std::string OsmReport::Text() const {
  std::string out = std::to_string(lines) + " lines, " + std::to_string(directions) + " directions, " +
                    std::to_string(stations) + " stations";
  if (namelessStops) out += ", " + std::to_string(namelessStops) + " stops without a name left out";
  if (!skipped.empty()) {
    out += "; relations skipped:";
    bool first = true;
    for (const auto& [why, n] : skipped) {
      out += (first ? " " : ", ") + std::to_string(n) + " (" + why + ")";
      first = false;
    }
  }
  return out;
}

void BuildOsmCity(const OsmData& data, City& city, OsmReport& report, const std::vector<char>* keep) {
  Builder(data, city, report, keep).Run();
}

}  // namespace qs
