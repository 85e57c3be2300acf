#include "service/sources/osm/osm_rules.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <unordered_map>
#include <utility>

namespace qs {
namespace {

using PlaceKey = std::pair<char, std::int64_t>;

// Which way a stop of a relation for both directions serves.
enum class Way : char { kBoth, kForward, kBackward };

// One stop of a route relation in member order: a stop position, its platform, or both; or a
// node the extract does not hold (`gap`), which may have been a stop beyond its edge.
struct Entry {
  PlaceKey stop{0, 0}, platform{0, 0};
  OsmRole way = OsmRole::kEmpty;  // kForwardStop / kBackwardStop: one way of a two-way relation
  bool gap = false;
};

struct Point {
  std::string name;
  const OsmPlace* where = nullptr;
  int area = -1;
};

struct Draft {
  const OsmRelation* rel = nullptr;
  std::string name, ref, network;          // name as PreferredName; network: else the operator
  std::vector<std::pair<int, Way>> points;  // point index (-1: beyond the edge), which way it serves
  bool twoWayRoles = false;                 // forward/backward stop roles
  bool plainOnly = true;                    // stops by empty roles alone (no PTv2 roles)
  bool cut = false;                         // some of its stops lie beyond the extract's edge
};

// A stop of a relation as a station (the root of its points; -1 beyond the edge), which way it serves.
struct Visit {
  int station;
  Way way;
};

// Stops passed on the way out and again this near on the way back are one stop seen from both
// sides of the road, where their names differ.
constexpr double kMirrorMetres = 150;
constexpr double kRadian = 3.14159265358979323846 / 180, kEarthMetres = 6371000;
constexpr double kMetresPerDegree = kEarthMetres * kRadian;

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
    stationWhere_ = {};
    report_.lines = static_cast<int>(city_.lines.size());
    for (const Line& l : city_.lines) report_.directions += static_cast<int>(l.directions.size());
    report_.stations = static_cast<int>(city_.stops.size());
    city_.walks.resize(city_.stops.size());
    city_.where.resize(city_.stops.size());
  }

 private:
  const OsmPlace* Find(PlaceKey k) const {
    if (!k.first) return nullptr;
    const auto& table = k.first == 'w' ? data_.ways : data_.nodes;
    auto it = table.find(k.second);
    return it == table.end() ? nullptr : &it->second;
  }

  // A text as read, made UTF-8 where it is not (pages and keys assume it); `name`: counted.
  std::string Clean(std::string s, bool name) {
    if (RepairUtf8(s) && name) ++report_.repairedNames;
    return s;
  }
  std::string NameOf(const OsmRelation& r) { return Clean(PreferredNameOf([&](const char* k) { return r.Tag(k); }), true); }
  std::string RefOf(const OsmRelation& r) { return Clean(std::string(Trim(r.Tag("ref"))), false); }
  std::string NetworkOf(const OsmRelation& r) {
    std::string n(Trim(r.Tag("network")));
    if (n.empty()) n = Trim(r.Tag("operator"));
    return Clean(std::move(n), false);
  }

