// A city's bus network from an OpenStreetMap extract (.osm.pbf; natively also .osm and .osm.bz2),
// read with libosmium: the bus route relations, route masters and stop areas first, then only the
// ways and nodes they name, so memory follows the bus network, not the size of the file.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/model/city_data.h"
#include "service/sources/loader/source_loader.h"
#include "service/sources/osm/osm_region.h"
#include "service/sources/osm/osm_rules.h"

namespace qs {

// Every page answered from OpenStreetMap data says so (the ODbL's attribution).
inline constexpr char kOsmCredit[] = "数据 © OpenStreetMap 贡献者 (ODbL)";

// libosmium's format for a file name ("pbf", "osm", "osm.bz2"), or empty with why (not an extract,
// or a kind this build cannot read).
std::string OsmFormatOf(std::string_view path, std::string* why);

// What a caller may ask of one load beyond the cities, and learn from it.
struct OsmLoadContext {
  // Called after each pass of the file ("relations", "ways", "nodes"), before the next: where a
  // test changes the file under the load. Empty in the service.
  std::function<void(const std::string& pass)> betweenReads;
  // Set when the load failed because the file was written to while it was read (the error then
  // says "changed while it was read"): one more reading may find it whole.
  bool changed = false;
};

// One city out of an extract (not yet finished: FinishCity), with what it answers.
struct OsmCityLoad {
  City city;
  OsmReport report;
  std::string boundaries;  // "; boundaries: ...", what the boundaries read cost (the first city)
};
struct OsmCitiesLoad {
  std::vector<OsmCityLoad> cities;    // in the order asked
  std::vector<std::string> warnings;  // a city without its boundary in the file, naming both
};

// Reads the extract at `path` (UTF-8) once for every city in `cities`. A city whose administrative
// boundary the file holds gets the lines most of whose stops lie inside it; one without gets
// every line no other city's boundary holds (all of them when it is named alone), with a
// warning. On failure returns nothing and `error` holds "PATH: reason"; nothing is half loaded.
// The file is opened once and every pass reads that one descriptor: a file renamed over `path`
// during the load is not read; one written to during it fails the load as changed.
std::optional<OsmCitiesLoad> LoadOsmCities(const std::string& path, const std::vector<SourceCity>& cities,
                                          std::string* error, OsmLoadContext* context = nullptr);

// The same for one city, named by `name`, `province` and `cid` (its warning not kept).
std::optional<City> LoadOsmCity(const std::string& path, const std::string& name, const std::string& province,
                                const std::string& cid, OsmReport* report, std::string* error,
                                OsmLoadContext* context = nullptr);

// A whole region in one file (a province, a country): the lines of every catalogue city whose
// administrative boundary the file holds, each line placed by where most of its stops are.
// Nothing on failure or when no line lies in a catalogue city, with `error` as above.
std::optional<std::vector<City>> LoadOsmRegion(const std::string& path, const std::vector<OsmCatalogueCity>& catalogue,
                                               OsmRegionReport* report, std::string* error,
                                               OsmLoadContext* context = nullptr);

// OpenStreetMap extracts as one of the service's sources.
const SourceLoader& OsmSource();

// The same from bytes in memory in the given format (the fuzz target's way in).
std::optional<City> LoadOsmBytes(std::string_view bytes, const std::string& format, OsmReport* report,
                                 std::string* error);
// A region's reading from bytes (the fuzz target's way into the boundaries and their names).
std::optional<std::vector<City>> LoadOsmRegionBytes(std::string_view bytes, const std::string& format,
                                                    const std::vector<OsmCatalogueCity>& catalogue,
                                                    OsmRegionReport* report, std::string* error);

}  // namespace qs
