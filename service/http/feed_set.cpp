/*
 * Builds a FeedSet from sample cities in the data directory, then each OSM region, then each named
 * feed file. Each feed file is read once for all the cities named for it. Put keeps cities and
 * sources as parallel vectors aligned by index, and a later city with the same cid and province
 * replaces an earlier one. Each city is then finished, and its finish time is added to its
 * source's load time. A failure of any source returns nothing, with the reason in why.
 */
#include "service/http/feed_set.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "service/http/catalogue_city.h"
#include "service/model/city_finish.h"
#include "service/sources/gtfs/gtfs_source.h"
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
  // Removes matches from both vectors at the same index to keep them aligned; the new entry goes
  // last.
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
  // The first result stands if it succeeded or the feed did not change.
  if (out || !changed) return out;
  log(kind + ": " + *reason + "; reading it once more");
  out = load(&changed);
  static constexpr std::string_view kChanged = "changed while it was read";
  // For example, "f changed while it was read" becomes "f changed while it was read, and again
  // when read once more".
  if (const size_t at = reason->find(kChanged); !out && changed && at != std::string::npos)
    reason->insert(at + kChanged.size(), ", and again when read once more");
  return out;
}

// The feeds named for one file of one kind, read together.
struct FeedFile {
  const SourceLoader* loader;
  std::string path;
  // The cities asked of the loader. placeOf indexes load->cities by the same positions.
  std::vector<SourceCity> cities;
  std::optional<SourceLoad> load;
  long ms = 0;
};

}  // namespace

const std::vector<const SourceLoader*>& SourceLoaders() {
  // FeedKindOf tries the loaders in this order.
  static const std::vector<const SourceLoader*> loaders = {&GtfsSource(), &OsmSource()};
  return loaders;
}

std::string FeedKindOf(const std::string& path, std::string* why) {
  std::string kinds, reason;
  for (const SourceLoader* loader : SourceLoaders()) {
    // The first loader that takes the path names its kind. Otherwise why gets the last reason a
    // loader left, or "neither" followed by each Reads joined by "nor".
    if (loader->Takes(path, &reason)) return std::string(loader->Name());
    kinds += (kinds.empty() ? "" : " nor ") + std::string(loader->Reads());
  }
  if (why) *why = path + ": " + (reason.empty() ? "neither " + kinds : reason);
  return "";
}

std::optional<FeedSet> LoadFeedSet(const ServiceArgs& args, const std::function<void(std::string)>& log,
                                   std::string* why, const BetweenFeedReads& betweenReads) {
  const auto started = std::chrono::steady_clock::now();
  FeedSet set;
  std::vector<std::string> errors;
  set.cities = LoadCities(args.data, &errors);
  // Sample files that do not parse are logged and skipped, not fatal.
  for (const auto& e : errors) log("data: " + e);
  for (const City& c : set.cities) {
    set.sources.push_back(CitySource{c.cid, c.province, c.name, "sample " + args.data, c.lines.size(), c.stops.size(), 0});
  }
  for (const std::string& path : args.osmRegions) {
    std::vector<OsmCatalogueCity> catalogue;
    // The OSM loader gets the whole catalogue as cid, province and name.
    for (const auto& [cid, c] : CatalogueCities()) catalogue.push_back({cid, c.province, c.name});
    const auto regionStarted = std::chrono::steady_clock::now();
    std::string reason;
    OsmRegionReport report;
    std::optional<std::vector<City>> region = ReadingAgain("osm", log, &reason, [&](bool* changed) {
      OsmLoadContext context;
      // The hook is told which path it belongs to.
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
  // Each file once, for every city named for it.
  std::vector<FeedFile> files;
  std::vector<std::pair<size_t, size_t>> placeOf;  // per feed: its file, its city in that file
  for (const FeedArg& feed : args.feeds) {
    const auto loader = std::find_if(SourceLoaders().begin(), SourceLoaders().end(),
                                     [&](const SourceLoader* l) { return l->Name() == feed.kind; });
    const auto where = FindCatalogueCity(feed.cid);
    // An unknown cid is reported first. A known cid with an unknown kind replaces that message
    // with the kind error.
    if (!where || loader == SourceLoaders().end()) {
      *why = feed.kind + ": no city with id " + feed.cid + " in the program's catalogue";
      if (where) *why = feed.kind + ": no such kind of feed (" + feed.path + ")";
      return std::nullopt;
    }
    auto file = std::find_if(files.begin(), files.end(),
                             [&](const FeedFile& f) { return f.loader == *loader && f.path == feed.path; });
    // One FeedFile for each kind and path pair.
    if (file == files.end()) file = files.insert(files.end(), FeedFile{*loader, feed.path, {}, {}, 0});
    auto city = std::find_if(file->cities.begin(), file->cities.end(), [&](const SourceCity& c) { return c.cid == feed.cid; });
    // A cid named twice for one file gets one SourceCity, and both namings point to it.
    if (city == file->cities.end()) city = file->cities.insert(file->cities.end(), SourceCity{feed.cid, where->province, where->name});
    placeOf.emplace_back(static_cast<size_t>(file - files.begin()), static_cast<size_t>(city - file->cities.begin()));
  }
  for (FeedFile& file : files) {
    const std::string kind(file.loader->Name());
    const std::string& path = file.path;
    const auto fileStarted = std::chrono::steady_clock::now();
    std::string reason;
    // One load reads the file for every city named for it.
    file.load = ReadingAgain(kind, log, &reason, [&](bool* changed) {
      SourceLoadContext context;
      if (betweenReads) context.betweenReads = [&](const std::string& step) { betweenReads(path, step); };
      auto loaded = file.loader->Load(path, file.cities, context, &reason);
      *changed = context.changed;
      return loaded;
    });
    if (!file.load) {
      *why = kind + ": refused " + reason;
      return std::nullopt;
    }
    file.ms = MillisSince(fileStarted);
    for (const std::string& w : file.load->warnings) log(kind + ": " + w);
    for (const SourceCityLoad& c : file.load->cities) {
      log(kind + ": " + c.city.name + " (cid " + c.city.cid + ") from " + path + file.loader->LogTail(c.report, file.ms));
    }
  }
  // In the order named: a city named again takes the later feed.
  std::vector<std::vector<char>> taken(files.size());
  for (size_t f = 0; f < files.size(); ++f) taken[f].assign(files[f].cities.size(), 0);
  for (const auto& [f, c] : placeOf) {
    // The same file and city named twice is moved out and Put once, at its first naming; a later
    // feed for that cid from another file still replaces it.
    if (taken[f][c]) continue;
    taken[f][c] = 1;
    Put(set, std::move(files[f].load->cities[c].city), std::string(files[f].loader->Name()) + " " + files[f].path, files[f].ms);
  }
  if (set.cities.empty()) {
    *why = "no city data in " + args.data;
    return std::nullopt;
  }
  // Every city finished once, whatever its source; its time counts in its load.
  FinishOptions finish;
  finish.walkMetres = args.walkMetres;
  // sources[i] belongs to cities[i], so the finish time lands on the right source.
  for (size_t i = 0; i < set.cities.size(); ++i) {
    const auto finishStarted = std::chrono::steady_clock::now();
    FinishCity(set.cities[i], finish);
    set.sources[i].loadMs += MillisSince(finishStarted);
  }
  // Seconds since the system clock's epoch.
  set.loadedAt = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  set.loadMs = MillisSince(started);
  return set;
}

}  // namespace qs