  void ReadStopAreas() {
    for (const OsmRelation& a : data_.stopAreas) {
      const int index = static_cast<int>(areaNames_.size());
      areaNames_.push_back(NameOf(a));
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
    for (const OsmMember& m : r.members) {
      if (m.type == 'r') continue;
      const OsmRole role = m.role;
      const PlaceKey key{m.type, m.ref};
      const OsmPlace* place = Find(key);
      if (role == OsmRole::kOther) continue;
      if (role == OsmRole::kEmpty) {
        // Route ways and untagged nodes carry empty roles too; only a stop-tagged node is a stop.
        if (m.type != 'n') continue;
        if (!place) {
          entries.push_back(Entry{key, {0, 0}, role, true});
          continue;
        }
        if (!place->stopTagged) continue;
      } else {
        draft.plainOnly = false;
      }
      if (role == OsmRole::kForwardStop || role == OsmRole::kBackwardStop) draft.twoWayRoles = true;
      // A stop position and its platform come next to each other, in either order.
      if (role == OsmRole::kPlatform) {
        if (!entries.empty() && !entries.back().gap && entries.back().stop.first && !entries.back().platform.first &&
            OnePlace(entries.back().stop, key)) {
          entries.back().platform = key;
        } else {
          entries.push_back(Entry{{0, 0}, key, OsmRole::kEmpty});
        }
      } else if (!entries.empty() && !entries.back().gap && !entries.back().stop.first && entries.back().platform.first &&
                 OnePlace(key, entries.back().platform)) {
        entries.back().stop = key;
        entries.back().way = role;
      } else {
        entries.push_back(Entry{key, {0, 0}, role});
      }
    }
    for (const Entry& e : entries) {
      const OsmPlace* stop = Find(e.stop);
      const OsmPlace* platform = Find(e.platform);
      const Way way = e.way == OsmRole::kForwardStop ? Way::kForward : e.way == OsmRole::kBackwardStop ? Way::kBackward : Way::kBoth;
      // A stop beyond the extract's edge: kept as a gap, so that each direction keeps the
      // longest run of its stops the extract holds (MakeLines).
      if (e.gap || (!stop && !platform)) {
        draft.cut = true;
        draft.points.emplace_back(-1, way);
        continue;
      }
      int area = e.stop.first ? AreaOf(e.stop) : -1;
      if (area < 0 && e.platform.first) area = AreaOf(e.platform);
      std::string name = stop ? stop->name : "";
      if (name.empty() && platform) name = platform->name;
      if (name.empty() && area >= 0) name = areaNames_[area];
      if (name.empty()) {
        ++report_.namelessStops;
        continue;
      }
      const PlaceKey key = e.stop.first && stop ? e.stop : e.platform;
      auto [it, added] = pointOf_.emplace(key, static_cast<int>(points_.size()));
      if (added) {
        const OsmPlace* where = stop && stop->located ? stop : platform && platform->located ? platform : stop;
        points_.push_back(Point{Clean(std::move(name), true), where, area});
      }
      draft.points.emplace_back(it->second, way);
    }
    draft.name = NameOf(r);
    draft.ref = RefOf(r);
    draft.network = NetworkOf(r);
    draftOf_.emplace(r.id, static_cast<int>(drafts_.size()));
    drafts_.push_back(std::move(draft));
  }

  int Root(int i) {
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }
  void Join(int a, int b) {
    a = Root(a), b = Root(b);
    if (a != b) parent_[a] = b;
  }
  bool Located(int i) const { return points_[i].where && points_[i].where->located; }
  double Metres(int a, int b) const {
    const OsmPlace& p = *points_[a].where;
    const OsmPlace& q = *points_[b].where;
    return DistanceMetres(p.lat, p.lon, q.lat, q.lon);
  }

  // Joins the stops of one name a short walk apart, over a grid rather than pair by pair: a
  // name like 公交站 is carried by thousands of stops in a province. Rows are cells of latitude;
  // within a row, columns are cells of longitude as wide as at the row's edge nearest the
  // equator, so that two stops of one cell are always within kSameStationMetres and a stop's
  // neighbours lie at most two rows and two columns away.
  void JoinNear(const std::vector<int>& same) {
    if (same.size() < 2) return;
    // Without a location there is nothing to tell them apart: one station.
    if (!std::all_of(same.begin(), same.end(), [&](int i) { return Located(i); })) {
      for (int i : same) Join(i, same.front());
      return;
    }
    constexpr double kCell = kSameStationMetres / 1.5;
    auto rowOf = [](double lat) { return static_cast<std::int64_t>(std::floor(lat * kMetresPerDegree / kCell)); };
    auto columnOf = [](std::int64_t row, double lon) {
      const double a = static_cast<double>(row) * kCell / kMetresPerDegree, b = a + kCell / kMetresPerDegree;
      const double nearest = a <= 0 && b >= 0 ? 0 : std::min(std::abs(a), std::abs(b));
      return static_cast<std::int64_t>(std::floor(lon * kMetresPerDegree * std::cos(nearest * kRadian) / kCell));
    };
    struct Cell {
      std::int64_t row, column;
      int point;
    };
    std::vector<Cell> cells;
    std::vector<int> polar;  // near a pole columns narrow to nothing: those go pair by pair
    for (int i : same) {
      const OsmPlace& p = *points_[i].where;
      if (std::abs(p.lat) <= 89 && std::abs(p.lon) <= 180) {
        const std::int64_t row = rowOf(p.lat);
        cells.push_back(Cell{row, columnOf(row, p.lon), i});
      } else {
        polar.push_back(i);
      }
    }
    auto before = [](const Cell& a, const Cell& b) {
      return a.row != b.row ? a.row < b.row : a.column != b.column ? a.column < b.column : a.point < b.point;
    };
    std::sort(cells.begin(), cells.end(), before);
    for (size_t k = 1; k < cells.size(); ++k) {
      if (cells[k].row == cells[k - 1].row && cells[k].column == cells[k - 1].column) Join(cells[k].point, cells[k - 1].point);
    }
    for (const Cell& c : cells) {
      const double lon = points_[c.point].where->lon;
      for (std::int64_t row = c.row - 2; row <= c.row + 2; ++row) {
        const std::int64_t column = columnOf(row, lon);
        auto from = std::lower_bound(cells.begin(), cells.end(), Cell{row, column - 2, -1}, before);
        auto to = std::lower_bound(from, cells.end(), Cell{row, column + 3, -1}, before);
        for (auto it = from; it != to;) {
          auto cellEnd = std::find_if(it, to, [&](const Cell& x) { return x.column != it->column; });
          if (Root(it->point) != Root(c.point)) {
            for (auto q = it; q != cellEnd; ++q) {
              if (Metres(c.point, q->point) <= kSameStationMetres) {
                Join(c.point, q->point);
                break;
              }
            }
          }
          it = cellEnd;
        }
      }
    }
    for (int p : polar) {
      for (int q : same) {
        if (q != p && Root(p) != Root(q) && Metres(p, q) <= kSameStationMetres) Join(p, q);
      }
    }
  }

  // A station: the stops of one stop area, and stops of one name a short walk apart.
  void MakeStations() {
    const int n = static_cast<int>(points_.size());
    parent_.resize(n);
    std::iota(parent_.begin(), parent_.end(), 0);
    std::vector<int> firstInArea(areaNames_.size(), -1);
    std::unordered_map<std::string_view, std::vector<int>> byName;
    for (int i = 0; i < n; ++i) {
      if (const int a = points_[i].area; a >= 0) {
        if (firstInArea[a] < 0) firstInArea[a] = i;
        else Join(i, firstInArea[a]);
      }
      byName[points_[i].name].push_back(i);
    }
    for (const auto& [name, same] : byName) JoinNear(same);
    byName = {};
    // Each station's stops together, in point order (the data's member order).
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> root(n);
    for (int i = 0; i < n; ++i) root[i] = Root(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return root[a] < root[b]; });
    stationName_.assign(n, "");
    stationWhere_.assign(n, StopPoint{});
    std::vector<std::pair<int, int>> firsts;  // first point, station
    for (size_t from = 0; from < order.size();) {
      size_t to = from;
      while (to < order.size() && root[order[to]] == root[order[from]]) ++to;
      const int r = root[order[from]];
      // The station's name: its stop area's, else the name most of its stops carry, the first
      // named winning a tie.
      std::string best;
      for (size_t k = from; k < to && best.empty(); ++k) {
        if (const int a = points_[order[k]].area; a >= 0) best = areaNames_[a];
      }
      if (best.empty()) {
        std::unordered_map<std::string_view, int> count;
        int most = 0;
        for (size_t k = from; k < to; ++k) most = std::max(most, ++count[points_[order[k]].name]);
        for (size_t k = from; k < to && best.empty(); ++k) {
          if (count[points_[order[k]].name] == most) best = points_[order[k]].name;
        }
      }
      for (size_t k = from; k < to; ++k) {
        if (Located(order[k])) {
          const OsmPlace& p = *points_[order[k]].where;
          stationWhere_[r] = StopPoint{p.lat, p.lon, true};
          break;
        }
      }
      stationName_[r] = std::move(best);
      firsts.emplace_back(order[from], r);
      from = to;
    }
    // One name far apart is two stations: each is told by its number (a typed name still finds
    // both), numbered in the order the data first names them.
    std::sort(firsts.begin(), firsts.end());
    std::unordered_map<std::string, std::vector<int>> rootsByName;
    for (const auto& [first, r] : firsts) rootsByName[stationName_[r]].push_back(r);
    for (auto& [name, roots] : rootsByName) {
      if (roots.size() < 2) continue;
      for (size_t k = 0; k < roots.size(); ++k) stationName_[roots[k]] = name + "(" + std::to_string(k + 1) + ")";
    }
  }

