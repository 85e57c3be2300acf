// The last step of every load, whatever the source: what the planner and the queries need beyond
// the lines and stops a source gives (walks between nearby stops, the indexes).
#pragma once
#include "service/model/city_data.h"

namespace qs {

struct FinishOptions {
  // Stops this near (straight line) are joined by a walk when changing; 0: only the source's walks.
  double walkMetres = 300;
};

// Completes `city` once its source has filled stops, lines, where and its own walks. A source that
// gives walks (GTFS transfers.txt) is taken at its word; otherwise located stops within
// `walkMetres` of each other are joined, each stop to its nearest few.
void FinishCity(City& city, const FinishOptions& options = {});

// Metres between two located points (flat over a city's extent: the error is far below a walk's).
double WalkMetres(const StopPoint& a, const StopPoint& b);

}  // namespace qs
