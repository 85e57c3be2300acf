#include "service/model/route_planner.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <map>

#include "service/model/city_finish.h"
#include "service/model/names.h"

namespace qs {
namespace {

constexpr int kFar = INT_MAX / 4;  // not within the legs left; sums of a few stay below INT_MAX

// A value valid for one generation: stale marks read as absent, so nothing is cleared per query.
struct Mark {
  uint32_t at = 0;
  int value = 0;
};

// Arrays one thread reuses for every query it answers, as long as the largest city it has seen.
// A query pays for what it touches, not for the city's size; `passed` is back to zero after each.
struct Scratch {
  uint32_t clock = 0;
  std::vector<uint32_t> to;                  // per stop: a destination of this query
  std::vector<int> passed;                   // per stop: boardings and rides of the plan being built
  std::vector<Mark> ownLeg;                  // per stop: which leg scan counted it there, how often
  std::array<std::vector<Mark>, 2> board;    // per stop: fewest stops to a destination in k+1 rides
  std::array<std::vector<Mark>, 2> alight;   // the same from alighting there (staying or walking on)
  std::array<std::vector<Mark>, 3> reach;    // per pattern: last position where k+1 rides can end well
  std::vector<uint32_t> excluded;            // per line

  uint32_t Next() { return ++clock; }

  // At a query's start: stamps must not repeat within it, and one query takes fewer than
  // 2 * kSearchBudget of them (a leg scan costs at least one step), so start afresh well before.
  void Begin(const City& c) {
    Fit(c);
    if (clock < UINT32_MAX - 2 * static_cast<uint32_t>(kSearchBudget) - 16) return;
    for (auto* v : {&to, &excluded}) std::fill(v->begin(), v->end(), 0);
    std::fill(ownLeg.begin(), ownLeg.end(), Mark{});
    for (auto& v : board) std::fill(v.begin(), v.end(), Mark{});
    for (auto& v : alight) std::fill(v.begin(), v.end(), Mark{});
    for (auto& v : reach) std::fill(v.begin(), v.end(), Mark{});
    clock = 0;
  }

  void Fit(const City& c) {
    const size_t stops = c.stops.size(), patterns = c.patterns.size(), lines = c.lines.size();
    if (to.size() < stops) {
      to.resize(stops, 0);
      passed.resize(stops, 0);
      ownLeg.resize(stops);
      for (auto& v : board) v.resize(stops);
      for (auto& v : alight) v.resize(stops);
    }
    if (reach[0].size() < patterns) {
      for (auto& v : reach) v.resize(patterns);
    }
    if (excluded.size() < lines) excluded.resize(lines, 0);
  }
};

// Up to kMaxTransfers + 1 rounds over patterns. The rounds run backwards from the destinations,
// RAPTOR-style: each scans only the patterns through stops the round before reached and gives,
// per stop, the fewest stops to a destination in k rides (constraints between legs left out, so
// a bound from below) and, per pattern, the last position worth riding to. Plans are then listed
// forwards, in the order the stop-by-stop search listed them, but only rides whose stops so far
// plus that bound stay within a limit; the limit grows until a level has the plans it needs, or
// nothing was cut. Every step of both, inner loops included, counts against kSearchBudget.
class Search {
 public:
  Search(const City& city, const std::vector<int>& to, Scratch& s, long budget)
      : c_(city), s_(s), to_(to), budget_(budget) {
    s_.Begin(city);
    query_ = s_.Next();
    for (int t : to) {
      if (Tick()) break;
      s_.to[t] = query_;
    }
  }

  bool Stopped() const { return stopped_; }

  // A line with a direct ride is left out of every plan with changes, labels included.
  void Exclude(int line) {
    s_.excluded[line] = query_;
    gen_ = 0;
  }

