#include "service/sources/osm/osm_loader.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>
#include <osmium/io/pbf_input.hpp>
#include <system_error>
#include <osmium/io/reader.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/osm/relation.hpp>
#include <osmium/osm/way.hpp>
#include <unordered_map>
#include <vector>

#include "service/sources/osm/osm_open_name.h"
#ifdef QR_OSM_XML
#include <osmium/io/bzip2_compression.hpp>
#include <osmium/io/xml_input.hpp>
#endif

namespace qs {
namespace {

bool EndsWith(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  return std::equal(tail.rbegin(), tail.rend(), s.rbegin(),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
}

bool StopTagged(const osmium::TagList& tags) {
  const char* pt = tags["public_transport"];
  const char* hw = tags["highway"];
  return (pt && (std::string_view(pt) == "stop_position" || std::string_view(pt) == "platform")) ||
         (hw && (std::string_view(hw) == "bus_stop" || std::string_view(hw) == "platform"));
}

std::string NameOf(const osmium::TagList& tags) {
  const char* name = tags["name"];
  const char* zh = tags["name:zh"];
  return PreferredName(name ? name : "", zh ? zh : "");
}

// Reads `file` in up to three passes: relations, then the platform ways the routes name, then
// the nodes the routes and those ways name.
class Reading {
 public:
  // `cityKeys`: a whole region's reading, which keeps the administrative boundaries (levels 4
  // to 6) whose names these keys match (CityNameKey).
  Reading(std::function<osmium::io::File()> open, std::vector<std::string> cityKeys = {})
      : open_(std::move(open)), cityKeys_(std::move(cityKeys)) {}

  OsmData Run() {
    ReadRelations();
    std::vector<std::int64_t> nodeIds, wayIds, boundaryWays;
    for (const OsmRelation& b : boundaries_) {
      for (const OsmMember& m : b.members) {
        if (m.type == 'w') boundaryWays.push_back(m.ref);
      }
    }
    Sort(boundaryWays);
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> boundaryWayNodes;
    for (const OsmRelation& r : data_.routes) {
      for (const OsmMember& m : r.members) {
        if (m.type == 'n') nodeIds.push_back(m.ref);
        // Route ways carry no stop role; only platforms drawn as ways are wanted.
        if (m.type == 'w') wayIds.push_back(m.ref);  // a platform or stop drawn as a way
      }
    }
    Sort(wayIds);
    std::unordered_map<std::int64_t, std::int64_t> wayFirstNode;
    if (!wayIds.empty() || !boundaryWays.empty()) {
      Pass(osmium::osm_entity_bits::way, [&](const osmium::memory::Buffer& buffer) {
        for (const osmium::Way& w : buffer.select<osmium::Way>()) {
          if (std::binary_search(boundaryWays.begin(), boundaryWays.end(), w.id())) {
            auto& ids = boundaryWayNodes[w.id()];
            for (const osmium::NodeRef& n : w.nodes()) ids.push_back(n.ref());
            nodeIds.insert(nodeIds.end(), ids.begin(), ids.end());
          }
          if (!std::binary_search(wayIds.begin(), wayIds.end(), w.id())) continue;
          OsmPlace& p = data_.ways[w.id()];
          p.name = NameOf(w.tags());
          p.stopTagged = true;
          if (!w.nodes().empty()) {
            wayFirstNode[w.id()] = w.nodes().front().ref();
            nodeIds.push_back(w.nodes().front().ref());
          }
        }
      });
    }
    Sort(nodeIds);
    std::unordered_map<std::int64_t, std::pair<double, double>> boundaryNodes;
    Pass(osmium::osm_entity_bits::node, [&](const osmium::memory::Buffer& buffer) {
      for (const osmium::Node& n : buffer.select<osmium::Node>()) {
        if (!std::binary_search(nodeIds.begin(), nodeIds.end(), n.id())) continue;
        if (!boundaryWayNodes.empty() && n.location().valid())
          boundaryNodes.emplace(n.id(), std::pair{n.location().lat(), n.location().lon()});
        OsmPlace p;
        p.name = NameOf(n.tags());
        p.stopTagged = StopTagged(n.tags());
        if (n.location().valid()) {
          p.located = true;
          p.lat = n.location().lat();
          p.lon = n.location().lon();
        }
        data_.nodes.emplace(n.id(), std::move(p));
      }
    });
    for (auto& [id, place] : data_.ways) {
      auto first = wayFirstNode.find(id);
      if (first == wayFirstNode.end()) continue;
      auto node = data_.nodes.find(first->second);
      if (node == data_.nodes.end() || !node->second.located) continue;
      place.located = true;
      place.lat = node->second.lat;
      place.lon = node->second.lon;
    }
    // Boundaries only where their ways' nodes are here: a boundary cut by the extract's edge
    // keeps the pieces it has.
    for (const OsmRelation& b : boundaries_) {
      OsmBoundary out;
      out.name = PreferredName(b.Tag("name"), b.Tag("name:zh"));
      out.adminLevel = std::atoi(b.Tag("admin_level").c_str());
      for (const OsmMember& m : b.members) {
        auto way = m.type == 'w' ? boundaryWayNodes.find(m.ref) : boundaryWayNodes.end();
        if (way == boundaryWayNodes.end()) continue;
        std::vector<std::pair<double, double>> line;
        for (std::int64_t id : way->second) {
          if (auto at = boundaryNodes.find(id); at != boundaryNodes.end()) line.push_back(at->second);
        }
        if (line.size() > 1) out.Add(std::move(line));
      }
      if (!out.ways.empty()) data_.boundaries.push_back(std::move(out));
    }
    return std::move(data_);
  }

 private:
  static void Sort(std::vector<std::int64_t>& ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  }

  void Pass(osmium::osm_entity_bits::type which, const std::function<void(const osmium::memory::Buffer&)>& each) {
    osmium::io::Reader reader(open_(), which);
    while (osmium::memory::Buffer buffer = reader.read()) each(buffer);
    reader.close();
  }

  void ReadRelations() {
    Pass(osmium::osm_entity_bits::relation, [&](const osmium::memory::Buffer& buffer) {
      for (const osmium::Relation& r : buffer.select<osmium::Relation>()) {
        const char* type = r.tags()["type"];
        if (!type) continue;
        const std::string_view t(type);
        std::vector<OsmRelation>* into = nullptr;
        if (t == "route" && IsBusRouteKind(r.tags().get_value_by_key("route", ""))) into = &data_.routes;
        else if (t == "route_master" && IsBusRouteKind(r.tags().get_value_by_key("route_master", ""))) into = &data_.masters;
        else if (t == "public_transport" && std::string_view(r.tags().get_value_by_key("public_transport", "")) == "stop_area")
          into = &data_.stopAreas;
        else if (!cityKeys_.empty() && (t == "boundary" || t == "multipolygon") && IsCityBoundary(r.tags()))
          into = &boundaries_;
        if (!into) continue;
        OsmRelation out;
        out.id = r.id();
        for (const char* key : kOsmRelationKeys) {
          if (const char* v = r.tags()[key]) out.tags.emplace_back(key, v);
        }
        const bool route = into == &data_.routes;
        for (const osmium::RelationMember& m : r.members()) {
          const char type = m.type() == osmium::item_type::node ? 'n' : m.type() == osmium::item_type::way ? 'w' : 'r';
          const OsmRole role = RoleOf(m.role());
          // Of a route, only what can be a stop: nodes, and ways with a stop or platform role.
          if (route && (type == 'r' || role == OsmRole::kOther || (type == 'w' && role == OsmRole::kEmpty))) continue;
          out.members.push_back(OsmMember{type, role, m.ref()});
        }
        out.members.shrink_to_fit();
        into->push_back(std::move(out));
      }
    });
    // Stop areas matter only where a route stops.
    std::vector<std::int64_t> used;
    for (const OsmRelation& r : data_.routes)
      for (const OsmMember& m : r.members) used.push_back(m.ref);
    Sort(used);
    std::erase_if(data_.stopAreas, [&](const OsmRelation& a) {
      return std::none_of(a.members.begin(), a.members.end(),
                          [&](const OsmMember& m) { return std::binary_search(used.begin(), used.end(), m.ref); });
    });
  }

  bool IsCityBoundary(const osmium::TagList& tags) const {
    if (std::string_view(tags.get_value_by_key("boundary", "")) != "administrative") return false;
    const int level = std::atoi(tags.get_value_by_key("admin_level", "0"));
    if (level < 4 || level > 6) return false;
    const std::string key = CityNameKey(NameOf(tags));
    return std::find(cityKeys_.begin(), cityKeys_.end(), key) != cityKeys_.end();
  }

  std::function<osmium::io::File()> open_;
  std::vector<std::string> cityKeys_;
  std::vector<OsmRelation> boundaries_;
  OsmData data_;
};

// Runs `read`, turning what libosmium throws into the reason; false with `error` set on failure.
bool Guarded(const std::function<void()>& read, std::string* error) {
  try {
    read();
    return true;
  } catch (const osmium::pbf_error& e) {
    if (error) *error = std::string("not a readable .osm.pbf, cut short or damaged (") + e.what() + ")";
#ifdef QR_OSM_XML
  } catch (const osmium::xml_error& e) {
    if (error) *error = std::string("not OpenStreetMap XML, or cut short (") + e.what() + ")";
  } catch (const osmium::bzip2_error& e) {
    if (error) *error = std::string("broken bzip2 compression (") + e.what() + ")";
#endif
  } catch (const std::system_error& e) {
    // libosmium's own message names the file by its narrow name; the caller names it already.
    if (error) *error = "cannot read it: " + std::generic_category().message(e.code().value());
  } catch (const std::exception& e) {
    if (error) *error = e.what();
  }
  return false;
}

std::optional<City> Load(const std::function<osmium::io::File()>& open, City city, OsmReport* report,
                         std::string* error) {
  OsmReport local;
  OsmReport& r = report ? *report : local;
  r = OsmReport{};
  if (!Guarded([&] { BuildOsmCity(Reading(open).Run(), city, r); }, error)) return std::nullopt;
  city.BuildIndex();
  if (city.lines.empty()) {
    if (error) *error = "no bus route with two or more named stops (" + r.Text() + ")";
    return std::nullopt;
  }
  return city;
}

}  // namespace

std::string OsmFormatOf(std::string_view path, std::string* why) {
  std::string format;
  if (EndsWith(path, ".osm.pbf") || EndsWith(path, ".pbf")) format = "pbf";
  else if (EndsWith(path, ".osm")) format = "osm";
  else if (EndsWith(path, ".osm.bz2")) format = "osm.bz2";
  if (format.empty()) {
    if (why) *why = "not an OpenStreetMap extract by its name (.osm.pbf, .osm or .osm.bz2)";
    return "";
  }
#ifndef QR_OSM_XML
  if (format != "pbf") {
    if (why) *why = "this build reads .osm.pbf extracts only; convert it (osmium cat FILE -o FILE.osm.pbf) or download the .osm.pbf";
    return "";
  }
#endif
  return format;
}

std::optional<City> LoadOsmCity(const std::string& path, const std::string& name, const std::string& province,
                                const std::string& cid, OsmReport* report, std::string* error) {
  std::string why;
  const std::string format = OsmFormatOf(path, &why);
  if (format.empty()) {
    if (error) *error = path + ": " + why;
    return std::nullopt;
  }
  City city;
  city.name = name;
  city.province = province;
  city.cid = cid;
  city.credit = kOsmCredit;
  std::optional<City> out = Load([&] { return osmium::io::File(OsmOpenName(path), format); }, std::move(city), report, &why);
  if (!out && error) *error = path + ": " + why;
  return out;
}

std::optional<std::vector<City>> LoadOsmRegion(const std::string& path, const std::vector<OsmCatalogueCity>& catalogue,
                                               OsmRegionReport* report, std::string* error) {
  std::string why;
  const std::string format = OsmFormatOf(path, &why);
  OsmRegionReport local;
  OsmRegionReport& r = report ? *report : local;
  r = OsmRegionReport{};
  std::vector<City> cities;
  std::vector<std::string> keys;
  for (const OsmCatalogueCity& c : catalogue) keys.push_back(CityNameKey(c.name));
  if (!format.empty() && Guarded([&] {
        cities = BuildOsmRegion(Reading([&] { return osmium::io::File(OsmOpenName(path), format); }, keys).Run(),
                                catalogue, r);
      }, &why)) {
    for (City& c : cities) c.credit = kOsmCredit;
    if (!cities.empty()) return cities;
    why = "no bus route inside a catalogue city's boundary (" + r.Text() + ")";
  }
  if (error) *error = path + ": " + why;
  return std::nullopt;
}

std::optional<City> LoadOsmBytes(std::string_view bytes, const std::string& format, OsmReport* report,
                                 std::string* error) {
  return Load([&] { return osmium::io::File(bytes.data(), bytes.size(), format); }, City{}, report, error);
}

}  // namespace qs
