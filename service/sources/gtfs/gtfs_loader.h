// A city's bus network from a GTFS feed (zip or folder): stops.txt, routes.txt, trips.txt and
// stop_times.txt, with transfers.txt and parent stations where the feed has them.
//
// A line is a route, named by its short name, else its long name. Its directions come from
// direction_id (else from the trips' terminals); each direction shows its most common stop
// pattern, the other patterns stay as variants (the planner rides them all). A stop of the city
// is a station: feed stops sharing a parent station, or a name, are one. First and last bus are
// the earliest and latest departure from a trip's first stop over every service day. Calendars,
// fares, shapes, frequencies and every other file are not read.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "service/model/city_data.h"

namespace qs {

// What a caller may ask of one load beyond the city, and learn from it.
struct GtfsLoadContext {
  // Called once a file has been read (its name), before the next is opened: where a test changes
  // the feed under the load. Empty in the service.
  std::function<void(const std::string& file)> betweenReads;
  // Set when the load failed because the feed was written to or replaced while it was read (the
  // error then says "changed while it was read"): one more reading may find it whole.
  bool changed = false;
};

// Loads the feed at `path` (UTF-8) for the city named by `name`, `province` and `cid`. On failure
// returns nothing, and `error` holds "PATH: FILE: line N: reason"; nothing is half loaded.
// Each file of the feed is opened once: a file renamed into place during the load is not read
// (a zip is read whole as first opened); a feed written to during it fails as changed.
std::optional<City> LoadGtfsCity(const std::string& path, const std::string& name, const std::string& province,
                                 const std::string& cid, std::string* error, GtfsLoadContext* context = nullptr);

}  // namespace qs
