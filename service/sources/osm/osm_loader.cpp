#include "service/sources/osm/osm_loader.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <osmium/io/detail/pbf_decoder.hpp>
#include <osmium/io/detail/protobuf_tags.hpp>
#include <osmium/io/pbf_input.hpp>
#include <osmium/io/reader.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/osm/relation.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/thread/pool.hpp>
#include <protozero/pbf_message.hpp>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "service/sources/osm/osm_file.h"
#ifdef QR_OSM_XML
#include <osmium/io/bzip2_compression.hpp>
#include <osmium/io/xml_input.hpp>
#endif

namespace qs {
namespace {

bool EndsWithAnyCase(std::string_view s, std::string_view tail) {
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
  return PreferredNameOf([&](const char* key) { return std::string_view(tags.get_value_by_key(key, "")); });
}

using EachBuffer = std::function<void(const osmium::memory::Buffer&)>;
// One pass over the extract: every buffer holding the kinds in `which`, in the file's order.
using ExtractPass = std::function<void(osmium::osm_entity_bits::type which, const EachBuffer& each)>;

// Bytes in memory, read as a file is (the fuzz target's way in).
class MemoryBytes {
 public:
  explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
  void Rewind() { at_ = 0; }
  size_t Read(char* buf, size_t n) {
    n = std::min(n, bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, n, buf);
    at_ += n;
    return n;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

template <class In>
size_t ReadUpTo(In& in, char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    const size_t more = in.Read(buf + got, n - got);
    if (more == 0) break;
    got += more;
  }
  return got;
}

// The next blob, which must be of `type`; empty at the end of the file. The errors are those of
// libosmium's own PBF reader.
template <class In>
std::string NextBlob(In& in, std::string_view type) {
  namespace pbf = osmium::io::detail;
  unsigned char sizeBytes[4];
  const size_t got = ReadUpTo(in, reinterpret_cast<char*>(sizeBytes), sizeof sizeBytes);
  if (got == 0) return {};
  if (got < sizeof sizeBytes) throw osmium::pbf_error{"unexpected EOF"};
  const uint32_t headerSize = uint32_t{sizeBytes[0]} << 24 | uint32_t{sizeBytes[1]} << 16 | uint32_t{sizeBytes[2]} << 8 | sizeBytes[3];
  if (headerSize == 0) return {};
  if (headerSize > static_cast<uint32_t>(pbf::max_blob_header_size))
    throw osmium::pbf_error{"invalid BlobHeader size (> max_blob_header_size)"};
  std::string header(headerSize, '\0');
  if (ReadUpTo(in, header.data(), header.size()) < header.size()) throw osmium::pbf_error{"unexpected EOF"};
  protozero::pbf_message<pbf::FileFormat::BlobHeader> fields{header};
  std::string_view blobType;
  int64_t size = 0;
  while (fields.next()) {
    switch (fields.tag_and_type()) {
      case protozero::tag_and_type(pbf::FileFormat::BlobHeader::required_string_type, protozero::pbf_wire_type::length_delimited): {
        const protozero::data_view v = fields.get_view();
        blobType = std::string_view(v.data(), v.size());
        break;
      }
      case protozero::tag_and_type(pbf::FileFormat::BlobHeader::required_int32_datasize, protozero::pbf_wire_type::varint):
        size = fields.get_int32();
        break;
      default:
        fields.skip();
    }
  }
  if (size <= 0) throw osmium::pbf_error{"PBF format error: BlobHeader.datasize missing or zero."};
  if (blobType != type)
    throw osmium::pbf_error{"blob does not have expected type (OSMHeader in first blob, OSMData in following blobs)"};
  if (static_cast<uint64_t>(size) > pbf::max_uncompressed_blob_size)
    throw osmium::pbf_error{"invalid blob size: " + std::to_string(size)};
  std::string blob(static_cast<size_t>(size), '\0');
  if (ReadUpTo(in, blob.data(), blob.size()) < blob.size()) throw osmium::pbf_error{"unexpected EOF"};
  return blob;
}

// One pass over a .osm.pbf from its first byte: the blobs read here, in order, and decoded by
// libosmium's blob decoder on its thread pool, a few ahead of the one handed on (as its Reader
// does, which cannot read from a descriptor already open).
template <class In>
void ReadPbf(In& in, osmium::osm_entity_bits::type which, const EachBuffer& each) {
  constexpr size_t kAhead = 8;
  in.Rewind();
  const std::string header = NextBlob(in, "OSMHeader");
  if (header.empty()) throw osmium::pbf_error{"unexpected EOF"};
  (void)osmium::io::detail::decode_header(header);  // refuses features it does not know
  osmium::thread::Pool& pool = osmium::thread::Pool::default_instance();
  std::deque<std::future<osmium::memory::Buffer>> decoding;
  auto handOn = [&] {
    osmium::memory::Buffer buffer = decoding.front().get();
    decoding.pop_front();
    // A blob that filled its buffer left the full ones nested in it: handed on first, last first,
    // the order the Reader gives them in.
    while (buffer.has_nested_buffers()) each(*buffer.get_last_nested());
    if (buffer) each(buffer);
  };
  for (std::string blob; !(blob = NextBlob(in, "OSMData")).empty();) {
    decoding.push_back(pool.submit(osmium::io::detail::PBFDataBlobDecoder{std::move(blob), which, osmium::io::read_meta::no}));
    if (decoding.size() >= kAhead) handOn();
  }
  while (!decoding.empty()) handOn();
}

// One pass through libosmium's Reader, which opens `file` itself.
void ReadWithReader(const osmium::io::File& file, osmium::osm_entity_bits::type which, const EachBuffer& each) {
  osmium::io::Reader reader(file, which);
  while (osmium::memory::Buffer buffer = reader.read()) each(buffer);
  reader.close();
}

// What one reading keeps: the bus network's relations, nodes and ways, and the administrative
// boundaries named like the cities asked for.
struct OsmReading {
  OsmData data;
  std::vector<OsmBoundary> boundaries;
  size_t boundaryPoints = 0;     // points the boundaries hold
  size_t boundaryPeakBytes = 0;  // the most memory the boundaries took at once while read, held ones too
};

// Reads `file` in up to three passes: relations, then the platform ways the routes name and the
// boundaries' ways, then the nodes the routes and those ways name.
class Reading {
 public:
  // `cityKeys`: the boundaries (levels 4 to 8) whose names these keys match (CityNameKey) are kept.
  // `betweenPasses` is called after each pass ("relations", "ways", "nodes"), before the next.
  Reading(ExtractPass pass, const std::function<void(const std::string&)>& betweenPasses, std::vector<std::string> cityKeys = {})
      : pass_(std::move(pass)), betweenPasses_(betweenPasses), cityKeys_(std::move(cityKeys)) {}

