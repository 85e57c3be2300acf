// A whole region in one file (a province, a country): which catalogue city each line belongs to,
// by the administrative boundaries the file holds.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/model/city_data.h"
#include "service/sources/osm/osm_rules.h"

namespace qs {

// A whole region in one file: each line goes to the catalogue city whose boundary holds most of
// its stops, a boundary matching a city when their names agree without 市, 地区, 自治州 or 盟.
struct OsmCatalogueCity {
  std::string cid, province, name;
};
std::string CityNameKey(std::string_view name);  // "杭州市" -> "杭州"

struct OsmRegionReport {
  std::vector<std::pair<std::string, OsmReport>> cities;  // "杭州 (cid 4)", what it answers
  std::vector<std::string> unplaced;                       // lines no catalogue city holds
  std::string Text() const;
};
std::vector<City> BuildOsmRegion(const OsmData& data, const std::vector<OsmCatalogueCity>& catalogue,
                                 OsmRegionReport& report);

}  // namespace qs
