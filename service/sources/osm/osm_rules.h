// What a line, a direction, a stop and a station are in OpenStreetMap, over plain records the
// reader fills: route relations (one per direction, or one for both ways with forward/backward
// roles), route masters, stop areas, and the nodes and ways they name.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "service/model/city_data.h"

namespace qs {

enum class OsmRole : char { kStop, kPlatform, kForwardStop, kBackwardStop, kEmpty, kOther };
OsmRole RoleOf(std::string_view role);

// A member as the rules need it: a route's members are hundreds of road ways for a few dozen
// stops, so the reader keeps only members that can be stops (and a relation's members whole
// where it is a route master, stop area or boundary), with the role as a kind.
struct OsmMember {
  char type = 'n';  // 'n' node, 'w' way, 'r' relation
  OsmRole role = OsmRole::kEmpty;
  std::int64_t ref = 0;
};

struct OsmRelation {
  std::int64_t id = 0;
  std::vector<std::pair<std::string, std::string>> tags;  // only the keys in kOsmRelationKeys
  std::vector<OsmMember> members;
  std::string Tag(std::string_view key) const;
};

// A node or way a relation names: its name (PreferredName), whether
// it is tagged as a stop or platform, and where it is (a way: its first node).
struct OsmPlace {
  std::string name;
  bool stopTagged = false;
  bool located = false;
  double lat = 0, lon = 0;
};

struct OsmData {
  std::vector<OsmRelation> routes, masters, stopAreas;
  std::unordered_map<std::int64_t, OsmPlace> nodes, ways;  // only those the relations name
};  // the boundaries the reading keeps are osm_region.h's

// Relations kept and the tags they keep.
inline constexpr const char* kOsmRelationKeys[] = {"type",         "route",      "route_master", "public_transport",
                                                   "ref",          "name",       "name:zh-Hans", "name:zh-CN",
                                                   "name:zh",      "network",    "operator",     "roundtrip",
                                                   "boundary",     "admin_level"};
// Where `name` holds no Chinese, the first of these that is set names the object instead.
inline constexpr const char* kOsmChineseNameKeys[] = {"name:zh-Hans", "name:zh-CN", "name:zh"};
bool IsBusRouteKind(std::string_view route);  // bus, trolleybus, share_taxi, minibus
bool IsStopArea(const OsmRelation& r);

// Tag values as mappers type them: spaces and tabs around a value are not part of it.
std::string_view Trim(std::string_view s);
bool EndsWith(std::string_view s, std::string_view tail);

bool HasChinese(std::string_view utf8);
// `name`, or `nameZh` where `name` holds no Chinese and `nameZh` exists.
std::string PreferredName(std::string_view name, std::string_view nameZh);
// The same over the keys of kOsmChineseNameKeys, in order: `tag(key)` gives a key's value or "".
template <class TagOf>
std::string PreferredNameOf(const TagOf& tag) {
  for (const char* key : kOsmChineseNameKeys) {
    const auto zh = tag(key);  // a string or a view
    if (std::string_view(zh).find_first_not_of(" \t") != std::string_view::npos) return PreferredName(tag("name"), zh);
  }
  return PreferredName(tag("name"), "");
}
// Replaces each byte or broken sequence that is not UTF-8 with U+FFFD; true when it changed `s`.
bool RepairUtf8(std::string& s);
// What riders call a line: "1路" for ref 1; a ref ending in a number with a prefix ("K1", "快1",
// "夜2") gets 路 too, one ending in 路 or 线 stays; else its name (the part before a ':'), else the ref.
std::string OsmLineName(std::string_view ref, std::string_view name);
double DistanceMetres(double lat1, double lon1, double lat2, double lon2);

// Stops of the same name this near are one station when no stop area says otherwise.
inline constexpr double kSameStationMetres = 300;
// A platform this near the stop position beside it in a route is that stop's.
inline constexpr double kPlatformMetres = 100;

struct OsmReport {
  int lines = 0, directions = 0, stations = 0;
  int namelessStops = 0;                 // stops left out of their directions for want of a name
  int cut = 0;                           // relations whose stops the extract holds only in part
  int repairedNames = 0;                 // names that were not UTF-8, repaired
  std::map<std::string, int> skipped;    // relations that made no direction, by reason
  std::string Text() const;              // "N lines, N directions, N stations; skipped: ..."
};

// Builds the city's lines and stations from `data` (the city's name, province and cid already
// set), counting what was left out in `report`. With `keep`, only the routes it marks (by index
// into data.routes) are read. The caller builds the city's index (City::BuildIndex), once `data`
// is gone where it can be: the index then takes the reading's place in memory.
void BuildOsmCity(const OsmData& data, City& city, OsmReport& report, const std::vector<char>* keep = nullptr);

}  // namespace qs
