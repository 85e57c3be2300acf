// The sample cities: one plain-text file a city (service/data), read into the network model.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "service/model/city_data.h"

namespace qs {

// Parses one city file; on failure returns nothing and says why in `error` (with the line number).
std::optional<City> ParseCity(const std::string& text, std::string* error);

// Loads every *.txt file of `dir` (UTF-8); files that do not parse are reported in `errors` and skipped.
std::vector<City> LoadCities(const std::string& dir, std::vector<std::string>* errors);

}  // namespace qs
