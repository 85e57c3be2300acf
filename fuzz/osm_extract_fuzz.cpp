// An OpenStreetMap extract from arbitrary bytes: XML when it starts with '<', bzip2-compressed
// XML when it starts "BZh", else PBF. The loader must refuse with a message or give a city whose
// every index holds, and the planner and the pages must take that city.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "city_checks.h"
#include "service/model/city_finish.h"
#include "service/sources/osm/osm_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string format = in.substr(0, 1) == "<" ? "osm" : in.substr(0, 3) == "BZh" ? "osm.bz2" : "pbf";
  std::string error;
  auto city = qs::LoadOsmBytes(in, format, nullptr, &error);
  if (!city) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  qs::FinishCity(*city);
  fuzz::CheckCity(*city, qs::PageCharset{false});
  return 0;
}
