// What every source's city must hold, whatever bytes it was built from: each index in range, and
// the planner and the pages take it. Shared by the feed and extract fuzz targets.
#pragma once
#include "service/model/route_planner.h"
#include "service/pages/page_frame.h"
#include "service/pages/result_pages.h"

namespace fuzz {

inline void CheckCity(const qs::City& c, const qs::PageCharset& cs) {
  if (c.ridesAt.size() != c.stops.size() || c.walks.size() != c.stops.size()) __builtin_trap();
  for (const qs::Line& l : c.lines) {
    if (l.directions.empty() || l.name.empty()) __builtin_trap();
    for (const qs::Direction& d : l.directions) {
      if (d.stops.size() < 2 || d.variantOf >= static_cast<int>(l.directions.size())) __builtin_trap();
      for (int s : d.stops) {
        if (s < 0 || s >= static_cast<int>(c.stops.size())) __builtin_trap();
      }
    }
  }
  for (const auto& w : c.walks) {
    for (int s : w) {
      if (s < 0 || s >= static_cast<int>(c.stops.size())) __builtin_trap();
    }
  }
  const int last = static_cast<int>(c.stops.size()) - 1;
  const auto plans = qs::PlanRoutes(c, {0}, {last});
  if (plans.size() > qs::kMaxPlans) __builtin_trap();
  (void)qs::TransferPage(cs, c, c.stops[0], c.stops[last], plans);
  (void)qs::StationPage(cs, c, {0});
  (void)qs::LinePage(cs, c, c.lines.front());
}

}  // namespace fuzz
