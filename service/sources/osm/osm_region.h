// Which catalogue city each line of an extract belongs to, by the administrative boundaries the
// file holds: a whole region's file (a province, a country), or one file named for several cities.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/model/city_data.h"
#include "service/sources/loader/source_loader.h"
#include "service/sources/osm/osm_rules.h"

namespace qs {

using OsmCatalogueCity = SourceCity;

// What a boundary's name and a catalogue city's name have in common: the name without its
// administrative suffix, in the catalogue's spelling where the city was renamed since.
// "杭州市" -> "杭州", "大理白族自治州" -> "大理", "襄阳市" -> "襄樊".
std::string CityNameKey(std::string_view name);

// An administrative boundary: its member ways (outer and inner alike) one after another, in fixed
// point (1e-7 degrees, libosmium's own unit), with where each way starts. A country's boundaries
// run to millions of points: 8 bytes each here.
struct OsmBoundary {
  std::string name;  // the relation's name, as PreferredName gives it
  int adminLevel = 0;
  std::vector<std::int32_t> points;    // lat, lon, lat, lon, ...
  std::vector<std::uint32_t> wayStart;  // index of each way's first lat in `points`, then points.size()
  std::int32_t minLat = INT32_MAX, maxLat = INT32_MIN, minLon = INT32_MAX, maxLon = INT32_MIN;

  void BeginWay() {
    if (wayStart.empty()) wayStart.push_back(0);
  }
  void AddPoint(std::int32_t lat, std::int32_t lon);
  void EndWay();  // a way of fewer than two points is dropped
  size_t Ways() const { return wayStart.empty() ? 0 : wayStart.size() - 1; }
  // Even-odd over every member way: holes (inner ways) come out right without joining rings.
  bool Holds(double lat, double lon) const;
  // A district (区) of a bigger city: it places a line only where no other boundary does.
  bool IsDistrict() const;
  size_t Bytes() const { return points.capacity() * 4 + wayStart.capacity() * 4; }
};

struct OsmRegionReport {
  std::vector<std::pair<std::string, OsmReport>> cities;  // "杭州 (cid 4)", what it answers
  std::vector<std::string> unplaced;                       // lines no catalogue city holds
  std::string Text() const;
};

// Each route's city (an index into `cities`, -1: none), by where most of its stops are; a line
// under a route master goes whole. `hasBoundary[c]`: whether the file holds a boundary of city c.
// Unplaced lines are named in `unplaced`.
std::vector<int> PlaceRoutes(const OsmData& data, const std::vector<OsmBoundary>& boundaries,
                             const std::vector<SourceCity>& cities, std::vector<char>* hasBoundary,
                             std::vector<std::string>* unplaced);

// A whole region: every catalogue city whose boundary holds lines, with those lines (not yet
// finished). The boundaries are freed once the lines are placed.
std::vector<City> BuildOsmRegion(const OsmData& data, std::vector<OsmBoundary> boundaries,
                                 const std::vector<SourceCity>& catalogue, OsmRegionReport& report);

}  // namespace qs
