// Transfer plans between two places: direct rides first, then one and two changes.
#pragma once
#include <string>
#include <vector>

#include "service/model/city_data.h"

namespace qs {

struct Leg {
  int line = 0;       // index into City::lines
  int direction = 0;  // index into Line::directions
  int board = 0;      // stop ids; a leg may board where the one before it alighted, or a walk away
  int alight = 0;
  int stops = 0;      // stops ridden (alighting position - boarding position)
};

struct Plan {
  std::vector<Leg> legs;
  int walkFrom = -1;  // the place typed, where the first leg boards a walk away from it; else -1
  int walkTo = -1;    // the place typed, where the last leg alights a walk away from it; else -1
  int Transfers() const { return static_cast<int>(legs.size()) - 1; }
  int Stops() const;
  // Metres walked, to the first leg, between legs and from the last (a walk between stops of
  // unknown place counts kUnplacedWalkMetres).
  double Walked(const City& city) const;
};
inline constexpr double kUnplacedWalkMetres = 150;

inline constexpr size_t kMaxPlans = 5;
inline constexpr int kMaxTransfers = 2;
// Steps one query may take, every inner loop's counted (a stop ridden past, a pattern looked at, a
// walk tried, a label set): about 20 ms here, whatever the network.
inline constexpr long kSearchBudget = 4000000;

// Stops a typed place names, compared folded (FoldName: width, case, brackets, spaces, traditional
// characters): every stop of that name; or else every stop whose name begins with it ("天安门" finds
// 天安门东 and 天安门西); or else every stop whose name holds it ("火车站" finds 广州火车站). In
// the order of their folded names; empty when nothing matches. Needs City::BuildIndex.
std::vector<int> MatchStops(const City& city, const std::string& place);

// Up to kMaxPlans plans from any of `from` (or a stop a walk from one, when they are few) to any of
// `to` (or a stop a walk from one), ordered by fewest transfers, then fewest stops, then least
// walking. Levels are searched breadth-first: a level with more transfers is only opened while
// fewer than kMaxPlans plans were found. A line sequence appears once; a change never boards a
// pattern that passed where the leg before it boarded, nor rides a line that would have gone the
// whole way; no leg comes back to where it boarded or to a stop an earlier leg passed, nor walks to
// a stop a walk from where a leg boarded. A change is made at one stop or along one of City::walks.
// Each level is one more round over patterns, backwards from `to`, bounding per stop the stops
// still needed; the plans are then listed only where those bounds keep them among the best, so the
// cost follows the plans that exist, not the size of the city. Past `budget` steps (at most
// kSearchBudget) it stops early with the plans it found, and `stoppedEarly`, where given, says so
// (the plans may then miss better ones).
std::vector<Plan> PlanRoutes(const City& city, const std::vector<int>& from, const std::vector<int>& to,
                             bool* stoppedEarly = nullptr, long budget = kSearchBudget);

}  // namespace qs
