// What every source of real data offers the service: which paths it reads, and reading one into
// the cities named for it. The service keeps one table of these (service/http/feed_set.cpp), so a
// new kind of feed is one folder beside gtfs/ and osm/ and one row there.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/model/city_data.h"

namespace qs {

// A city a feed is named for, as the program's catalogue names it.
struct SourceCity {
  std::string cid, province, name;
};

// What a caller may ask of one load beyond the cities, and learn from it.
struct SourceLoadContext {
  // Called after each read of the feed (a file of a folder, a pass over an extract), before the
  // next: where a test changes the feed under the load. Empty in the service.
  std::function<void(const std::string& step)> betweenReads;
  // Set when the load failed because the feed was written to while it was read (the error then
  // says "changed while it was read"): one more reading may find it whole.
  bool changed = false;
};

// One city out of a load: its lines and stops as the source gives them (not yet finished: the
// caller runs FinishCity), and what the load made of the source for it, for the log.
struct SourceCityLoad {
  City city;
  std::string report;
};

struct SourceLoad {
  std::vector<SourceCityLoad> cities;  // in the order asked
  std::vector<std::string> warnings;   // for the log, each naming its city and file
};

class SourceLoader {
 public:
  virtual ~SourceLoader() = default;
  // The kind, as the log and the health page name it: "gtfs", "osm".
  virtual std::string_view Name() const = 0;
  // What it reads, for a message naming every kind: "a GTFS feed (a .zip or a folder)".
  virtual std::string_view Reads() const = 0;
  // Whether it reads `path` (UTF-8). A path of its kind that this build cannot read is not taken,
  // and `why` (when given) says so.
  virtual bool Takes(std::string_view path, std::string* why) const = 0;
  // Reads `path` once for every city in `cities` (at least one). Nothing on failure, with
  // "PATH: reason" in `error`; nothing is half loaded.
  virtual std::optional<SourceLoad> Load(const std::string& path, const std::vector<SourceCity>& cities,
                                         SourceLoadContext& context, std::string* error) const = 0;
  // The log's words after "KIND: CITY (cid N) from PATH" for one city loaded in `ms`.
  virtual std::string LogTail(const std::string& report, long ms) const {
    return " in " + std::to_string(ms) + " ms: " + report;
  }
};

}  // namespace qs
