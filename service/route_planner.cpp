/*
 * Finds bus plans between sets of start and destination stops by depth-limited enumeration.
 * PlanRoutes asks one Search for plans of exactly 1 leg, then 2, up to kMaxTransfers + 1, and
 * stops once kMaxPlans are collected. Within a level, Search keeps one plan per sequence of lines:
 * the one with the fewest stops. Each level is sorted by Before. Lines that give a direct plan at
 * level 1 go into directLines, and later multi-leg plans that ride any of them are dropped.
 */
#include "service/route_planner.h"

#include <algorithm>
#include <map>
#include <set>

namespace qs {
namespace {

// `boardPos` is the stop's index in that direction's stop list.
struct Ride {
  int line, direction, boardPos;
};

// Every (line, direction) that stops at `stop`, with the stop's position in it.
std::vector<Ride> RidesFrom(const City& city, int stop) {
  std::vector<Ride> out;
  for (size_t l = 0; l < city.lines.size(); ++l) {
    const auto& dirs = city.lines[l].directions;
    for (size_t d = 0; d < dirs.size(); ++d) {
      const auto& s = dirs[d].stops;
      for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == stop) out.push_back({static_cast<int>(l), static_cast<int>(d), static_cast<int>(i)});
      }
    }
  }
  return out;
}

class Search {
 public:
  Search(const City& city, const std::vector<int>& to) : city_(city), to_(to.begin(), to.end()) {}

  // Extends `prefix` (already at `stop`) by legs until `depth` more legs reach a destination.
  void Extend(std::vector<Leg>& prefix, int stop, int depth) {
    for (const Ride& r : RidesFrom(city_, stop)) {
      // A plan rides each line at most once, in either direction.
      if (UsesLine(prefix, r.line)) continue;
      const auto& s = city_.lines[r.line].directions[r.direction].stops;
      // Legs only run forward from the boarding position.
      for (size_t j = r.boardPos + 1; j < s.size(); ++j) {
        // For example, boarding at position 2 and alighting at position 5 counts 5 - 2 = 3 stops.
        Leg leg{r.line, r.direction, stop, s[j], static_cast<int>(j) - r.boardPos};
        if (UsesStop(prefix, s[j])) continue;  // never ride back through a stop already passed
        if (depth > 1 && to_.count(s[j])) continue;  // already there: changing on makes no sense
        prefix.push_back(leg);
        // On the last leg, only an alighting at a destination makes a plan.
        if (depth == 1) {
          if (to_.count(s[j])) Keep(prefix);
        } else {
          Extend(prefix, s[j], depth - 1);
        }
        // `prefix` is shared down the recursion, so each leg tried is removed again before the
        // next one.
        prefix.pop_back();
      }
    }
  }

  // Plans come out in the map's key order, sorted later. Clearing empties the map so the next
  // level starts fresh.
  std::vector<Plan> Take() {
    std::vector<Plan> out;
    for (auto& [key, plan] : best_) out.push_back(plan);
    best_.clear();
    return out;
  }
  std::set<int> directLines;

 private:
  static bool UsesLine(const std::vector<Leg>& legs, int line) {
    return std::any_of(legs.begin(), legs.end(), [&](const Leg& l) { return l.line == line; });
  }
  static bool UsesStop(const std::vector<Leg>& legs, int stop) {
    return std::any_of(legs.begin(), legs.end(), [&](const Leg& l) { return l.board == stop; });
  }
  // A single-leg plan is always kept. Longer plans using a line already known to go direct are
  // dropped.
  void Keep(const std::vector<Leg>& legs) {
    if (legs.size() > 1) {
      for (const Leg& l : legs) {
        if (directLines.count(l.line)) return;
      }
    }
    // The key is the line ids in riding order. The same lines boarded at different stops, or from
    // different starts, compete for one entry. On equal stop counts the first one found stays.
    std::vector<int> key;
    for (const Leg& l : legs) key.push_back(l.line);
    Plan p{legs};
    auto it = best_.find(key);
    if (it == best_.end() || p.Stops() < it->second.Stops()) best_[key] = p;
  }

  const City& city_;
  std::set<int> to_;
  std::map<std::vector<int>, Plan> best_;
};

// Fewer stops come first. On a tie, line names are compared leg by leg, a shorter name first, so
// "2" sorts before "10". Equal plans return false, which keeps the ordering strict for std::sort.
bool Before(const City& city, const Plan& a, const Plan& b) {
  if (a.Stops() != b.Stops()) return a.Stops() < b.Stops();
  for (size_t i = 0; i < a.legs.size() && i < b.legs.size(); ++i) {
    const std::string& na = city.lines[a.legs[i].line].name;
    const std::string& nb = city.lines[b.legs[i].line].name;
    if (na != nb) return na.size() != nb.size() ? na.size() < nb.size() : na < nb;
  }
  return false;
}

}  // namespace

int Plan::Stops() const {
  int n = 0;
  for (const Leg& l : legs) n += l.stops;
  return n;
}

// An exact name wins alone. Otherwise every stop whose name starts with `place` is returned, read
// from the ordered stopIndex from lower_bound up to the first name that no longer matches. For
// example, "West" would give both "West Gate" and "Westside". Empty input matches nothing.
std::vector<int> MatchStops(const City& city, const std::string& place) {
  if (place.empty()) return {};
  int exact = city.StopId(place);
  if (exact >= 0) return {exact};
  std::vector<int> out;
  for (auto it = city.stopIndex.lower_bound(place); it != city.stopIndex.end(); ++it) {
    if (it->first.compare(0, place.size(), place) != 0) break;
    out.push_back(it->second);
  }
  return out;
}

std::vector<Plan> PlanRoutes(const City& city, const std::vector<int>& from, const std::vector<int>& to) {
  std::vector<Plan> plans;
  Search search(city, to);
  // The cap is checked only between levels. Inside a level, the push below enforces it.
  for (int legs = 1; legs <= kMaxTransfers + 1 && plans.size() < kMaxPlans; ++legs) {
    for (int start : from) {
      std::vector<Leg> prefix;
      search.Extend(prefix, start, legs);
    }
    std::vector<Plan> level = search.Take();
    std::sort(level.begin(), level.end(), [&](const Plan& a, const Plan& b) { return Before(city, a, b); });
    for (const Plan& p : level) {
      // Recorded after level 1 is complete, so these lines filter only the later, longer levels.
      if (legs == 1) search.directLines.insert(p.legs[0].line);
      if (plans.size() < kMaxPlans) plans.push_back(p);
    }
  }
  return plans;
}

}  // namespace qs
