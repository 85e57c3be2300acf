/*
 * Turns a GTFS feed into a City. A Loader reads stops.txt, routes.txt, trips.txt and
 * stop_times.txt, then the optional transfers.txt and feed_info.txt or agency.txt, in that order,
 * and each file resolves ids against maps filled by the files before it. Each trip's stops
 * collapse into stations, and the trip counts toward a stop pattern keyed by route, direction and
 * station sequence. BuildLines then groups the patterns by route into lines, with a main pattern
 * for each direction and the rest as variants. LoadGtfsCity turns any FeedError into an error
 * string and returns nothing.
 */
#include "service/sources/gtfs/gtfs_loader.h"

#include <algorithm>
#include <climits>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "service/sources/gtfs/feed_error.h"
#include "service/sources/gtfs/gtfs_tables.h"

namespace qs {
namespace {

// Seconds after midnight of "H:MM:SS" (hours may pass 24); -1 when empty or malformed.
int Seconds(std::string_view t) {
  // Up to three digit groups split by colons, with spaces ignored anywhere: "25:07:30" gives
  // 25*3600 + 7*60 + 30 = 90450. Capping each group at 100000 keeps the sum within int.
  int parts[3] = {0, 0, 0};
  int n = 0;
  bool digit = false;
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      parts[n] = parts[n] * 10 + (c - '0');
      digit = true;
      if (parts[n] > 100000) return -1;
    } else if (c == ':' && digit && n < 2) {
      ++n;
      digit = false;
    } else if (c != ' ') {
      return -1;
    }
  }
  // Exactly three groups, the last with a digit: "8:30" and "8:30:" both give -1.
  if (n != 2 || !digit) return -1;
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

// Hours and minutes, with seconds dropped and hours not wrapped: 90450 is 1507 minutes, so the
// result is "25:07".
std::string Clock(int seconds) {
  const int minutes = seconds / 60;
  std::string mm = std::to_string(minutes % 60);
  return std::to_string(minutes / 60) + ":" + (mm.size() == 1 ? "0" + mm : mm);
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

struct FeedStop {
  std::string name;
  int parent = -1;
  int station = -1;  // the city stop, given once a trip or transfer uses it
  StopPoint where;   // stop_lat / stop_lon where both are numbers in range
};

// from_chars, not strtod: a decimal point whatever the process's locale.
bool Degrees(std::string_view s, double* out) {
  // from_chars takes no leading plus sign. The whole text must be the number, so "12.5x" fails.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

StopPoint PointOf(std::string_view lat, std::string_view lon) {
  StopPoint p;
  if (!Degrees(lat, &p.lat) || !Degrees(lon, &p.lon)) return {};
  // Out-of-range values and exactly 0,0 count as no location, and then StopPoint{} is returned
  // instead of the parsed numbers.
  p.located = p.lat >= -90 && p.lat <= 90 && p.lon >= -180 && p.lon <= 180 && !(p.lat == 0 && p.lon == 0);
  return p.located ? p : StopPoint{};
}

struct FeedRoute {
  std::string name;
  std::string ref;       // route_short_name, where given
  std::string longName;  // route_long_name where a short name is given too: another name to find it by
  int first = INT_MAX, last = -1;  // departures from trips' first stops
};

// One distinct stop pattern (route, direction, station sequence) and the number of trips that ran
// it.
struct PatternStats {
  int route = 0, direction = -1;  // direction_id, -1 when the feed gives none
  std::vector<int> stations;
  int trips = 0;
};

// Every file a load may open: a folder's check watches these.
const std::vector<std::string> kFeedFileNames = {"stops.txt", "routes.txt", "trips.txt", "stop_times.txt",
                                                 "transfers.txt", "feed_info.txt", "agency.txt"};

// Holds the id maps and per-trip tables that later files resolve against. Run's order is required:
// trips need routes, stop times need trips and stops, and transfers need the stations that stop
// times assign.
class Loader {
 public:
  Loader(FeedFiles& files, City& city, const std::function<void(const std::string&)>& betweenReads)
      : files_(files), city_(city), betweenReads_(betweenReads) {}

  void Run() {
    ReadStops();
    Between("stops.txt");
    ReadRoutes();
    Between("routes.txt");
    ReadTrips();
    Between("trips.txt");
    ReadStopTimes();
    ReadTransfers();
    Between("transfers.txt");
    ReadPublisher();
    files_.CheckUnchanged();  // before anything is built from what was read
    BuildLines();
    // Gives every station a walk list, empty if need be, even when transfers.txt is absent.
    city_.walks.resize(city_.stops.size());
  }

 private:
  // `name` has been read; the next file is not open yet.
  void Between(const std::string& name) {
    if (betweenReads_) betweenReads_(name);
  }

  // For the files a load cannot do without: if one is absent, this throws.
  CsvTable Table(const std::string& name) {
    std::unique_ptr<ByteSource> src = files_.Open(name);
    if (!src) throw FeedError(name + ": missing from the feed");
    return CsvTable(std::move(src), name);
  }

  void ReadStops() {
    CsvTable t = Table("stops.txt");
    const int id = t.Require("stop_id"), name = t.Require("stop_name"), parent = t.Column("parent_station");
    const int lat = t.Column("stop_lat"), lon = t.Column("stop_lon");
    struct ParentRef {
      int stop;
      std::string id;
      long line;
    };
    std::vector<ParentRef> parents;  // resolved once every stop is known: parents may come later
    while (t.Next()) {
      std::string key(t.Field(id));
      if (key.empty()) t.Fail("empty stop_id");
      // A stop's index is its position in stops_, recorded in stopIds_. A duplicate id fails.
      if (!stopIds_.emplace(key, static_cast<int>(stops_.size())).second) t.Fail("stop_id " + key + " appears twice");
      // The line is kept so that a parent which does not resolve is reported where it was written.
      if (!t.Field(parent).empty()) parents.push_back({static_cast<int>(stops_.size()), std::string(t.Field(parent)), t.line()});
      stops_.push_back(FeedStop{Trimmed(t.Field(name)), -1, -1, PointOf(Trimmed(t.Field(lat)), Trimmed(t.Field(lon)))});
    }
    for (const ParentRef& ref : parents) {
      auto it = stopIds_.find(ref.id);
      if (it == stopIds_.end())
        throw FeedError("stops.txt: line " + std::to_string(ref.line) + ": parent_station " + ref.id + " is not a stop");
      stops_[ref.stop].parent = it->second;
    }
  }

  // The city stop a feed stop belongs to: its top parent's name (its own when the parent has none).
  int Station(int stop) {
    FeedStop& s = stops_[stop];
    // Cached, so each feed stop asks city_.AddStop only once.
    if (s.station >= 0) return s.station;
    int top = stop;
    // Climbs at most four parent links, which also bounds the loop. For example, stop A with
    // parent B, whose parent C has none, ends at C after two steps.
    for (int depth = 0; depth < 4 && stops_[top].parent >= 0; ++depth) top = stops_[top].parent;
    // Stops whose top ancestors share a name pass that same name to city_.AddStop.
    std::string name = stops_[top].name.empty() ? s.name : stops_[top].name;
    if (name.empty()) name = "#" + std::to_string(stop);  // a nameless node: still a place to pass
    s.station = city_.AddStop(name);
    // A station is where its first stop (or that stop's parent) is: walks are measured from there.
    if (city_.where.size() <= static_cast<size_t>(s.station)) city_.where.resize(s.station + 1);
    // Only the first located position is kept: the top ancestor's if it has one, else this stop's
    // own.
    if (!city_.where[s.station].located) city_.where[s.station] = stops_[top].where.located ? stops_[top].where : s.where;
    return s.station;
  }

  void ReadRoutes() {
    CsvTable t = Table("routes.txt");
    const int id = t.Require("route_id"), shortName = t.Column("route_short_name"), longName = t.Column("route_long_name");
    // A -1 column reads as empty, so one name column is enough.
    if (shortName < 0 && longName < 0) t.Fail("routes.txt needs route_short_name or route_long_name");
    while (t.Next()) {
      std::string key(t.Field(id));
      std::string ref = Trimmed(t.Field(shortName));
      std::string longText = Trimmed(t.Field(longName));
      std::string name = ref.empty() ? longText : ref;
      if (name.empty()) t.Fail("route " + key + " has neither a short nor a long name");
      if (!routeIds_.emplace(key, static_cast<int>(routes_.size())).second) t.Fail("route_id " + key + " appears twice");
      // The long name is kept as an alias only beside a different short name. Short "12" with long
      // "Harbour Loop" keeps it; a long name of "12" drops it.
      if (ref.empty() || longText == ref) longText.clear();
      routes_.push_back(FeedRoute{std::move(name), std::move(ref), std::move(longText)});
    }
  }

  void ReadTrips() {
    CsvTable t = Table("trips.txt");
    const int route = t.Require("route_id"), id = t.Require("trip_id"), dir = t.Column("direction_id");
    while (t.Next()) {
      auto r = routeIds_.find(std::string(t.Field(route)));
      if (r == routeIds_.end()) t.Fail("route_id " + std::string(t.Field(route)) + " is not in routes.txt");
      const std::string_view d = t.Field(dir);
      // Empty is stored as -1 (no direction), and "0" or "1" as 0 or 1.
      if (d != "" && d != "0" && d != "1") t.Fail("direction_id must be 0 or 1, not " + std::string(d));
      // A trip's index is its position in tripRoute_ and tripDirection_.
      if (!tripIds_.emplace(std::string(t.Field(id)), static_cast<int>(tripRoute_.size())).second)
        t.Fail("trip_id " + std::string(t.Field(id)) + " appears twice");
      tripRoute_.push_back(r->second);
      tripDirection_.push_back(static_cast<signed char>(d.empty() ? -1 : d[0] - '0'));
    }
  }

  struct TimedStop {
    int sequence, stop, departure;
  };

  // stop_times.txt is read once, trip by trip, when its rows come grouped by trip (as feeds
  // write them); a feed that scatters a trip's rows is read again and sorted in memory.
  void ReadStopTimes() {
    const bool grouped = ReadStopTimesPass(false);
    Between("stop_times.txt");
    if (grouped) return;
    // The partial first pass already added patterns and first/last times. They are cleared, and
    // each route is reset to its names, so nothing counts twice. Stations stay, since Station
    // caches them.
    patterns_.clear();
    patternIds_.clear();
    for (FeedRoute& r : routes_) r = FeedRoute{r.name, r.ref, r.longName};
    (void)ReadStopTimesPass(true);  // always completes
    Between("stop_times.txt");
  }

  bool ReadStopTimesPass(bool scattered) {
    CsvTable t = Table("stop_times.txt");
    const int trip = t.Require("trip_id"), stop = t.Require("stop_id"), seq = t.Require("stop_sequence");
    const int dep = t.Column("departure_time"), arr = t.Column("arrival_time");
    // Marks trips already finished in the grouped pass. Meeting one again means its rows were
    // split, and the pass returns false.
    std::vector<char> done(tripRoute_.size(), 0);
    std::vector<std::pair<int, TimedStop>> all;  // scattered feeds only
    std::vector<TimedStop> rows;
    int current = -1;
    std::string lastTripKey;
    while (t.Next()) {
      const std::string_view tripKey = t.Field(trip);
      // A new trip starts when trip_id differs from the previous row's, which saves a map lookup
      // on every row.
      if (current < 0 || tripKey != lastTripKey) {
        auto it = tripIds_.find(std::string(tripKey));
        if (it == tripIds_.end()) t.Fail("trip_id " + std::string(tripKey) + " is not in trips.txt");
        if (!scattered) {
          // The previous trip is complete once the next one begins.
          if (current >= 0) FinishTrip(current, rows);
          if (done[it->second]) return false;
          done[it->second] = 1;
        }
        current = it->second;
        lastTripKey.assign(tripKey);
      }
      auto s = stopIds_.find(std::string(t.Field(stop)));
      if (s == stopIds_.end()) t.Fail("stop_id " + std::string(t.Field(stop)) + " is not in stops.txt");
      const std::string_view seqText = t.Field(seq);
      int sequence = 0;
      for (char c : seqText) {
        // The cap keeps sequence*10+9 within int: a value past 100000000 fails before it is
        // multiplied.
        if (c < '0' || c > '9' || sequence > 100000000) t.Fail("stop_sequence must be a whole number, not " + std::string(seqText));
        sequence = sequence * 10 + (c - '0');
      }
      if (seqText.empty()) t.Fail("empty stop_sequence");
      int departure = Seconds(t.Field(dep));
      // Falls back to the arrival time. If both are missing or malformed, -1 is left: the row
      // still orders the trip but never sets first or last bus.
      if (departure < 0) departure = Seconds(t.Field(arr));
      const TimedStop row{sequence, s->second, departure};
      if (scattered) {
        all.push_back({current, row});
      } else {
        rows.push_back(row);
      }
    }
    if (!scattered) {
      if (current >= 0) FinishTrip(current, rows);
      return true;
    }
    // A stable sort by trip index keeps each trip's rows in file order, so FinishTrip's stable
    // sort breaks ties as the single pass would.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < all.size();) {
      size_t j = i;
      while (j < all.size() && all[j].first == all[i].first) rows.push_back(all[j++].second);
      FinishTrip(all[i].first, rows);
      i = j;
    }
    return true;
  }

  // Turns one trip's rows into a stop pattern and counts it; clears `rows`.
  void FinishTrip(int trip, std::vector<TimedStop>& rows) {
    // Stable: rows with equal stop_sequence keep their file order.
    std::stable_sort(rows.begin(), rows.end(), [](const TimedStop& a, const TimedStop& b) { return a.sequence < b.sequence; });
    std::vector<int> stations;
    for (const TimedStop& r : rows) {
      const int st = Station(r.stop);
      if (stations.empty() || stations.back() != st) stations.push_back(st);  // two stops of one station in a row
    }
    const int route = tripRoute_[trip];
    // Only the departure at the sorted first stop counts toward first and last bus.
    if (!rows.empty() && rows.front().departure >= 0) {
      routes_[route].first = std::min(routes_[route].first, rows.front().departure);
      routes_[route].last = std::max(routes_[route].last, rows.front().departure);
    }
    rows.clear();
    // A trip touching fewer than two stations makes no pattern, though its time has already
    // counted.
    if (stations.size() < 2) return;
    // The key is the raw bytes of route, direction, then stations. Route 3, direction 1, stations
    // 7 and 9 give four ints, and equal keys mean the same pattern.
    std::string key(sizeof(int) * (stations.size() + 2), '\0');
    const int head[2] = {route, tripDirection_[trip]};
    std::memcpy(key.data(), head, sizeof head);
    std::memcpy(key.data() + sizeof head, stations.data(), sizeof(int) * stations.size());
    auto [it, added] = patternIds_.emplace(std::move(key), static_cast<int>(patterns_.size()));
    if (added) patterns_.push_back(PatternStats{route, tripDirection_[trip], std::move(stations), 0});
    ++patterns_[it->second].trips;
  }

  void ReadTransfers() {
    std::unique_ptr<ByteSource> src = files_.Open("transfers.txt");
    // Optional: without this file there are no walks.
    if (!src) return;
    CsvTable t(std::move(src), "transfers.txt");
    const int from = t.Require("from_stop_id"), to = t.Require("to_stop_id"), type = t.Column("transfer_type");
    // Sized to the stations known so far; only stations given by stop times exist by now.
    city_.walks.resize(city_.stops.size());
    while (t.Next()) {
      // Only type 3 is skipped. Other types, and a missing column, count as a walk.
      if (t.Field(type) == "3") continue;  // no transfer possible here
      auto a = stopIds_.find(std::string(t.Field(from)));
      auto b = stopIds_.find(std::string(t.Field(to)));
      if (a == stopIds_.end()) t.Fail("from_stop_id " + std::string(t.Field(from)) + " is not in stops.txt");
      if (b == stopIds_.end()) t.Fail("to_stop_id " + std::string(t.Field(to)) + " is not in stops.txt");
      // Only stops some trip serves matter; a change within one station needs no walk.
      const int sa = stops_[a->second].station, sb = stops_[b->second].station;
      if (sa < 0 || sb < 0 || sa == sb) continue;
      auto& w = city_.walks[sa];
      // A walk is recorded one way, as listed, without duplicates.
      if (std::find(w.begin(), w.end(), sb) == w.end()) w.push_back(sb);
    }
  }

  // The pages name who published the feed: feed_info.txt's publisher, else the agencies.
  void ReadPublisher() {
    std::string who;
    if (std::unique_ptr<ByteSource> src = files_.Open("feed_info.txt")) {
      CsvTable t(std::move(src), "feed_info.txt");
      const int publisher = t.Column("feed_publisher_name");
      // Only the first record's publisher is used.
      if (t.Next()) who = Trimmed(t.Field(publisher));
    }
    if (who.empty()) {
      if (std::unique_ptr<ByteSource> src = files_.Open("agency.txt")) {
        CsvTable t(std::move(src), "agency.txt");
        const int name = t.Column("agency_name");
        std::vector<std::string> seen;
        while (t.Next()) {
          std::string agency = Trimmed(t.Field(name));
          // Distinct non-empty agency names, in file order, joined by "、".
          if (agency.empty() || std::find(seen.begin(), seen.end(), agency) != seen.end()) continue;
          who += (who.empty() ? "" : "、") + agency;
          seen.push_back(std::move(agency));
        }
      }
    }
    // A fixed text when nothing names a publisher.
    city_.credit = who.empty() ? "数据来自所加载的 GTFS 数据（未注明发布者）" : "数据来自 " + who;
  }

  void BuildLines() {
    std::vector<std::vector<int>> byRoute(routes_.size());
    // Patterns grouped by route, each list in pattern order, which the stable sort below keeps for
    // ties.
    for (size_t p = 0; p < patterns_.size(); ++p) byRoute[patterns_[p].route].push_back(static_cast<int>(p));
    for (size_t r = 0; r < routes_.size(); ++r) {
      if (byRoute[r].empty()) continue;  // a route without trips answers nothing
      std::vector<int>& ps = byRoute[r];
      // Most trips first; ties go to the longer pattern, then to the one seen first.
      std::stable_sort(ps.begin(), ps.end(), [&](int a, int b) {
        if (patterns_[a].trips != patterns_[b].trips) return patterns_[a].trips > patterns_[b].trips;
        return patterns_[a].stations.size() > patterns_[b].stations.size();
      });
      const PatternStats& top = patterns_[ps.front()];
      std::vector<int> dirOf(ps.size());
      for (size_t i = 0; i < ps.size(); ++i) {
        const PatternStats& p = patterns_[ps[i]];
        dirOf[i] = p.direction >= 0 ? p.direction : TerminalDirection(top, p);
      }
      Line line{routes_[r].name, "", "", "", {}};
      line.ref = routes_[r].ref;
      if (!routes_[r].longName.empty()) line.aliases.push_back(routes_[r].longName);
      // last stays -1 when no trip had a timed first stop, and first and last are then not set
      // here.
      if (routes_[r].last >= 0) {
        line.first = Clock(routes_[r].first);
        line.last = Clock(routes_[r].last);
      }
      line.fare = "见运营商公告";
      int mainOf[2] = {-1, -1};
      const int firstDir = dirOf[0];
      // Each direction takes its first pattern in sorted order, the most common. The top pattern's
      // direction goes first, so it becomes direction 0. A direction that no pattern has gets no
      // entry.
      for (int pass = 0; pass < 2; ++pass) {  // the direction of the most common pattern first
        const int want = pass == 0 ? firstDir : 1 - firstDir;
        for (size_t i = 0; i < ps.size(); ++i) {
          if (dirOf[i] != want || mainOf[want] >= 0) continue;
          mainOf[want] = static_cast<int>(line.directions.size());
          line.directions.push_back(Direction{"", patterns_[ps[i]].stations, patterns_[ps[i]].trips, -1});
        }
      }
      // Every other pattern becomes a variant pointing at its direction's main. A pattern with the
      // main's stations is skipped, and that includes the main itself.
      for (size_t i = 0; i < ps.size(); ++i) {
        const auto& st = patterns_[ps[i]].stations;
        const int main = mainOf[dirOf[i]];
        if (line.directions[main].stops == st) continue;
        line.directions.push_back(Direction{"", st, patterns_[ps[i]].trips, main});
      }
      for (Direction& d : line.directions) {
        // A variant takes its main's label: the direction at index 0 gets "上行", any other "下行".
        const int m = d.variantOf < 0 ? static_cast<int>(&d - line.directions.data()) : d.variantOf;
        d.label = m == 0 ? "上行" : "下行";
      }
      city_.lines.push_back(std::move(line));
    }
    // Patterns are not needed once the lines exist.
    patterns_.clear();
    patternIds_.clear();
  }

  // Without direction_id: a pattern runs the other way when it starts where the most common one
  // ends, or ends where it starts, or meets two of its stops in the reverse order.
  static int TerminalDirection(const PatternStats& top, const PatternStats& p) {
    const auto& a = top.stations;
    const auto& b = p.stations;
    // Terminals are checked first. For top A,B,C,D, pattern D,C gives 1 and A,B gives 0. Otherwise
    // the order of its ends within top decides: C,X,B finds C at 2 and B at 1, which gives 1.
    if (b.front() == a.back() || b.back() == a.front()) return 1;
    if (b.front() == a.front() || b.back() == a.back()) return 0;
    auto ia = std::find(a.begin(), a.end(), b.front()), ib = std::find(a.begin(), a.end(), b.back());
    if (ia != a.end() && ib != a.end()) return ia < ib ? 0 : 1;
    // No shared terminal or pair of ends in top: 0.
    return 0;
  }

  FeedFiles& files_;
  City& city_;
  // Held by reference: the function lives in the context, which outlasts the Loader inside
  // LoadGtfsCity.
  const std::function<void(const std::string&)>& betweenReads_;
  std::vector<FeedStop> stops_;
  std::unordered_map<std::string, int> stopIds_, routeIds_, tripIds_;
  std::vector<FeedRoute> routes_;
  std::vector<int> tripRoute_;
  std::vector<signed char> tripDirection_;
  // Maps a pattern's byte key to its index in patterns_.
  std::unordered_map<std::string, int> patternIds_;
  std::vector<PatternStats> patterns_;
};

}  // namespace

std::optional<City> LoadGtfsCity(const std::string& path, const std::string& name, const std::string& province,
                                 const std::string& cid, std::string* error, GtfsLoadContext* context) {
  // A caller without a context still gets one, so the code below needs no null checks.
  GtfsLoadContext none;
  GtfsLoadContext& ctx = context ? *context : none;
  // Reset first, so a reused context does not report an earlier load's change.
  ctx.changed = false;
  City city;
  city.name = name;
  city.province = province;
  city.cid = cid;
  // Empty until the feed opens, so the catch knows whether there is anything to check for a
  // change.
  std::optional<FeedFiles> files;
  try {
    files.emplace(path, kFeedFileNames);
    Loader(*files, city, ctx.betweenReads).Run();
  } catch (const FeedError& e) {
    std::string why = e.what();
    // FeedChanged is caught here as a FeedError and recognised by its type.
    ctx.changed = dynamic_cast<const FeedChanged*>(&e) != nullptr;
    // A file half written reads as broken: that it changed is the reason worth giving.
    if (!ctx.changed && files) {
      try {
        files->CheckUnchanged();
      } catch (const FeedChanged& changed) {
        why = changed.what();
        ctx.changed = true;
      }
    }
    if (error) *error = path + ": " + why;
    return std::nullopt;
  }
  // Read without error, but no route had a pattern of two stations: still a failure.
  if (city.lines.empty()) {
    if (error) *error = path + ": no trip with two or more stops";
    return std::nullopt;
  }
  return city;
}

}  // namespace qs
