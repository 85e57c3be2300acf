// Made-up OpenStreetMap readings in memory, large enough to show how station building grows:
// shared by the OpenStreetMap tests and osm_rules_bench.
#pragma once
#include <cmath>
#include <string>

#include "service/sources/osm/osm_rules.h"

namespace qs_test {

// `sites` places 400 m apart on a lattice, each with two stops of `name` 50 m apart (one station
// a site), on routes of 50 sites each, by ref. Every stop carries the one name.
inline qs::OsmData SameNameStops(int sites, const std::string& name) {
  constexpr double kDegree = 6371000 * 3.14159265358979323846 / 180;
  const double dLat = 400 / kDegree, dLon = 400 / (kDegree * std::cos(30 * 3.14159265358979323846 / 180));
  qs::OsmData data;
  for (int s = 0; s < sites; ++s) {
    const double lat = 30 + (s / 100) * dLat, lon = 120 + (s % 100) * dLon;
    for (int k = 0; k < 2; ++k) {
      qs::OsmPlace p{name, true, true, lat + k * 50 / kDegree, lon};
      data.nodes.emplace(2 * s + k + 1, p);
    }
    if (s % 50 == 0) {
      data.routes.push_back(qs::OsmRelation{s + 1, {{"type", "route"}, {"route", "bus"}, {"ref", std::to_string(s / 50 + 1)}}, {}});
    }
    for (int k = 0; k < 2; ++k) data.routes.back().members.push_back(qs::OsmMember{'n', qs::OsmRole::kEmpty, 2 * s + k + 1});
  }
  return data;
}

// `stops` stops of as many names, 500 m apart on a lattice, on routes of 50 stops each.
inline qs::OsmData DistinctStops(int stops) {
  constexpr double kDegree = 6371000 * 3.14159265358979323846 / 180;
  const double d = 500 / kDegree;
  qs::OsmData data;
  for (int s = 0; s < stops; ++s) {
    qs::OsmPlace p{"站" + std::to_string(s + 1), true, true, 20 + (s / 500) * d, 110 + (s % 500) * d};
    data.nodes.emplace(s + 1, p);
    if (s % 50 == 0) {
      data.routes.push_back(qs::OsmRelation{s + 1, {{"type", "route"}, {"route", "bus"}, {"ref", std::to_string(s / 50 + 1)}}, {}});
    }
    data.routes.back().members.push_back(qs::OsmMember{'n', qs::OsmRole::kEmpty, s + 1});
  }
  return data;
}

}  // namespace qs_test
