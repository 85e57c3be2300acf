#include "service/http/feed_set.h"

#include <chrono>
#include <string_view>

#include "service/http/catalogue_city.h"
#include "service/sources/gtfs/gtfs_loader.h"
#include "service/sources/osm/osm_loader.h"
#include "service/sources/sample/sample_cities.h"

namespace qs {
namespace {

long MillisSince(std::chrono::steady_clock::time_point t) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
}

// A loaded city takes the place of what the set held for its catalogue entry.
void Put(FeedSet& set, City city, std::string source, long ms) {
  for (size_t i = 0; i < set.cities.size();) {
    if (set.cities[i].cid == city.cid && set.cities[i].province == city.province) {
      set.cities.erase(set.cities.begin() + static_cast<long>(i));
      set.sources.erase(set.sources.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  set.sources.push_back(
      CitySource{city.cid, city.province, city.name, std::move(source), city.lines.size(), city.stops.size(), ms});
  set.cities.push_back(std::move(city));
}

// Runs `load` (which sets `changed` when the feed was written to while it was read) once more when
// the feed changed under it: a copy that was under way has often ended by then. A second change
// fails the load, and its reason says it came twice.
template <class Load>
auto ReadingAgain(const std::string& kind, const std::function<void(std::string)>& log, std::string* reason, Load load) {
  bool changed = false;
  auto out = load(&changed);
  if (out || !changed) return out;
  log(kind + ": " + *reason + "; reading it once more");
  out = load(&changed);
  static constexpr std::string_view kChanged = "changed while it was read";
  if (const size_t at = reason->find(kChanged); !out && changed && at != std::string::npos)
    reason->insert(at + kChanged.size(), ", and again when read once more");
  return out;
}

}  // namespace

std::optional<FeedSet> LoadFeedSet(const ServiceArgs& args, const std::function<void(std::string)>& log,
                                   std::string* why, const BetweenFeedReads& betweenReads) {
  const auto started = std::chrono::steady_clock::now();
  FeedSet set;
  std::vector<std::string> errors;
  set.cities = LoadCities(args.data, &errors);
  for (const auto& e : errors) log("data: " + e);
  for (const City& c : set.cities) {
    set.sources.push_back(CitySource{c.cid, c.province, c.name, "sample " + args.data, c.lines.size(), c.stops.size(), 0});
  }
  for (const std::string& path : args.osmRegions) {
    std::vector<OsmCatalogueCity> catalogue;
    for (const auto& [cid, c] : CatalogueCities()) catalogue.push_back({cid, c.province, c.name});
    const auto regionStarted = std::chrono::steady_clock::now();
    std::string reason;
    OsmRegionReport report;
    std::optional<std::vector<City>> region = ReadingAgain("osm", log, &reason, [&](bool* changed) {
      OsmLoadContext context;
      if (betweenReads) context.betweenReads = [&](const std::string& pass) { betweenReads(path, pass); };
      auto cities = LoadOsmRegion(path, catalogue, &report, &reason, &context);
      *changed = context.changed;
      return cities;
    });
    if (!region) {
      *why = "osm: refused " + reason;
      return std::nullopt;
    }
    const long ms = MillisSince(regionStarted);
    log("osm: " + std::to_string(region->size()) + " cities from " + path + " in " + std::to_string(ms) +
        " ms: " + report.Text());
    for (City& city : *region) Put(set, std::move(city), "osm " + path, ms);
  }
  for (const auto& feed : args.feeds) {
    // Named, not bound: older compilers (clang 14) let no lambda capture a structured binding.
    const std::string& cid = feed.first;
    const std::string& path = feed.second;
    const auto where = FindCatalogueCity(cid);
    if (!where) {
      *why = "gtfs: no city with id " + cid + " in the program's catalogue";
      return std::nullopt;
    }
    const auto feedStarted = std::chrono::steady_clock::now();
    std::string reason;
    std::optional<City> city = ReadingAgain("gtfs", log, &reason, [&](bool* changed) {
      GtfsLoadContext context;
      if (betweenReads) context.betweenReads = [&](const std::string& file) { betweenReads(path, file); };
      auto loaded = LoadGtfsCity(path, where->name, where->province, cid, &reason, &context);
      *changed = context.changed;
      return loaded;
    });
    if (!city) {
      *why = "gtfs: refused " + reason;
      return std::nullopt;
    }
    const long ms = MillisSince(feedStarted);
    log("gtfs: " + where->name + " (cid " + cid + ") from " + path + ": " + std::to_string(city->lines.size()) +
        " lines, " + std::to_string(city->stops.size()) + " stations in " + std::to_string(ms) +
        " ms (calendars, fares and shapes are not read)");
    Put(set, std::move(*city), "gtfs " + path, ms);
  }
  for (const auto& extract : args.osm) {
    const std::string& cid = extract.first;
    const std::string& path = extract.second;
    const auto where = FindCatalogueCity(cid);
    if (!where) {
      *why = "osm: no city with id " + cid + " in the program's catalogue";
      return std::nullopt;
    }
    const auto extractStarted = std::chrono::steady_clock::now();
    std::string reason;
    OsmReport report;
    std::optional<City> city = ReadingAgain("osm", log, &reason, [&](bool* changed) {
      OsmLoadContext context;
      if (betweenReads) context.betweenReads = [&](const std::string& pass) { betweenReads(path, pass); };
      auto loaded = LoadOsmCity(path, where->name, where->province, cid, &report, &reason, &context);
      *changed = context.changed;
      return loaded;
    });
    if (!city) {
      *why = "osm: refused " + reason;
      return std::nullopt;
    }
    const long ms = MillisSince(extractStarted);
    log("osm: " + where->name + " (cid " + cid + ") from " + path + " in " + std::to_string(ms) + " ms: " + report.Text());
    Put(set, std::move(*city), "osm " + path, ms);
  }
  if (set.cities.empty()) {
    *why = "no city data in " + args.data;
    return std::nullopt;
  }
  set.loadedAt = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  set.loadMs = MillisSince(started);
  return set;
}

}  // namespace qs
