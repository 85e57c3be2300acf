// The program's own catalogue, read for a city id: the province number and city name a request
// for that id carries, so a feed loaded for "6" answers the program's 北京.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qs {

struct CatalogueCity {
  std::string province;  // the p key, "1"
  std::string name;      // UTF-8, "北京"
};

// The first catalogue city with this id; nothing when the catalogue has none.
std::optional<CatalogueCity> FindCatalogueCity(const std::string& cid);
// Every catalogue city with its id, in catalogue order (an id once).
std::vector<std::pair<std::string, CatalogueCity>> CatalogueCities();

}  // namespace qs