  // ---- Directions of one relation ----

  bool Near(int a, int b, double metres) const {
    if (a < 0 || b < 0) return false;
    if (a == b) return true;
    const StopPoint &p = stationWhere_[a], &q = stationWhere_[b];
    return p.located && q.located && DistanceMetres(p.lat, p.lon, q.lat, q.lon) <= metres;
  }
  double PathMetres(const std::vector<int>& stations) const {
    double sum = 0;
    const StopPoint* last = nullptr;
    for (int s : stations) {
      if (s < 0 || !stationWhere_[s].located) continue;
      if (last) sum += DistanceMetres(last->lat, last->lon, stationWhere_[s].lat, stationWhere_[s].lon);
      last = &stationWhere_[s];
    }
    return sum;
  }

  static std::vector<int> Stations(const std::vector<Visit>& seq, size_t from, size_t to, Way skip) {
    std::vector<int> out;
    for (size_t k = from; k < to; ++k) {
      if (seq[k].way != skip && (out.empty() || out.back() != seq[k].station)) out.push_back(seq[k].station);
    }
    return out;
  }

  // Plain stops that go out to a far end and come back: the list is the order the bus rides
  // them both ways. Returns the turn's position, or 0 when the list reads one way. The way back
  // is told by its stops: most of those after the first stop that comes back to one passed
  // before retrace the way out, in reverse order, by station or a few steps across the road.
  size_t MirrorTurn(const std::vector<int>& s) const {
    const size_t n = s.size();
    if (n < 5 || n > 2000) return 0;  // beyond that, a list no bus rides twice over
    auto backTo = [&](size_t k, size_t before) {  // the latest of s[0, before) that s[k] comes back to
      for (size_t i = before; i-- > 0;) {
        if (Near(s[i], s[k], kMirrorMetres)) return static_cast<int>(i);
      }
      return -1;
    };
    size_t j = 2;
    while (j < n && backTo(j, j - 1) < 0) ++j;
    if (j == n) return 0;
    int matched = 0, first = -1, last = -1;
    for (size_t k = j; k < n; ++k) {
      const int i = backTo(k, j - 1);
      if (i < 0) continue;
      ++matched;
      if (first < 0) first = i;
      last = i;
    }
    if (matched < 2 || 2 * static_cast<size_t>(matched) < n - j || first <= last) return 0;
    // The turn: the stop farthest from the first before the way back begins (the one just
    // before it where that cannot be told).
    size_t turn = j - 1;
    if (s[0] >= 0 && stationWhere_[s[0]].located) {
      double far = -1;
      for (size_t k = 1; k < j; ++k) {
        if (s[k] < 0 || !stationWhere_[s[k]].located) continue;
        const StopPoint &a = stationWhere_[s[0]], &b = stationWhere_[s[k]];
        const double d = DistanceMetres(a.lat, a.lon, b.lat, b.lon);
        if (d > far) far = d, turn = k;
      }
    }
    return turn;
  }

