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

// Reads `file` in up to three passes: relations, then the platform ways the routes name, then
// the nodes the routes and those ways name.
class Reading {
 public:
  // `cityKeys`: a whole region's reading, which keeps the administrative boundaries (levels 4
  // to 6) whose names these keys match (CityNameKey).
  // `betweenPasses` is called after each pass ("relations", "ways", "nodes"), before the next.
  Reading(ExtractPass pass, const std::function<void(const std::string&)>& betweenPasses, std::vector<std::string> cityKeys = {})
      : pass_(std::move(pass)), betweenPasses_(betweenPasses), cityKeys_(std::move(cityKeys)) {}

  OsmData Run() {
    ReadRelations();
    Between("relations");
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
      Between("ways");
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
    Between("nodes");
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
    if (level < 4 || level > 6) return false;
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
  if (!Guarded([&] { BuildOsmCity(Reading(pass, betweenPasses).Run(), city, r); }, error)) return std::nullopt;
  city.BuildIndex();
  if (city.lines.empty()) {
    if (error) *error = "no bus route with two or more named stops (" + r.Text() + ")";
    return std::nullopt;
  }
  return city;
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
                                const std::string& cid, OsmReport* report, std::string* error, OsmLoadContext* context) {
  OsmLoadContext none;
  OsmLoadContext& ctx = context ? *context : none;
  ctx.changed = false;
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
  std::optional<City> out;
  if (!WithExtract(path, format, ctx, [&](const ExtractPass& pass) {
        out = Load(pass, ctx.betweenReads, std::move(city), report, &why);
        return out.has_value();
      }, &why)) {
    if (error) *error = path + ": " + why;
    return std::nullopt;
  }
  return out;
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
        if (!Guarded([&] { cities = BuildOsmRegion(Reading(pass, ctx.betweenReads, keys).Run(), catalogue, r); }, &why))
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

}  // namespace qs
