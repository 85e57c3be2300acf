/*
 * Stop lookup and index building for City. AddStop and StopId give each distinct stop name a dense
 * id through stopIndex. BuildIndex must run once lines and walks are in place. It rebuilds
 * ridesAt, the flat pattern and visit tables, the reverse walk lists and then the name index. The
 * tables are flat, with one start offset per stop.
 */
#include "service/model/city_data.h"

#include "service/model/names.h"

namespace qs {

int City::StopId(const std::string& name) const {
  auto it = stopIndex.find(name);
  // An unknown name gives -1.
  return it == stopIndex.end() ? -1 : it->second;
}

int City::AddStop(const std::string& name) {
  // emplace never overwrites: a name seen before returns its old id, and a new name gets the next
  // id, stops.size().
  auto [it, inserted] = stopIndex.emplace(name, static_cast<int>(stops.size()));
  if (inserted) stops.push_back(name);
  return it->second;
}

void City::BuildIndex() {
  // Resizing walks to the stop count makes every stop a valid index in the loops below.
  ridesAt.assign(stops.size(), {});
  walks.resize(stops.size());
  for (size_t l = 0; l < lines.size(); ++l) {
    const auto& dirs = lines[l].directions;
    for (size_t d = 0; d < dirs.size(); ++d) {
      const auto& s = dirs[d].stops;
      // A pattern's last stop gives no boarding: stops [4,7,9] give rides at 4 (pos 0) and 7 (pos
      // 1).
      for (size_t i = 0; i + 1 < s.size(); ++i)
        ridesAt[s[i]].push_back({static_cast<int>(l), static_cast<int>(d), static_cast<int>(i)});
    }
  }
  // Counting sorts: one pass counts per stop, the next fills in pattern order.
  patterns.clear();
  // Counts go in slot s+1, so the prefix sum turns them into start offsets. Visit counts 2 and 1
  // for stops 0 and 1 become [0,2,3].
  visitStart.assign(stops.size() + 1, 0);
  for (size_t l = 0; l < lines.size(); ++l) {
    for (size_t d = 0; d < lines[l].directions.size(); ++d) {
      patterns.push_back({static_cast<int>(l), static_cast<int>(d)});
      for (int s : lines[l].directions[d].stops) ++visitStart[s + 1];
    }
  }
  for (size_t s = 0; s < stops.size(); ++s) visitStart[s + 1] += visitStart[s];
  visits.assign(visitStart.back(), {});
  // next holds each stop's write position, starting at its offset.
  std::vector<int> next(visitStart.begin(), visitStart.end() - 1);
  for (size_t p = 0; p < patterns.size(); ++p) {
    const auto& s = PatternStops(static_cast<int>(p));
    // Patterns are numbered line by line and then direction by direction, so each stop's visits
    // come out in pattern order and then position order.
    for (size_t i = 0; i < s.size(); ++i) visits[next[s[i]]++] = {static_cast<int>(p), static_cast<int>(i)};
  }
  walkInStart.assign(stops.size() + 1, 0);
  for (const auto& w : walks) {
    // The walks are counted by destination to build the reverse lists.
    for (int to : w) ++walkInStart[to + 1];
  }
  for (size_t s = 0; s < stops.size(); ++s) walkInStart[s + 1] += walkInStart[s];
  walksIn.assign(walkInStart.back(), 0);
  next.assign(walkInStart.begin(), walkInStart.end() - 1);
  for (size_t s = 0; s < walks.size(); ++s) {
    // After this, walksIn[walkInStart[t] .. walkInStart[t+1]) lists every stop s whose walks
    // include t.
    for (int to : walks[s]) walksIn[next[to]++] = static_cast<int>(s);
  }
  BuildNameIndex(*this);
}

}  // namespace qs