  // forward_stop/backward_stop: the backward stops come either where they lie along the way out,
  // to be run back in reverse, or as one block after the far end in the order the bus rides
  // them (the way out, then the way back). A block in riding order starts by the far end and
  // ends by the start: told by the stations the way out shares with it, else by where they are.
  std::vector<std::vector<int>> RoleDirections(const std::vector<Visit>& seq) const {
    const size_t n = seq.size();
    std::vector<int> out = Stations(seq, 0, n, Way::kBackward);
    std::vector<int> back = Stations(seq, 0, n, Way::kForward);
    std::reverse(back.begin(), back.end());
    size_t q = 0;
    while (q < n && seq[q].way != Way::kBackward) ++q;
    const int start = FirstHeld(seq, 0, n);
    // A block: after the first backward stop, every stop the extract holds serves the way back
    // only, but the first stop again (the bus back where it set out).
    bool block = q < n && q >= 2;
    for (size_t k = q; block && k < n; ++k) {
      block = seq[k].station < 0 || seq[k].way == Way::kBackward || seq[k].station == start;
    }
    if (!block) return {out, back};
    // The stops both ways just before the block (the far end) start the way back; those before
    // the first forward stop (the near end) end it.
    size_t far = q, near = 0;
    while (far > 0 && seq[far - 1].way == Way::kBoth) --far;
    while (near < q && seq[near].way == Way::kBoth) ++near;
    if (far == 0) far = q - 1, near = 1;  // no forward stop: the first and the last before the block
    std::vector<int> riding = Stations(seq, far, n, Way::kForward);
    if (riding.back() != start) {
      for (size_t k = near; k-- > 0;) {
        if (riding.back() != seq[k].station) riding.push_back(seq[k].station);
      }
    }
    std::vector<int> ridingOut = Stations(seq, 0, q, Way::kBackward);
    int u = -1, v = -1;
    for (size_t k = q; k < n; ++k) {
      if (seq[k].station < 0 || seq[k].way != Way::kBackward) continue;
      if (u < 0) u = seq[k].station;
      v = seq[k].station;
    }
    const int end = LastHeld(seq, 0, q);
    int verdict = 0;  // 1: riding order, -1: along the way out
    const auto iu = std::find(out.begin(), out.end(), u), iv = std::find(out.begin(), out.end(), v);
    if (u != v && iu != out.end() && iv != out.end()) verdict = iu > iv ? 1 : -1;
    auto located = [&](int s) { return s >= 0 && stationWhere_[s].located; };
    auto metres = [&](int a, int b) {
      const StopPoint &x = stationWhere_[a], &y = stationWhere_[b];
      return DistanceMetres(x.lat, x.lon, y.lat, y.lon);
    };
    if (!verdict && u != v && located(start) && located(end) && located(u) && located(v)) {
      const double riddenBack = metres(end, u) + metres(v, start), alongOut = metres(end, v) + metres(u, start);
      if (riddenBack != alongOut) verdict = riddenBack < alongOut ? 1 : -1;
    }
    if (!verdict) {
      const double r = PathMetres(riding), b = PathMetres(back);
      if (r > 0 && b > 0 && r != b) verdict = r < b ? 1 : -1;
    }
    // A block after the far end that nothing tells apart is read as listed: the way back.
    if (verdict >= 0) return {ridingOut, riding};
    // A block listed the way out: the far end, the block reversed, the near end.
    std::vector<int> reversed = Stations(seq, far, q, Way::kForward);
    for (size_t k = n; k-- > q;) {
      if (seq[k].way == Way::kBackward && (reversed.empty() || reversed.back() != seq[k].station)) reversed.push_back(seq[k].station);
    }
    for (size_t k = near; k-- > 0;) {
      if (reversed.empty() || reversed.back() != seq[k].station) reversed.push_back(seq[k].station);
    }
    return {ridingOut, reversed};
  }

