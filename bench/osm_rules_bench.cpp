// How long BuildOsmCity takes over readings in memory: many stops of one name (a name like 公交站
// carried across a province) and many stops of distinct names. Prints the median of a few runs;
// figures only, nothing asserted.
//   osm_rules_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "osm_synthetic.h"
#include "service/sources/osm/osm_rules.h"

namespace {

void Run(const char* what, const qs::OsmData& data, int runs) {
  std::vector<double> ms;
  qs::OsmReport report;
  for (int i = 0; i < runs; ++i) {
    qs::City city;
    report = qs::OsmReport{};
    const auto start = std::chrono::steady_clock::now();
    qs::BuildOsmCity(data, city, report);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-44s %9.1f ms (median of %d)  %s\n", what, ms[ms.size() / 2], runs, report.Text().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  for (int sites : {3750, 7500, 15000}) {
    const std::string what = std::to_string(2 * sites) + " stops of one name, " + std::to_string(sites) + " stations";
    Run(what.c_str(), qs_test::SameNameStops(sites, "公交站"), runs);
  }
  for (int stops : {50000, 100000, 200000}) {
    const std::string what = std::to_string(stops) + " stops of distinct names";
    Run(what.c_str(), qs_test::DistinctStops(stops), runs);
  }
  return 0;
}
