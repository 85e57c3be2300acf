// Bus network of one city, the model every source builds and the planner and pages read.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qs {

// One stop pattern of a line: the stops in riding order (indices into City::stops).
struct Direction {
  std::string label;  // "上行" / "下行"
  std::vector<int> stops;
  int trips = 0;       // trips that run this pattern (feeds only; 0 in the sample files)
  int variantOf = -1;  // -1: a main direction; else the main direction this pattern varies
};

struct Line {
  std::string name;   // "1路"
  std::string first;  // first bus, "5:00"
  std::string last;   // last bus, "23:00"
  std::string fare;   // "1元"
  std::vector<Direction> directions;  // the main directions (one or two) first, then variants
  std::vector<std::string> aliases = {};  // other names a query may give it ("公交1路" for 1路)
  std::string ref = {};      // the source's short number ("1", "K1"), where it has one
  std::string network = {};  // the source's network or operator, where it has one
};

// Where a stop is, where the source says (GTFS stops, OpenStreetMap nodes): for walks between stops.
struct StopPoint {
  double lat = 0, lon = 0;
  bool located = false;
};

// Where a rider can board: a pattern and a position in it that is not its last.
struct Ride {
  int line, direction, pos;
};

// A stop pattern by number (City::patterns): its line and its index in Line::directions.
struct PatternRef {
  int line, direction;
};

// A pattern passing a stop: the pattern's number and the stop's position in it (the last too).
struct Visit {
  int pattern, pos;
};

struct City {
  std::string name;        // "北京"
  std::string province;    // value of the p key, "1"
  std::string cid;         // value of the cid key, "6"
  std::string credit;      // where the data comes from, for every page's footer; empty: sample data
  std::vector<std::string> stops;  // every stop name once
  std::vector<Line> lines;
  std::map<std::string, int> stopIndex;
  std::vector<std::vector<int>> walks;  // per stop: stops a rider may walk to when changing
  std::vector<StopPoint> where;         // per stop where known (may be shorter than stops: unknown)

  // Built by BuildIndex once the lines are in place.
  std::vector<std::vector<Ride>> ridesAt;  // per stop: every boarding there
  // For the planner's rounds, flat so a query walks contiguous memory: every pattern line by line,
  // then per stop s the patterns through it, visits[visitStart[s] .. visitStart[s + 1]) in pattern
  // then position order (the order of ridesAt), and the stops whose walks lead to s.
  std::vector<PatternRef> patterns;
  std::vector<int> visitStart;
  std::vector<Visit> visits;
  std::vector<int> walkInStart;
  std::vector<int> walksIn;
  // The names riders type (service/model/names.h), each sorted: every stop by its folded name,
  // every line by its exact name and aliases, and by each of its keys.
  std::vector<std::pair<std::string, int>> stopsByName;
  std::vector<std::pair<std::string, int>> lineNames;
  std::vector<std::pair<std::string, int>> lineKeys;

  const std::vector<int>& PatternStops(int pattern) const {
    return lines[patterns[pattern].line].directions[patterns[pattern].direction].stops;
  }

  int StopId(const std::string& name) const;  // -1 when absent
  int AddStop(const std::string& name);       // the stop's id, added when new
  void BuildIndex();
};

}  // namespace qs