  // The plans of `legs` rides, best first: every line sequence when legs == 1 (the caller needs
  // them all), else at least `need` of them unless fewer exist, each with its fewest stops.
  std::vector<Plan> Level(int legs, const std::vector<int>& from, size_t need) {
    Prepare(legs);
    // A direct ride is looked for along every pattern in full; changes within the limit, first
    // the fewest stops any plan of the level could have.
    limit_ = legs == 1 ? kFar : LowerBound(legs, from);
    if (legs > 1 && limit_ >= kFar) return {};
    for (int step = 4;; step *= 2) {
      keys_.clear();
      beyond_ = kFar;
      for (int start : from) {
        if (stopped_) break;
        Ride(start, legs, 0);
      }
      if (stopped_ || keys_.size() >= need || beyond_ >= kFar) break;
      limit_ = std::max(beyond_, limit_ + step);
    }
    std::vector<Plan> level;
    for (auto& [key, plan] : keys_) level.push_back(std::move(plan));
    keys_.clear();
    std::stable_sort(level.begin(), level.end(), [&](const Plan& a, const Plan& b) { return Before(a, b); });
    return level;
  }

 private:
  bool Tick() {
    if (++work_ > budget_) stopped_ = true;
    return stopped_;
  }
  bool IsTo(int s) const { return s_.to[s] == query_; }
  bool Excluded(int line) const { return s_.excluded[line] == query_; }
  int Get(const std::vector<Mark>& v, int i) const { return v[i].at == gen_ ? v[i].value : kFar; }
  void Lower(std::vector<Mark>& v, int i, int value) {
    if (v[i].at != gen_) v[i] = {gen_, value};
    else v[i].value = std::min(v[i].value, value);
  }
  // Fewest stops from boarding at s (rides > 0) or alighting at s (rides > 0, k = rides) to a
  // destination in `rides` rides; kFar when not known to be possible.
  int BoardBound(int rides, int s) const { return Get(s_.board[rides - 1], s); }
  int AlightBound(int rides, int s) const { return Get(s_.alight[rides - 1], s); }
  // Last position of pattern p where a ride with `rides - 1` more after it may end.
  int Reach(int rides, int p) const { return Get(s_.reach[rides - 1], p); }

  // The labels a level of `legs` rides needs: reach for every ride, bounds for the rides after the
  // first. Labels follow the excluded lines, so they are made anew once those are known.
  void Prepare(int legs) {
    if (gen_ == 0) {
      gen_ = s_.Next();
      reached_ = bounded_ = 0;
    }
    for (int k = 1; k <= legs && !stopped_; ++k) {
      if (reached_ < k) MarkReach(reached_ = k);
      if (k < legs && bounded_ < k) Bounds(bounded_ = k);
    }
  }

  // Round k: the patterns through stops where a ride may end with k-1 rides to go (round 1: the
  // destinations), and on each the last such position.
  void MarkReach(int k) {
    std::vector<int>& touched = touched_[k - 1];
    touched.clear();
    const auto mark = [&](int s) {
      for (int v = c_.visitStart[s]; v < c_.visitStart[s + 1]; ++v) {
        if (Tick()) return;
        const Visit& vis = c_.visits[v];
        if (vis.pos == 0 || Excluded(c_.patterns[vis.pattern].line)) continue;
        if (Reach(k, vis.pattern) >= kFar) touched.push_back(vis.pattern);
        if (Reach(k, vis.pattern) >= kFar || Reach(k, vis.pattern) < vis.pos) s_.reach[k - 1][vis.pattern] = {gen_, vis.pos};
      }
    };
    for (int s : (k == 1 ? to_ : ends_)) mark(s);
  }

  // Scans the patterns round k marked backwards: the bound at each boarding is the best ending
  // after it. Then the alighting bound: stay, or walk on to a stop that is not a destination.
  void Bounds(int k) {
    std::vector<int> boarded;
    for (int p : touched_[k - 1]) {
      const auto& s = c_.PatternStops(p);
      int best = kFar;  // min over later positions j of j + (bound at j)
      for (int j = Reach(k, p); j >= 0 && !stopped_; --j) {
        if (Tick()) break;
        if (best < kFar) {
          if (BoardBound(k, s[j]) >= kFar) boarded.push_back(s[j]);
          Lower(s_.board[k - 1], s[j], best - j);
        }
        const int end = k == 1 ? (IsTo(s[j]) ? 0 : kFar) : AlightBound(k - 1, s[j]);
        if (end < kFar) best = std::min(best, j + end);
      }
    }
    ends_.clear();
    const auto alight = [&](int x, int value) {
      if (IsTo(x)) return;
      if (AlightBound(k, x) >= kFar) ends_.push_back(x);
      Lower(s_.alight[k - 1], x, value);
    };
    for (int b : boarded) {
      if (stopped_) break;
      if (IsTo(b)) continue;
      const int v = BoardBound(k, b);
      alight(b, v);
      for (int i = c_.walkInStart[b]; i < c_.walkInStart[b + 1] && !Tick(); ++i) alight(c_.walksIn[i], v);
    }
  }

