// An OpenStreetMap extract from arbitrary bytes: XML when it starts with '<', bzip2-compressed
// XML when it starts "BZh", else PBF. The loader must refuse with a message or give a city whose
// every index holds, and the planner and the pages must take that city.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "service/model/route_planner.h"
#include "service/pages/page_frame.h"
#include "service/pages/result_pages.h"
#include "service/sources/osm/osm_loader.h"

namespace {

void Check(const qs::City& c) {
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
  const qs::PageCharset gbk{false};
  const int last = static_cast<int>(c.stops.size()) - 1;
  const auto plans = qs::PlanRoutes(c, {0}, {last});
  if (plans.size() > qs::kMaxPlans) __builtin_trap();
  (void)qs::TransferPage(gbk, c, c.stops[0], c.stops[last], plans);
  (void)qs::StationPage(gbk, c, {0});
  (void)qs::LinePage(gbk, c, c.lines.front());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string format = in.substr(0, 1) == "<" ? "osm" : in.substr(0, 3) == "BZh" ? "osm.bz2" : "pbf";
  std::string error;
  const auto city = qs::LoadOsmBytes(in, format, nullptr, &error);
  if (!city) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  Check(*city);
  return 0;
}
