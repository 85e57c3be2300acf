// A GTFS feed from arbitrary bytes: the input, cut at NUL bytes, becomes stops.txt, routes.txt,
// trips.txt, stop_times.txt and transfers.txt (an input starting "PK" is loaded as a zip). The
// loader must refuse with a message or give a city whose every index holds, and the planner and
// the pages must take that city.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "city_checks.h"
#include "service/model/city_finish.h"
#include "service/sources/gtfs/gtfs_loader.h"

namespace {

const std::filesystem::path& Dir() {
  static const std::filesystem::path dir = [] {
    char tmpl[] = "/tmp/gtfs-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

void Write(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::filesystem::path feed;
  if (in.substr(0, 2) == "PK") {
    feed = Dir() / "feed.zip";
    Write(feed, in);
  } else {
    feed = Dir() / "feed";
    std::filesystem::remove_all(feed);
    std::filesystem::create_directories(feed);
    const char* names[] = {"stops.txt", "routes.txt", "trips.txt", "stop_times.txt", "transfers.txt"};
    size_t at = 0;
    for (const char* name : names) {
      if (at > in.size()) break;
      const size_t end = std::min(in.find('\0', at), in.size());
      Write(feed / name, in.substr(at, end - at));
      at = end + 1;
    }
  }
  std::string error;
  auto city = qs::LoadGtfsCity(feed.string(), "测试", "1", "6", &error);
  if (city) {
    qs::FinishCity(*city);
    fuzz::CheckCity(*city, qs::PageCharset{true});
  } else if (error.rfind(feed.string() + ": ", 0) != 0) {
    __builtin_trap();  // every refusal names the feed, then the file and the reason
  }
  return 0;
}