  // Fewest stops of any plan of `legs` rides from `from`, changes unchecked: the first ride
  // along each pattern there, ending where the bounds say the rides after it can reach.
  int LowerBound(int legs, const std::vector<int>& from) {
    int best = kFar;
    for (int start : from) {
      for (int v = c_.visitStart[start]; v < c_.visitStart[start + 1] && !stopped_; ++v) {
        const Visit vis = c_.visits[v];
        if (Excluded(c_.patterns[vis.pattern].line)) continue;
        const auto& s = c_.PatternStops(vis.pattern);
        if (Reach(legs, vis.pattern) >= kFar) continue;
        const int last = std::min(Reach(legs, vis.pattern), vis.pos + best);
        for (int j = vis.pos + 1; j <= last; ++j) {
          if (Tick()) break;
          const int after = AlightBound(legs - 1, s[j]);
          if (after < kFar) best = std::min(best, j - vis.pos + after);
        }
      }
    }
    return best;
  }

  // Boards at `stop` with `left` rides to go, `stops` ridden so far: every pattern there, each
  // ridden as far as the limit and its reach allow, changing where the bounds say it may pay.
  void Ride(int stop, int left, int stops) {
    ++s_.passed[stop];
    for (int v = c_.visitStart[stop]; v < c_.visitStart[stop + 1]; ++v) {
      if (Tick()) break;
      const Visit vis = c_.visits[v];
      const PatternRef ref = c_.patterns[vis.pattern];
      if (Excluded(ref.line)) continue;
      const int last = Reach(left, vis.pattern);
      if (last >= kFar || last <= vis.pos) continue;
      // A change onto a pattern that passed where the last leg boarded is one ride too many: the
      // rider could have boarded it there; nor is the same pattern boarded again.
      if (!legs_.empty() &&
          (vis.pattern == ridden_.back() || PassedBefore(vis.pattern, legs_.back().board, vis.pos)))
        continue;
      const auto& s = c_.PatternStops(vis.pattern);
      // Each later ride rides at least one stop.
      int end = last;
      if (vis.pos + (limit_ - stops) - (left - 1) < end) {
        end = vis.pos + (limit_ - stops) - (left - 1);
        Beyond(stops + (end + 1 - vis.pos) + (left - 1));
      }
      const uint32_t leg = s_.Next();
      int j = vis.pos + 1;
      for (; j <= end; ++j) {
        if (Tick()) break;
        const int x = s[j];
        Mark& own = s_.ownLeg[x];
        // Never back to a stop passed before this leg, or where it boarded; a loop within the
        // leg itself is ridden.
        if (s_.passed[x] - (own.at == leg ? own.value : 0) > 0) break;
        if (own.at != leg) own = {leg, 0};
        ++own.value;
        ++s_.passed[x];
        const Leg here{ref.line, ref.direction, stop, x, j - vis.pos};
        if (left == 1) {
          if (IsTo(x)) Keep(here);
          continue;
        }
        if (IsTo(x)) continue;  // already there: changing on makes no sense
        const int sofar = stops + here.stops;
        const int after = AlightBound(left - 1, x);
        if (after >= kFar) continue;
        if (sofar + after > limit_) {
          Beyond(sofar + after);
          continue;
        }
        legs_.push_back(here);
        ridden_.push_back(vis.pattern);
        Change(x, left - 1, sofar);
        for (int w : c_.walks[x]) {
          if (Tick()) break;
          if (!IsTo(w) && s_.passed[w] == 0 && !WalkFromABoarding(w)) Change(w, left - 1, sofar);
        }
        legs_.pop_back();
        ridden_.pop_back();
      }
      for (int i = vis.pos + 1; i < j; ++i) --s_.passed[s[i]];  // this leg's stops, counted above
    }
    --s_.passed[stop];
  }

