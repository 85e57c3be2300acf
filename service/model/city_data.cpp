#include "service/model/city_data.h"

namespace qs {

int City::StopId(const std::string& name) const {
  auto it = stopIndex.find(name);
  return it == stopIndex.end() ? -1 : it->second;
}

int City::AddStop(const std::string& name) {
  auto [it, inserted] = stopIndex.emplace(name, static_cast<int>(stops.size()));
  if (inserted) stops.push_back(name);
  return it->second;
}

void City::BuildIndex() {
  ridesAt.assign(stops.size(), {});
  walks.resize(stops.size());
  for (size_t l = 0; l < lines.size(); ++l) {
    const auto& dirs = lines[l].directions;
    for (size_t d = 0; d < dirs.size(); ++d) {
      const auto& s = dirs[d].stops;
      for (size_t i = 0; i + 1 < s.size(); ++i)
        ridesAt[s[i]].push_back({static_cast<int>(l), static_cast<int>(d), static_cast<int>(i)});
    }
  }
}

}  // namespace qs
