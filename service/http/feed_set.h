// The cities the service answers from, loaded as one set: the sample files, every feed named for
// a city (--feed, --gtfs, --osm CITYID=) and every whole region's extract (--osm FILE).
// The start and each reload call LoadFeedSet; the store swaps a whole new set in, and requests
// still holding the old one finish on it (it is freed when the last lets it go).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/http/service_args.h"
#include "service/model/city_data.h"
#include "service/sources/loader/source_loader.h"

namespace qs {

struct CitySource {
  std::string cid, province, name;  // as the catalogue names the city
  std::string source;               // "sample DIR", "gtfs PATH", "osm PATH"
  size_t lines = 0, stations = 0;
  long loadMs = 0;
};

struct FeedSet {
  std::vector<City> cities;
  std::vector<CitySource> sources;  // one per city, in the same order
  int64_t loadedAt = 0;             // Unix seconds
  long loadMs = 0;                  // the whole set
};

// Every kind of feed the service reads, one loader each.
const std::vector<const SourceLoader*>& SourceLoaders();
// The kind (a loader's Name) of the feed at `path` by the loaders' rules; empty, with why naming
// the path, when none takes it.
std::string FeedKindOf(const std::string& path, std::string* why);

// Called between two reads of one feed (PATH, then the file or pass just read): a test's seam for
// changing a feed under a load; the service passes none.
using BetweenFeedReads = std::function<void(const std::string& path, const std::string& step)>;

// Every city `args` names; nothing when one fails to load or no city is left, with the reason.
// `log` gets one line per city loaded, per warning and per sample file skipped. A file named for
// several cities is read once for all of them. Every city is finished (FinishCity) once, with
// args.walkMetres. Each feed file is opened once
// per reading (one renamed into place meanwhile waits for the next load); a feed that was written
// to while it was read (a copy under way) is read once more, and refused when it changed again.
std::optional<FeedSet> LoadFeedSet(const ServiceArgs& args, const std::function<void(std::string)>& log,
                                   std::string* why, const BetweenFeedReads& betweenReads = {});

class FeedStore {
 public:
  explicit FeedStore(FeedSet first) : current_(std::make_shared<const FeedSet>(std::move(first))) {}
  // What a request answers from, kept alive for as long as it holds it.
  std::shared_ptr<const FeedSet> Current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
  }
  void Replace(FeedSet next) {
    auto fresh = std::make_shared<const FeedSet>(std::move(next));
    std::lock_guard<std::mutex> lock(mutex_);
    current_.swap(fresh);
  }  // the old set goes with `fresh` here unless a request still holds it

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const FeedSet> current_;
};

}  // namespace qs