  void Change(int stop, int left, int stops) {
    const int bound = BoardBound(left, stop);
    if (bound >= kFar) return;
    if (stops + bound > limit_) return Beyond(stops + bound);
    Ride(stop, left, stops);
  }

  void Beyond(int stops) { beyond_ = std::min(beyond_, stops); }

  // Whether `w` is a walk from where a leg of the plan boarded: riding there only to walk back
  // is no plan (a rider walks there at once, or boards where he is).
  bool WalkFromABoarding(int w) {
    for (const Leg& l : legs_) {
      for (int near : c_.walks[l.board]) {
        if (Tick() || near == w) return true;
      }
    }
    return false;
  }

  // Whether pattern p passes `stop` before position pos (visits are in pattern, position order).
  bool PassedBefore(int p, int stop, int pos) {
    const Visit* first = c_.visits.data() + c_.visitStart[stop];
    const Visit* last = c_.visits.data() + c_.visitStart[stop + 1];
    const Visit* it = std::lower_bound(first, last, p, [](const Visit& v, int pattern) { return v.pattern < pattern; });
    Tick();
    return it != last && it->pattern == p && it->pos < pos;
  }

  // One plan per line sequence, its fewest stops.
  void Keep(const Leg& final) {
    if (Tick()) return;
    std::array<int, kMaxTransfers + 1> key;
    key.fill(-1);
    for (size_t i = 0; i < legs_.size(); ++i) key[i] = legs_[i].line;
    key[legs_.size()] = final.line;
    int stops = final.stops;
    for (const Leg& l : legs_) stops += l.stops;
    auto it = keys_.find(key);
    if (it != keys_.end() && it->second.Stops() < stops) return;
    Plan p;
    p.legs = legs_;
    p.legs.push_back(final);
    // Among plans as short, the one walking least; then the first listed.
    if (it != keys_.end() && it->second.Stops() == stops && it->second.Walked(c_) <= p.Walked(c_)) return;
    keys_[key] = std::move(p);
  }

  bool Before(const Plan& a, const Plan& b) const {
    if (a.Stops() != b.Stops()) return a.Stops() < b.Stops();
    if (const double wa = a.Walked(c_), wb = b.Walked(c_); wa != wb) return wa < wb;
    for (size_t i = 0; i < a.legs.size() && i < b.legs.size(); ++i) {
      const std::string& na = c_.lines[a.legs[i].line].name;
      const std::string& nb = c_.lines[b.legs[i].line].name;
      if (na != nb) return na.size() != nb.size() ? na.size() < nb.size() : na < nb;
    }
    return false;
  }

