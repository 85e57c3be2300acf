#include "service/model/city_finish.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace qs {
namespace {

constexpr double kMetresPerDegree = 111195;  // along a meridian, on a sphere of the earth's mean radius
// A dense centre holds dozens of stops within a short walk; the nearest are the ones riders take,
// and each walk is one more branch of every search that alights there.
constexpr size_t kMaxWalksPerStop = 12;

// Stops within `metres` of each other, by a grid of cells that wide: a stop's neighbours are in
// its cell or the eight around it, so the cost is n log n (the sort), not a scan per stop. The
// east-west scale is the cosine of the latitude farthest from the equator, so a cell is never
// narrower on the ground than `metres` and no pair within reach falls two cells apart.
void AddNearbyWalks(City& city, double metres) {
  std::vector<int> located;
  double maxAbsLat = 0;
  for (size_t s = 0; s < city.where.size() && s < city.stops.size(); ++s) {
    if (!city.where[s].located) continue;
    located.push_back(static_cast<int>(s));
    maxAbsLat = std::max(maxAbsLat, std::fabs(city.where[s].lat));
  }
  if (located.size() < 2) return;
  const double xScale = kMetresPerDegree * std::cos(std::min(maxAbsLat, 89.0) * 3.14159265358979323846 / 180);
  auto cellOf = [&](int s) {
    const StopPoint& p = city.where[s];
    return std::pair<int64_t, int64_t>{static_cast<int64_t>(std::floor(p.lat * kMetresPerDegree / metres)),
                                       static_cast<int64_t>(std::floor(p.lon * xScale / metres))};
  };
  std::vector<std::pair<std::pair<int64_t, int64_t>, int>> cells;
  cells.reserve(located.size());
  for (int s : located) cells.push_back({cellOf(s), s});
  std::sort(cells.begin(), cells.end());
  std::vector<std::pair<double, int>> near;
  for (int s : located) {
    const auto [cy, cx] = cellOf(s);
    const StopPoint& a = city.where[s];
    near.clear();
    for (int64_t dy = -1; dy <= 1; ++dy) {
      for (int64_t dx = -1; dx <= 1; ++dx) {
        const std::pair<int64_t, int64_t> cell{cy + dy, cx + dx};
        auto it = std::lower_bound(cells.begin(), cells.end(), std::pair{cell, -1});
        for (; it != cells.end() && it->first == cell; ++it) {
          if (it->second == s) continue;
          const StopPoint& b = city.where[it->second];
          const double d = WalkMetres(a, b);
          if (d <= metres) near.push_back({d, it->second});
        }
      }
    }
    if (near.size() > kMaxWalksPerStop) {
      std::nth_element(near.begin(), near.begin() + kMaxWalksPerStop, near.end());
      near.resize(kMaxWalksPerStop);
    }
    std::sort(near.begin(), near.end());
    for (const auto& n : near) city.walks[s].push_back(n.second);
  }
}

}  // namespace

double WalkMetres(const StopPoint& a, const StopPoint& b) {
  constexpr double kRadian = 3.14159265358979323846 / 180;
  const double x = (b.lon - a.lon) * std::cos((a.lat + b.lat) / 2 * kRadian);
  const double y = b.lat - a.lat;
  return std::sqrt(x * x + y * y) * kMetresPerDegree;
}

void FinishCity(City& city, const FinishOptions& options) {
  city.walks.resize(city.stops.size());
  const bool sourceWalks = std::any_of(city.walks.begin(), city.walks.end(), [](const auto& w) { return !w.empty(); });
  if (!sourceWalks && options.walkMetres > 0) AddNearbyWalks(city, options.walkMetres);
  city.BuildIndex();
}

}  // namespace qs
