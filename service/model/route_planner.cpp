#include "service/model/route_planner.h"

#include <algorithm>
#include <map>
#include <set>

namespace qs {
namespace {

class Search {
 public:
  Search(const City& city, const std::vector<int>& to)
      : city_(city), isTo_(city.stops.size(), 0), passed_(city.stops.size(), 0), canBoard_(1) {
    for (int t : to) isTo_[t] = 1;
  }

  // Extends `prefix` (already at `stop`) by legs until `depth` more legs reach a destination.
  void Extend(std::vector<Leg>& prefix, int stop, int depth) {
    PrepareLevels(depth);
    ++passed_[stop];
    for (const Ride& r : city_.ridesAt[stop]) {
      const auto& s = city_.lines[r.line].directions[r.direction].stops;
      // A change onto a pattern that passed where the last leg boarded is one ride too many: the
      // rider could have boarded it there (this covers getting back on the same pattern).
      if (!prefix.empty()) {
        const Leg& last = prefix.back();
        if (last.line == r.line && last.direction == r.direction) continue;
        if (std::find(s.begin(), s.begin() + r.pos, last.board) != s.begin() + r.pos) continue;
      }
      for (size_t j = r.pos + 1; j < s.size(); ++j) {
        if (++work_ > kSearchBudget) break;
        const int x = s[j];
        if (passed_[x]) break;  // never back to a stop passed before this leg, or where it boarded
        Leg leg{r.line, r.direction, stop, x, static_cast<int>(j) - r.pos};
        if (depth == 1) {
          if (isTo_[x]) {
            prefix.push_back(leg);
            Keep(prefix);
            prefix.pop_back();
          }
          continue;
        }
        if (isTo_[x]) continue;  // already there: changing on makes no sense
        if (!canBoard_[depth - 1][x] && !CanWalkOn(x, depth - 1)) continue;
        // The stops ridden count as passed while the plan goes on from x.
        for (size_t i = r.pos + 1; i <= j; ++i) ++passed_[s[i]];
        prefix.push_back(leg);
        if (canBoard_[depth - 1][x]) Extend(prefix, x, depth - 1);
        for (int w : city_.walks[x]) {
          if (!isTo_[w] && !passed_[w] && canBoard_[depth - 1][w]) Extend(prefix, w, depth - 1);
        }
        prefix.pop_back();
        for (size_t i = r.pos + 1; i <= j; ++i) --passed_[s[i]];
      }
    }
    --passed_[stop];
  }

  std::vector<Plan> Take() {
    std::vector<Plan> out;
    for (auto& [key, plan] : best_) out.push_back(plan);
    best_.clear();
    return out;
  }
  std::set<int> directLines;

 private:
  bool CanWalkOn(int x, int legs) const {
    for (int w : city_.walks[x]) {
      if (!isTo_[w] && canBoard_[legs][w]) return true;
    }
    return false;
  }

  // canBoard_[k][s]: from stop s, one ride and then k-1 more (with changes) can reach a
  // destination. Computed backwards once per query, one pattern sweep per level.
  void PrepareLevels(int depth) {
    while (static_cast<int>(canBoard_.size()) < depth) {
      const size_t k = canBoard_.size();
      std::vector<char> goal(city_.stops.size(), 0);  // where the ride of level k may end
      for (size_t s = 0; s < goal.size(); ++s) {
        if (k == 1) {
          goal[s] = isTo_[s];
          continue;
        }
        if (isTo_[s]) continue;
        goal[s] = canBoard_[k - 1][s];
        for (int w : city_.walks[s]) goal[s] = goal[s] || (!isTo_[w] && canBoard_[k - 1][w]);
      }
      std::vector<char> board(city_.stops.size(), 0);
      for (const Line& line : city_.lines) {
        for (const Direction& d : line.directions) {
          size_t last = d.stops.size();
          while (last > 0 && !goal[d.stops[last - 1]]) --last;
          for (size_t i = 0; i + 1 < last; ++i) board[d.stops[i]] = 1;
        }
      }
      canBoard_.push_back(std::move(board));
    }
  }

  void Keep(const std::vector<Leg>& legs) {
    if (legs.size() > 1) {
      for (const Leg& l : legs) {
        if (directLines.count(l.line)) return;
      }
    }
    std::vector<int> key;
    for (const Leg& l : legs) key.push_back(l.line);
    Plan p{legs};
    auto it = best_.find(key);
    if (it == best_.end() || p.Stops() < it->second.Stops()) best_[key] = p;
  }

  const City& city_;
  std::vector<char> isTo_;
  std::vector<int> passed_;  // per stop: how often the plan being built has been there
  std::vector<std::vector<char>> canBoard_;  // index 0 unused
  std::map<std::vector<int>, Plan> best_;
  long work_ = 0;
};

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
  for (int legs = 1; legs <= kMaxTransfers + 1 && plans.size() < kMaxPlans; ++legs) {
    for (int start : from) {
      std::vector<Leg> prefix;
      search.Extend(prefix, start, legs);
    }
    std::vector<Plan> level = search.Take();
    std::sort(level.begin(), level.end(), [&](const Plan& a, const Plan& b) { return Before(city, a, b); });
    for (const Plan& p : level) {
      if (legs == 1) search.directLines.insert(p.legs[0].line);
      if (plans.size() < kMaxPlans) plans.push_back(p);
    }
  }
  return plans;
}

}  // namespace qs
