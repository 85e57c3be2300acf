/*
 * Offers GTFS as a SourceLoader. It claims paths ending in .zip in any letter case, and existing
 * directories. The feed is loaded once through LoadGtfsCity under the first requested city's name.
 * Each further city gets a copy of that network with its own name, province and cid, and all of
 * them share one report.
 */
#include "service/sources/gtfs/gtfs_source.h"

#include <filesystem>
#include <system_error>

#include "base/utf8_path.h"
#include "service/sources/gtfs/gtfs_loader.h"

namespace qs {
namespace {

bool EndsWithZip(std::string_view path) {
  if (path.size() < 4) return false;
  std::string tail(path.substr(path.size() - 4));
  // ASCII-only lowercasing, so ".ZIP" and ".Zip" both match.
  for (char& c : tail) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return tail == ".zip";
}

class Gtfs final : public SourceLoader {
 public:
  std::string_view Name() const override { return "gtfs"; }
  std::string_view Reads() const override { return "a GTFS feed (a .zip or a folder)"; }
  bool Takes(std::string_view path, std::string*) const override {
    if (EndsWithZip(path)) return true;
    std::error_code ec;
    return std::filesystem::is_directory(qr::PathFromUtf8(path), ec);
  }
  // A feed has no notion of a city's area: every city named for it gets the whole network, read once.
  std::optional<SourceLoad> Load(const std::string& path, const std::vector<SourceCity>& cities,
                                 SourceLoadContext& context, std::string* error) const override {
    GtfsLoadContext gtfs;
    gtfs.betweenReads = context.betweenReads;
    const SourceCity& first = cities.front();
    std::optional<City> city = LoadGtfsCity(path, first.name, first.province, first.cid, error, &gtfs);
    // Passed back even on failure, so the caller can see a change and read once more.
    context.changed = gtfs.changed;
    if (!city) return std::nullopt;
    SourceLoad out;
    const std::string report =
        std::to_string(city->lines.size()) + " lines, " + std::to_string(city->stops.size()) + " stations";
    for (size_t i = 1; i < cities.size(); ++i) {
      City copy = *city;
      copy.cid = cities[i].cid, copy.province = cities[i].province, copy.name = cities[i].name;
      out.cities.push_back({std::move(copy), report});
    }
    // The first city's network is moved in front only after the copies are made from it, so it
    // stays first without an extra copy.
    out.cities.insert(out.cities.begin(), SourceCityLoad{std::move(*city), report});
    return out;
  }
  std::string LogTail(const std::string& report, long ms) const override {
    return ": " + report + " in " + std::to_string(ms) + " ms (calendars, fares and shapes are not read)";
  }
};

}  // namespace

const SourceLoader& GtfsSource() {
  static const Gtfs source;
  return source;
}

}  // namespace qs
