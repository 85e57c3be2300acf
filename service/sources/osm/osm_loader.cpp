#include "service/sources/osm/osm_loader.h"

#include <algorithm>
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
  explicit Reading(std::function<osmium::io::File()> open) : open_(std::move(open)) {}

  OsmData Run() {
    ReadRelations();
    std::vector<std::int64_t> nodeIds, wayIds;
    for (const OsmRelation& r : data_.routes) {
      for (const OsmMember& m : r.members) {
        if (m.type == 'n') nodeIds.push_back(m.ref);
        // Route ways carry no stop role; only platforms drawn as ways are wanted.
        if (m.type == 'w' && RoleOf(m.role) != OsmRole::kEmpty && RoleOf(m.role) != OsmRole::kOther) wayIds.push_back(m.ref);
      }
    }
    Sort(wayIds);
    std::unordered_map<std::int64_t, std::int64_t> wayFirstNode;
    if (!wayIds.empty()) {
      Pass(osmium::osm_entity_bits::way, [&](const osmium::memory::Buffer& buffer) {
        for (const osmium::Way& w : buffer.select<osmium::Way>()) {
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
    std::unordered_map<std::int64_t, OsmPlace> located;
    Pass(osmium::osm_entity_bits::node, [&](const osmium::memory::Buffer& buffer) {
      for (const osmium::Node& n : buffer.select<osmium::Node>()) {
        if (!std::binary_search(nodeIds.begin(), nodeIds.end(), n.id())) continue;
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
        if (!into) continue;
        OsmRelation out;
        out.id = r.id();
        for (const char* key : kOsmRelationKeys) {
          if (const char* v = r.tags()[key]) out.tags.emplace(key, v);
        }
        for (const osmium::RelationMember& m : r.members()) {
          const char type = m.type() == osmium::item_type::node ? 'n' : m.type() == osmium::item_type::way ? 'w' : 'r';
          out.members.push_back(OsmMember{type, m.ref(), m.role()});
        }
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

  std::function<osmium::io::File()> open_;
  OsmData data_;
};

std::optional<City> Load(const std::function<osmium::io::File()>& open, City city, OsmReport* report,
                         std::string* error) {
  OsmReport local;
  OsmReport& r = report ? *report : local;
  r = OsmReport{};
  try {
    OsmData data = Reading(open).Run();
    BuildOsmCity(data, city, r);
  } catch (const osmium::pbf_error& e) {
    if (error) *error = std::string("not a readable .osm.pbf, cut short or damaged (") + e.what() + ")";
    return std::nullopt;
#ifdef QR_OSM_XML
  } catch (const osmium::xml_error& e) {
    if (error) *error = std::string("not OpenStreetMap XML, or cut short (") + e.what() + ")";
    return std::nullopt;
  } catch (const osmium::bzip2_error& e) {
    if (error) *error = std::string("broken bzip2 compression (") + e.what() + ")";
    return std::nullopt;
#endif
  } catch (const std::system_error& e) {
    // libosmium's own message names the file by its narrow name; the caller names it already.
    if (error) *error = "cannot read it: " + std::generic_category().message(e.code().value());
    return std::nullopt;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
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

std::optional<City> LoadOsmBytes(std::string_view bytes, const std::string& format, OsmReport* report,
                                 std::string* error) {
  return Load([&] { return osmium::io::File(bytes.data(), bytes.size(), format); }, City{}, report, error);
}

}  // namespace qs