  const City& c_;
  Scratch& s_;
  const std::vector<int>& to_;
  uint32_t query_ = 0;
  uint32_t gen_ = 0;  // stamp of the labels; 0: to be made
  int reached_ = 0, bounded_ = 0;           // rounds whose reach and bounds are made
  std::array<std::vector<int>, kMaxTransfers + 1> touched_;  // per round: the patterns it marked
  std::vector<int> ends_;                   // stops with an alighting bound from the last round
  std::vector<Leg> legs_;                   // the plan being built, before its last leg
  std::vector<int> ridden_;                 // and the pattern of each of those legs
  std::map<std::array<int, kMaxTransfers + 1>, Plan> keys_;
  int limit_ = 0, beyond_ = kFar;
  long work_ = 0;
  long budget_;
  bool stopped_ = false;
};

}  // namespace

int Plan::Stops() const {
  int n = 0;
  for (const Leg& l : legs) n += l.stops;
  return n;
}

double Plan::Walked(const City& city) const {
  double metres = 0;
  auto walk = [&city, &metres](int a, int b) {
    if (a < 0 || b < 0 || a == b) return;
    const bool placed = static_cast<size_t>(std::max(a, b)) < city.where.size() && city.where[a].located &&
                        city.where[b].located;
    metres += placed ? WalkMetres(city.where[a], city.where[b]) : kUnplacedWalkMetres;
  };
  if (!legs.empty()) walk(walkFrom, legs.front().board);
  for (size_t i = 1; i < legs.size(); ++i) walk(legs[i - 1].alight, legs[i].board);
  if (!legs.empty()) walk(legs.back().alight, walkTo);
  return metres;
}

std::vector<int> MatchStops(const City& city, const std::string& place) {
  const std::string folded = FoldName(place);
  if (folded.empty()) return {};
  // The folded names that begin with the typed one follow it in the sorted index, equal ones first.
  const auto& index = city.stopsByName;
  auto it = std::lower_bound(index.begin(), index.end(), folded,
                             [](const std::pair<std::string, int>& e, const std::string& k) { return e.first < k; });
  std::vector<int> exact, prefix;
  for (; it != index.end() && it->first.compare(0, folded.size(), folded) == 0; ++it)
    (it->first.size() == folded.size() ? exact : prefix).push_back(it->second);
  if (!exact.empty()) return exact;
  if (!prefix.empty()) return prefix;
  std::vector<int> containing;
  for (const auto& [name, stop] : index) {
    if (name.find(folded) != std::string::npos) containing.push_back(stop);
  }
  return containing;
}

namespace {

// The stops typed, and the stops a short walk from them: a rider crosses the street to the stop
// of the other direction rather than ride away to change back. Not for a name that matched many
// stops (a short prefix): those are places enough.
constexpr size_t kMaxWalkedPlaces = 50;
std::vector<int> WithWalks(const City& city, const std::vector<int>& stops) {
  std::vector<int> out = stops;
  if (stops.size() > kMaxWalkedPlaces) return out;
  for (int s : stops) {
    if (static_cast<size_t>(s) < city.walks.size()) out.insert(out.end(), city.walks[s].begin(), city.walks[s].end());
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The typed stop a plan's end is a walk from, or -1 when it is one of them (always so for a name
// that matched too many stops to be given walks).
int WalkedFrom(const City& city, const std::vector<int>& typed, int stop) {
  if (typed.size() > kMaxWalkedPlaces || std::find(typed.begin(), typed.end(), stop) != typed.end()) return -1;
  for (int t : typed) {
    if (static_cast<size_t>(t) < city.walks.size() &&
        std::find(city.walks[t].begin(), city.walks[t].end(), stop) != city.walks[t].end())
      return t;
  }
  return -1;
}

}  // namespace

std::vector<Plan> PlanRoutes(const City& city, const std::vector<int>& from, const std::vector<int>& to,
                             bool* stoppedEarly, long budget) {
  thread_local Scratch scratch;
  std::vector<Plan> plans;
  const std::vector<int> starts = WithWalks(city, from), ends = WithWalks(city, to);
  // Never above kSearchBudget: the scratch's stamps are sized for it.
  Search search(city, ends, scratch, std::min(budget, kSearchBudget));
  for (int legs = 1; legs <= kMaxTransfers + 1 && plans.size() < kMaxPlans && !search.Stopped(); ++legs) {
    for (Plan& p : search.Level(legs, starts, kMaxPlans - plans.size())) {
      if (legs == 1) search.Exclude(p.legs[0].line);
      if (plans.size() < kMaxPlans) plans.push_back(std::move(p));
    }
  }
  for (Plan& p : plans) {
    p.walkFrom = WalkedFrom(city, from, p.legs.front().board);
    p.walkTo = WalkedFrom(city, to, p.legs.back().alight);
  }
  // Within as many rides, walking at either end now counts as the walks between legs do.
  std::stable_sort(plans.begin(), plans.end(), [&city](const Plan& a, const Plan& b) {
    if (a.legs.size() != b.legs.size()) return a.legs.size() < b.legs.size();
    if (a.Stops() != b.Stops()) return a.Stops() < b.Stops();
    return a.Walked(city) < b.Walked(city);
  });
  if (stoppedEarly) *stoppedEarly = search.Stopped();
  return plans;
}

}  // namespace qs