  OsmReading Run() {
    ReadRelations();
    Between("relations");
    std::vector<std::int64_t> nodeIds, wayIds, boundaryWays;
    for (const OsmRelation& b : boundaries_) {
      for (const OsmMember& m : b.members) {
        if (m.type == 'w') boundaryWays.push_back(m.ref);
      }
    }
    Sort(boundaryWays);
    // A boundary's ways hold most of the points a reading keeps (a country's run to millions), so
    // they are kept flat: each way's node ids one after another, then, once every id is known, an
    // index into the sorted ids (4 bytes) and each id's place in fixed point (8 bytes).
    std::unordered_map<std::int64_t, std::pair<std::uint32_t, std::uint32_t>> wayRange;  // into wayRefs
    std::vector<std::int64_t> wayRefs;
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
            wayRange[w.id()] = {static_cast<std::uint32_t>(wayRefs.size()), static_cast<std::uint32_t>(w.nodes().size())};
            for (const osmium::NodeRef& n : w.nodes()) wayRefs.push_back(n.ref());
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
      Between("ways");
    }
    Sort(nodeIds);
    wayRefs.shrink_to_fit();
    std::vector<std::int64_t> boundaryIds(wayRefs);
    Sort(boundaryIds);
    boundaryIds.shrink_to_fit();
    std::vector<std::uint32_t> refAt(wayRefs.size());
    for (size_t i = 0; i < wayRefs.size(); ++i)
      refAt[i] = static_cast<std::uint32_t>(std::lower_bound(boundaryIds.begin(), boundaryIds.end(), wayRefs[i]) - boundaryIds.begin());
    size_t peak = wayRefs.capacity() * 8 + boundaryIds.capacity() * 8 + refAt.capacity() * 4;
    std::vector<std::int64_t>().swap(wayRefs);
    constexpr std::int32_t kNowhere = INT32_MIN;  // a node the file lacks
    std::vector<std::int32_t> located(boundaryIds.size() * 2, kNowhere);  // lat, lon of each id
    peak = std::max(peak, boundaryIds.capacity() * 8 + refAt.capacity() * 4 + located.capacity() * 4);
    Pass(osmium::osm_entity_bits::node, [&](const osmium::memory::Buffer& buffer) {
      for (const osmium::Node& n : buffer.select<osmium::Node>()) {
        if (!boundaryIds.empty() && n.location().valid()) {
          auto at = std::lower_bound(boundaryIds.begin(), boundaryIds.end(), n.id());
          if (at != boundaryIds.end() && *at == n.id()) {
            const size_t k = static_cast<size_t>(at - boundaryIds.begin());
            located[2 * k] = n.location().y();
            located[2 * k + 1] = n.location().x();
          }
        }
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
    Between("nodes");
    std::vector<std::int64_t>().swap(boundaryIds);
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
    OsmReading out;
    size_t held = 0;
    for (const OsmRelation& b : boundaries_) {
      OsmBoundary boundary;
      boundary.name = PreferredNameOf([&](const char* k) { return b.Tag(k); });
      RepairUtf8(boundary.name);
      boundary.adminLevel = std::atoi(b.Tag("admin_level").c_str());
      for (const OsmMember& m : b.members) {
        auto way = m.type == 'w' ? wayRange.find(m.ref) : wayRange.end();
        if (way == wayRange.end()) continue;
        boundary.BeginWay();
        for (std::uint32_t i = way->second.first; i < way->second.first + way->second.second; ++i) {
          const size_t k = refAt[i];
          if (located[2 * k] != kNowhere) boundary.AddPoint(located[2 * k], located[2 * k + 1]);
        }
        boundary.EndWay();
      }
      if (boundary.Ways() == 0) continue;
      boundary.points.shrink_to_fit();
      boundary.wayStart.shrink_to_fit();
      held += boundary.Bytes();
      out.boundaryPoints += boundary.points.size() / 2;
      out.boundaries.push_back(std::move(boundary));
    }
    out.boundaryPeakBytes = std::max(peak, refAt.capacity() * 4 + located.capacity() * 4 + held);
    out.data = std::move(data_);
    return out;
  }

 private:
  static void Sort(std::vector<std::int64_t>& ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  }

  void Pass(osmium::osm_entity_bits::type which, const EachBuffer& each) { pass_(which, each); }
  void Between(const std::string& pass) {
    if (betweenPasses_) betweenPasses_(pass);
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
    if (level < 4 || level > 8) return false;
    const std::string key = CityNameKey(NameOf(tags));
    return std::find(cityKeys_.begin(), cityKeys_.end(), key) != cityKeys_.end();
  }

  ExtractPass pass_;
  const std::function<void(const std::string&)>& betweenPasses_;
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

std::optional<City> Load(const ExtractPass& pass, const std::function<void(const std::string&)>& betweenPasses, City city,
                         OsmReport* report, std::string* error) {
  OsmReport local;
  OsmReport& r = report ? *report : local;
  r = OsmReport{};
  if (!Guarded([&] { BuildOsmCity(Reading(pass, betweenPasses).Run().data, city, r); }, error)) return std::nullopt;
  if (city.lines.empty()) {
    if (error) *error = "no bus route with two or more named stops (" + r.Text() + ")";
    return std::nullopt;
  }
  return city;
}

std::string BoundaryText(const OsmReading& reading) {
  if (reading.boundaryPoints == 0) return "";
  return "; boundaries: " + std::to_string(reading.boundaries.size()) + " with " + std::to_string(reading.boundaryPoints) +
         " points, at most " + std::to_string(reading.boundaryPeakBytes / reading.boundaryPoints) + " bytes a point while read";
}

// Opens the extract at `path` once and lets `load` read it in passes over that one descriptor.
// False with `why` when it cannot be opened, when `load` fails, or when the file was written to
// meanwhile (then `context.changed`, whatever `load` made of the bytes).
bool WithExtract(const std::string& path, const std::string& format, OsmLoadContext& context,
                 const std::function<bool(const ExtractPass&)>& load, std::string* why) {
  context.changed = false;
  std::optional<OsmFile> file;
  if (!Guarded([&] { file.emplace(path); }, why)) return false;
  const ExtractPass pass = [&](osmium::osm_entity_bits::type which, const EachBuffer& each) {
    if (format == "pbf") return ReadPbf(*file, which, each);
#ifdef QR_OSM_XML
    // libosmium's XML reading opens a name: this one reopens the descriptor held, the file
    // first opened, not what the path names now.
    ReadWithReader(osmium::io::File("/proc/self/fd/" + std::to_string(file->descriptor()), format), which, each);
#endif
  };
  const bool loaded = load(pass);
  if (file->ChangedSinceOpen()) {
    context.changed = true;
    if (why) *why = "changed while it was read (written to during the load: is a copy into it still under way?)";
    return false;
  }
  return loaded;
}

// The format a name says, whether this build reads it or not.
std::string FormatByName(std::string_view path) {
  if (EndsWithAnyCase(path, ".osm.pbf") || EndsWithAnyCase(path, ".pbf")) return "pbf";
  if (EndsWithAnyCase(path, ".osm")) return "osm";
  if (EndsWithAnyCase(path, ".osm.bz2")) return "osm.bz2";
  return "";
}

}  // namespace

std::string OsmFormatOf(std::string_view path, std::string* why) {
  const std::string format = FormatByName(path);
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

std::optional<OsmCitiesLoad> LoadOsmCities(const std::string& path, const std::vector<SourceCity>& cities,
                                          std::string* error, OsmLoadContext* context) {
  OsmLoadContext none;
  OsmLoadContext& ctx = context ? *context : none;
  ctx.changed = false;
  std::string why;
  const std::string format = OsmFormatOf(path, &why);
  if (format.empty()) {
    if (error) *error = path + ": " + why;
    return std::nullopt;
  }
  std::vector<std::string> keys;
  for (const SourceCity& c : cities) keys.push_back(CityNameKey(c.name));
  OsmCitiesLoad out;
  auto build = [&](OsmReading reading) {
    std::vector<char> hasBoundary;
    const std::vector<int> cityOf = PlaceRoutes(reading.data, reading.boundaries, cities, &hasBoundary, nullptr);
    const std::string boundaryText = BoundaryText(reading);
    std::vector<OsmBoundary>().swap(reading.boundaries);  // placed: the lines need them no more
    for (size_t c = 0; c < cities.size(); ++c) {
      // Without its boundary a city keeps every line no other named city's boundary holds: all
      // of them when it is named alone.
      std::vector<char> keep(reading.data.routes.size(), 0);
      for (size_t r = 0; r < keep.size(); ++r)
        keep[r] = hasBoundary[c] ? cityOf[r] == static_cast<int>(c) : cityOf[r] < 0;
      const std::string who = cities[c].name + " (cid " + cities[c].cid + ")";
      if (!hasBoundary[c])
        out.warnings.push_back(who + ": " + path + " holds no boundary named " + cities[c].name + ", so it answers every line " +
                               (cities.size() > 1 ? "no other city named for the file holds" : "in the file"));
      OsmCityLoad load;
      load.city.name = cities[c].name;
      load.city.province = cities[c].province;
      load.city.cid = cities[c].cid;
      load.city.credit = kOsmCredit;
      BuildOsmCity(reading.data, load.city, load.report, &keep);
      if (load.city.lines.empty()) {
        why = hasBoundary[c] ? "no bus route inside the boundary of " + who + " (" + load.report.Text() + ")"
                             : "no bus route with two or more named stops (" + load.report.Text() + ")";
        return false;
      }
      if (c == 0) load.boundaries = boundaryText;
      out.cities.push_back(std::move(load));
    }
    return true;
  };
  bool built = false;
  if (!WithExtract(path, format, ctx, [&](const ExtractPass& pass) {
        return Guarded([&] { built = build(Reading(pass, ctx.betweenReads, keys).Run()); }, &why) && built;
      }, &why)) {
    if (error) *error = path + ": " + why;
    return std::nullopt;
  }
  return out;
}

std::optional<City> LoadOsmCity(const std::string& path, const std::string& name, const std::string& province,
                                const std::string& cid, OsmReport* report, std::string* error, OsmLoadContext* context) {
  std::optional<OsmCitiesLoad> load = LoadOsmCities(path, {SourceCity{cid, province, name}}, error, context);
  if (!load) return std::nullopt;
  if (report) *report = load->cities.front().report;
  return std::move(load->cities.front().city);
}

std::optional<std::vector<City>> LoadOsmRegion(const std::string& path, const std::vector<OsmCatalogueCity>& catalogue,
                                               OsmRegionReport* report, std::string* error, OsmLoadContext* context) {
  OsmLoadContext none;
  OsmLoadContext& ctx = context ? *context : none;
  ctx.changed = false;
  std::string why;
  const std::string format = OsmFormatOf(path, &why);
  OsmRegionReport local;
  OsmRegionReport& r = report ? *report : local;
  r = OsmRegionReport{};
  std::vector<City> cities;
  std::vector<std::string> keys;
  for (const OsmCatalogueCity& c : catalogue) keys.push_back(CityNameKey(c.name));
  if (!format.empty() && WithExtract(path, format, ctx, [&](const ExtractPass& pass) {
        if (!Guarded([&] {
              OsmReading reading = Reading(pass, ctx.betweenReads, keys).Run();
              cities = BuildOsmRegion(reading.data, std::move(reading.boundaries), catalogue, r);
            }, &why))
          return false;
        if (cities.empty()) why = "no bus route inside a catalogue city's boundary (" + r.Text() + ")";
        return !cities.empty();
      }, &why)) {
    for (City& c : cities) c.credit = kOsmCredit;
    return cities;
  }
  if (error) *error = path + ": " + why;
  return std::nullopt;
}

std::optional<City> LoadOsmBytes(std::string_view bytes, const std::string& format, OsmReport* report,
                                 std::string* error) {
  MemoryBytes memory(bytes);
  const ExtractPass pass = [&](osmium::osm_entity_bits::type which, const EachBuffer& each) {
    if (format == "pbf") return ReadPbf(memory, which, each);
    ReadWithReader(osmium::io::File(bytes.data(), bytes.size(), format), which, each);
  };
  return Load(pass, {}, City{}, report, error);
}

std::optional<std::vector<City>> LoadOsmRegionBytes(std::string_view bytes, const std::string& format,
                                                    const std::vector<OsmCatalogueCity>& catalogue,
                                                    OsmRegionReport* report, std::string* error) {
  MemoryBytes memory(bytes);
  const ExtractPass pass = [&](osmium::osm_entity_bits::type which, const EachBuffer& each) {
    if (format == "pbf") return ReadPbf(memory, which, each);
    ReadWithReader(osmium::io::File(bytes.data(), bytes.size(), format), which, each);
  };
  OsmRegionReport local;
  OsmRegionReport& r = report ? *report : local;
  std::vector<std::string> keys;
  for (const OsmCatalogueCity& c : catalogue) keys.push_back(CityNameKey(c.name));
  std::vector<City> cities;
  std::string why;
  if (Guarded([&] {
        OsmReading reading = Reading(pass, {}, keys).Run();
        cities = BuildOsmRegion(reading.data, std::move(reading.boundaries), catalogue, r);
      }, &why)) {
    for (City& c : cities) c.credit = kOsmCredit;
    return cities;
  }
  if (error) *error = why;
  return std::nullopt;
}

namespace {

class Osm final : public SourceLoader {
 public:
  std::string_view Name() const override { return "osm"; }
  std::string_view Reads() const override { return "an OpenStreetMap extract (.osm.pbf, .osm, .osm.bz2)"; }
  bool Takes(std::string_view path, std::string* why) const override {
    if (FormatByName(path).empty()) return false;
    return !OsmFormatOf(path, why).empty();
  }
  std::optional<SourceLoad> Load(const std::string& path, const std::vector<SourceCity>& cities,
                                 SourceLoadContext& context, std::string* error) const override {
    OsmLoadContext osm;
    osm.betweenReads = context.betweenReads;
    std::optional<OsmCitiesLoad> load = LoadOsmCities(path, cities, error, &osm);
    context.changed = osm.changed;
    if (!load) return std::nullopt;
    SourceLoad out;
    out.warnings = std::move(load->warnings);
    for (OsmCityLoad& c : load->cities) out.cities.push_back({std::move(c.city), c.report.Text() + c.boundaries});
    return out;
  }
};

}  // namespace

const SourceLoader& OsmSource() {
  static const Osm source;
  return source;
}

}  // namespace qs