  static int FirstHeld(const std::vector<Visit>& seq, size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      if (seq[k].station >= 0) return seq[k].station;
    }
    return -1;
  }
  static int LastHeld(const std::vector<Visit>& seq, size_t from, size_t to) {
    for (size_t k = to; k-- > from;) {
      if (seq[k].station >= 0) return seq[k].station;
    }
    return -1;
  }

  // One relation's directions, a stop beyond the extract's edge as -1: by its forward/backward
  // roles; or, alone in its line with plain stops, listed in riding order (split at the turn) or
  // one way (the way back its reverse). A loop runs one way only: roundtrip=yes, or the way out
  // ending where it starts with no backward stops and no way back retracing it.
  std::vector<std::vector<int>> Directions(const Draft& d, bool alone) {
    std::vector<Visit> seq;
    for (const auto& [point, way] : d.points) {
      const int s = point < 0 ? -1 : Root(point);
      if (!seq.empty() && seq.back().station == s) {
        if (seq.back().way != way) seq.back().way = Way::kBoth;
      } else {
        seq.push_back(Visit{s, way});
      }
    }
    if (seq.empty()) return {};
    std::vector<int> out = Stations(seq, 0, seq.size(), Way::kBackward);
    if (Trim(d.rel->Tag("roundtrip")) == "yes") return {out};
    // Backward stops are the mapper's word that the bus also runs the other way, loop or not;
    // plain stops that retrace their way out are the way back, even when they end where they began.
    const bool backward = std::any_of(seq.begin(), seq.end(), [](const Visit& v) { return v.way == Way::kBackward; });
    const bool closed = out.size() > 2 && out.front() >= 0 && out.front() == out.back();
    const bool plainAlone = !d.twoWayRoles && d.plainOnly && alone;
    if (plainAlone) {
      if (const size_t turn = MirrorTurn(out)) return {{out.begin(), out.begin() + turn + 1}, {out.begin() + turn, out.end()}};
    }
    if (closed && !backward) return {out};
    if (d.twoWayRoles) return RoleDirections(seq);
    if (!plainAlone) return {out};
    std::vector<int> back(out.rbegin(), out.rend());
    return {out, back};
  }

  // The longest run of stops the extract holds (the first of equal runs).
  static std::vector<int> HeldRun(const std::vector<int>& stations) {
    size_t best = 0, size = 0;
    for (size_t i = 0, from = 0; i <= stations.size(); ++i) {
      if (i < stations.size() && stations[i] >= 0) continue;
      if (i - from > size) best = from, size = i - from;
      from = i + 1;
    }
    return {stations.begin() + best, stations.begin() + best + size};
  }

  static int TerminalDirection(const std::vector<int>& a, const std::vector<int>& b) {
    if (b.front() == a.back() || b.back() == a.front()) return 1;
    if (b.front() == a.front() || b.back() == a.back()) return 0;
    auto ia = std::find(a.begin(), a.end(), b.front()), ib = std::find(a.begin(), a.end(), b.back());
    if (ia != a.end() && ib != a.end()) return ia < ib ? 0 : 1;
    return 1;  // a second relation of a line is its way back unless its stops say otherwise
  }

  // ---- Lines ----

  struct Group {
    std::vector<int> drafts;
    const OsmRelation* master = nullptr;
    std::string masterName, ref, network;
  };

  static std::string RefKey(std::string_view ref) {
    ref = Trim(ref);
    if (EndsWith(ref, "路")) ref.remove_suffix(std::string_view("路").size());
    return std::string(ref);
  }

  std::vector<Group> MakeGroups() {
    std::vector<Group> groups;
    std::vector<char> placed(drafts_.size(), 0);
    for (const OsmRelation& m : data_.masters) {
      Group g;
      for (const OsmMember& mm : m.members) {
        auto it = mm.type == 'r' ? draftOf_.find(mm.ref) : draftOf_.end();
        if (it != draftOf_.end() && !placed[it->second]) placed[it->second] = 1, g.drafts.push_back(it->second);
      }
      if (g.drafts.empty()) continue;
      const Draft& first = drafts_[g.drafts.front()];
      g.master = &m;
      g.masterName = NameOf(m);
      g.ref = RefOf(m);
      if (g.ref.empty()) g.ref = first.ref;
      g.network = NetworkOf(m);
      if (g.network.empty()) g.network = first.network;
      groups.push_back(std::move(g));
    }
    // Directions without a master: one line per ref and network.
    std::map<std::string, int> groupOf;
    for (size_t d = 0; d < drafts_.size(); ++d) {
      if (placed[d]) continue;
      const Draft& r = drafts_[d];
      const std::string key = r.ref.empty() ? "#" + std::to_string(r.rel->id) : RefKey(r.ref) + '\x1f' + r.network;
      auto [it, added] = groupOf.emplace(key, static_cast<int>(groups.size()));
      if (added) groups.push_back(Group{{}, nullptr, {}, r.ref, r.network});
      groups[it->second].drafts.push_back(static_cast<int>(d));
    }
    // A direction mapped without the network its line's other direction names joins that line
    // when its stops say it is one: stations in common, or the other's ends reversed.
    std::vector<char> gone(groups.size(), 0);
    for (size_t g = 0; g < groups.size(); ++g) {
      if (groups[g].master || !groups[g].network.empty() || groups[g].ref.empty()) continue;
      const std::set<int> mine = StationsOf(groups[g]);
      const auto [myFirst, myLast] = Ends(groups[g]);
      int best = -1;
      size_t bestShared = 0;
      for (size_t h = 0; h < groups.size(); ++h) {
        if (h == g || gone[h] || groups[h].network.empty() || RefKey(groups[h].ref) != RefKey(groups[g].ref)) continue;
        const std::set<int> theirs = StationsOf(groups[h]);
        size_t shared = 0;
        for (int s : mine) shared += theirs.count(s);
        const auto [first, last] = Ends(groups[h]);
        if (shared < 2 && !(myFirst >= 0 && myFirst == last && myLast == first)) continue;
        if (best < 0 || shared > bestShared) best = static_cast<int>(h), bestShared = shared;
      }
      if (best < 0) continue;
      auto& into = groups[best].drafts;
      into.insert(into.end(), groups[g].drafts.begin(), groups[g].drafts.end());
      gone[g] = 1;
    }
    std::vector<Group> out;
    for (size_t g = 0; g < groups.size(); ++g) {
      if (!gone[g]) out.push_back(std::move(groups[g]));
    }
    return out;
  }

  std::set<int> StationsOf(const Group& g) {
    std::set<int> out;
    for (int d : g.drafts) {
      for (const auto& p : drafts_[d].points) {
        if (p.first >= 0) out.insert(Root(p.first));
      }
    }
    return out;
  }
  std::pair<int, int> Ends(const Group& g) {
    const auto& points = drafts_[g.drafts.front()].points;
    auto held = [&](int p) { return p < 0 ? -1 : Root(p); };
    if (points.empty()) return {-1, -1};
    return {held(points.front().first), held(points.back().first)};
  }

  int StopOf(int station) {
    const int s = city_.AddStop(stationName_[station]);
    if (static_cast<int>(city_.where.size()) <= s) city_.where.resize(s + 1);
    city_.where[s] = stationWhere_[station];
    return s;
  }

  void MakeLines() {
    struct Made {
      Line line;
      std::string own;  // what mappers named it, before a colon
      std::vector<std::string> names;
    };
    std::vector<Made> made;
    for (const Group& g : MakeGroups()) {
      const Draft& first = drafts_[g.drafts.front()];
      std::string name = g.master ? OsmLineName(g.ref, g.masterName) : OsmLineName(first.ref, first.name);
      if (Trim(name).empty()) name = OsmLineName(first.ref, first.name);
      // A route with neither ref nor name is a line nobody could ask for, nor read on a page.
      if (Trim(name).empty()) {
        ++report_.skipped["no ref or name"];
        continue;
      }
      std::vector<std::vector<int>> patterns;
      for (int di : g.drafts) {
        const Draft& d = drafts_[di];
        bool any = false;
        for (const std::vector<int>& listed : Directions(d, g.drafts.size() == 1)) {
          const std::vector<int> stations = HeldRun(listed);
          if (stations.size() < 2) continue;
          any = true;
          std::vector<int> p;
          for (int s : stations) p.push_back(StopOf(s));
          if (std::find(patterns.begin(), patterns.end(), p) == patterns.end()) patterns.push_back(std::move(p));
        }
        if (!any) ++report_.skipped[d.cut ? "stops missing from the extract" : "fewer than two named stops"];
        else if (d.cut) ++report_.cut;
      }
      if (patterns.empty()) continue;
      Made m{Line{name, "", "", "见运营商公告", {}, {}, g.ref, g.network}, {}, {}};
      m.own = OsmLineName("", g.master ? g.masterName : first.name);
      if (m.own.empty()) m.own = OsmLineName("", first.name);
      // What mappers named the line and its directions (up to a colon) finds it too.
      m.names.push_back(g.masterName);
      for (int di : g.drafts) m.names.push_back(OsmLineName("", drafts_[di].name));
      Line& line = m.line;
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
      made.push_back(std::move(m));
    }
    // Lines of different networks that would read alike: the city's main network (the one with
    // most lines) and lines without a network keep the name riders know; the others go by what
    // mappers named them, else by their network before it (机场巴士1路).
    std::map<std::string, int> perNetwork;
    for (const Made& m : made) {
      if (!m.line.network.empty()) ++perNetwork[m.line.network];
    }
    std::string mainNetwork;
    int most = 0;
    for (const auto& [network, n] : perNetwork) {
      if (n > most) most = n, mainNetwork = network;
    }
    std::map<std::string, std::vector<size_t>> byName;
    std::set<std::string> taken;
    for (size_t i = 0; i < made.size(); ++i) {
      byName[made[i].line.name].push_back(i);
      taken.insert(made[i].line.name);
    }
    for (auto& [name, lines] : byName) {
      if (lines.size() < 2) continue;
      auto keeper = std::find_if(lines.begin(), lines.end(), [&](size_t i) { return made[i].line.network == mainNetwork; });
      if (keeper == lines.end()) {
        keeper = std::find_if(lines.begin(), lines.end(), [&](size_t i) { return made[i].line.network.empty(); });
      }
      const std::string keptNetwork = made[keeper == lines.end() ? lines.front() : *keeper].line.network;
      for (size_t i : lines) {
        Line& l = made[i].line;
        if (l.network == keptNetwork) continue;
        std::string other = made[i].own;
        if (other.empty() || taken.count(other)) other = l.network + name;
        if (l.network.empty() || taken.count(other)) continue;
        l.name = other;
        taken.insert(other);
      }
    }
    for (Made& m : made) {
      Line& line = m.line;
      for (std::string& n : m.names) {
        n = std::string(Trim(n));
        if (!n.empty() && n != line.name && std::find(line.aliases.begin(), line.aliases.end(), n) == line.aliases.end())
          line.aliases.push_back(std::move(n));
      }
      city_.lines.push_back(std::move(line));
    }
  }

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
  std::vector<std::string> stationName_;  // per station (the root point)
  std::vector<StopPoint> stationWhere_;
};

}  // namespace

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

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
  // "1路: 甲站 => 乙站" names a direction; the line is what comes before the colon. A ref with
  // more after its number (300快内) goes by that name too.
  name = name.substr(0, std::min(name.find(':'), name.find("：")));
  name = Trim(name);
  if (!ref.empty()) {
    // The mapper's own word for the line where it is just the ref and a suffix (BRT1线, 3号线).
    for (std::string_view tail : {"路", "线", "号线"}) {
      if (name.size() == ref.size() + tail.size() && name.substr(0, ref.size()) == ref && EndsWith(name, tail))
        return std::string(name);
    }
    // A number, or a number after a prefix riders say with it (K1, 快1, 夜2): 路 follows.
    if (ref.back() >= '0' && ref.back() <= '9') return std::string(ref) + "路";
    if (EndsWith(ref, "路") || EndsWith(ref, "线")) return std::string(ref);
  }
  return std::string(name.empty() ? ref : name);
}

