// Bus network of one city as the service loads it from its plain-text data file.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qs {

// One direction of a line: the stops in riding order (indices into City::stops).
struct Direction {
  std::string label;  // "上行" / "下行"
  std::vector<int> stops;
};

struct Line {
  std::string name;   // "1路"
  std::string first;  // first bus, "5:00"
  std::string last;   // last bus, "23:00"
  std::string fare;   // "1元"
  std::vector<Direction> directions;
};

struct City {
  std::string name;        // "北京"
  std::string province;    // value of the p key, "1"
  std::string cid;         // value of the cid key, "6"
  std::vector<std::string> stops;  // every stop name once
  std::vector<Line> lines;
  std::map<std::string, int> stopIndex;

  int StopId(const std::string& name) const;  // -1 when absent
};

// Parses one city file; on failure returns nothing and says why in `error` (with the line number).
std::optional<City> ParseCity(const std::string& text, std::string* error);

// Loads every *.txt file of `dir`; files that do not parse are reported in `errors` and skipped.
std::vector<City> LoadCities(const std::string& dir, std::vector<std::string>* errors);

}  // namespace qs
