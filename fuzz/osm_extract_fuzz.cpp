// An OpenStreetMap extract from arbitrary bytes: XML when it starts with '<', bzip2-compressed
// XML when it starts "BZh", else PBF. The loader must refuse with a message or give a city whose
// every index holds, and the planner and the pages must take that city.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "city_checks.h"
#include "service/model/city_finish.h"
#include "service/sources/osm/osm_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string format = in.substr(0, 1) == "<" ? "osm" : in.substr(0, 3) == "BZh" ? "osm.bz2" : "pbf";
  std::string error;
  auto city = qs::LoadOsmBytes(in, format, nullptr, &error);
  if (!city) {
    if (error.empty()) __builtin_trap();
  } else {
    qs::FinishCity(*city);
    fuzz::CheckCity(*city, qs::PageCharset{false});
  }
  // The same bytes as a region: boundaries, their names against a few catalogue names of each
  // kind (suffixes, nationalities, renames), each line placed in at most one city.
  static const std::vector<qs::OsmCatalogueCity> kCatalogue = {
      {"6", "1", "北京"}, {"4", "2", "杭州"}, {"371", "26", "大理"}, {"380", "11", "襄樊"}, {"1", "1", "测试"}};
  qs::OsmRegionReport report;
  error.clear();
  auto region = qs::LoadOsmRegionBytes(in, format, kCatalogue, &report, &error);
  if (!region) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  for (qs::City& c : *region) {
    qs::FinishCity(c);
    fuzz::CheckCity(c, qs::PageCharset{true});
  }
  (void)report.Text();
  return 0;
}