bool RepairUtf8(std::string& s) {
  std::string out;
  bool bad = false;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t size = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range (no overlong forms, no surrogates)
    if (c < 0x80) size = 1;
    else if (c >= 0xC2 && c <= 0xDF) size = 2;
    else if (c >= 0xE0 && c <= 0xEF) size = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4) size = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
    size_t k = size ? 1 : 0;
    for (; k < size && i + k < s.size(); ++k) {
      const unsigned char b = static_cast<unsigned char>(s[i + k]);
      if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) break;
    }
    if (size && k == size) {
      out.append(s, i, size);
      i += size;
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD for the bad byte, or the start of a sequence cut short
      bad = true;
      i += std::max<size_t>(k, 1);
    }
  }
  if (bad) s = std::move(out);
  return bad;
}

double DistanceMetres(double lat1, double lon1, double lat2, double lon2) {
  const double x = (lon2 - lon1) * kRadian * std::cos((lat1 + lat2) / 2 * kRadian);
  const double y = (lat2 - lat1) * kRadian;
  return std::sqrt(x * x + y * y) * kEarthMetres;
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
  if (repairedNames) out += ", " + std::to_string(repairedNames) + " names not in UTF-8 repaired";
  if (cut) out += ", " + std::to_string(cut) + " relations cut by the extract's edge (the stops inside kept)";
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
