// Networks built to be hard for the planner, shared by its test (the plans each must still give)
// and planner_bench (what each costs).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "service/model/city_data.h"

namespace qs_test {

// A line of a generated network; down runs up backwards, as the sample files do.
inline void AddLine(qs::City& c, const std::string& name, const std::vector<int>& up) {
  qs::Line l;
  l.name = name;
  l.directions.resize(2);
  l.directions[0].label = "上行";
  l.directions[0].stops = up;
  l.directions[1].label = "下行";
  l.directions[1].stops.assign(up.rbegin(), up.rend());
  c.lines.push_back(std::move(l));
}

// One route 长线 of 100,000 stops 长0..长99999, crossed by 100 three-stop lines 横N路
// (横N甲 - 长(1000N+500) - 横N乙).
inline qs::City LongRoute() {
  qs::City c;
  std::vector<int> up;
  for (int i = 0; i < 100000; ++i) up.push_back(c.AddStop("长" + std::to_string(i)));
  AddLine(c, "长线", up);
  for (int n = 0; n < 100; ++n) {
    const std::string k = std::to_string(n);
    AddLine(c, "横" + k + "路", {c.AddStop("横" + k + "甲"), up[1000 * n + 500], c.AddStop("横" + k + "乙")});
  }
  c.BuildIndex();
  return c;
}

// 30,000 stops 站0..站29999 whose names share the prefix typed, on 300 lines N路 into one hub 枢纽.
inline qs::City OneName() {
  qs::City c;
  const int hub = c.AddStop("枢纽");
  for (int k = 0; k < 300; ++k) {
    std::vector<int> up;
    for (int i = 0; i < 100; ++i) up.push_back(c.AddStop("站" + std::to_string(100 * k + i)));
    up.push_back(hub);
    AddLine(c, std::to_string(k + 1) + "路", up);
  }
  c.BuildIndex();
  return c;
}

// A kSide x kSide grid of stops 格R_C, a line 行R路 along every row and 列C路 along every column.
inline constexpr int kGridSide = 300;
inline qs::City Grid() {
  qs::City c;
  auto at = [&](int r, int col) { return c.AddStop("格" + std::to_string(r) + "_" + std::to_string(col)); };
  for (int r = 0; r < kGridSide; ++r) {
    std::vector<int> row;
    for (int col = 0; col < kGridSide; ++col) row.push_back(at(r, col));
    AddLine(c, "行" + std::to_string(r) + "路", row);
  }
  for (int col = 0; col < kGridSide; ++col) {
    std::vector<int> column;
    for (int r = 0; r < kGridSide; ++r) column.push_back(at(r, col));
    AddLine(c, "列" + std::to_string(col) + "路", column);
  }
  c.BuildIndex();
  return c;
}

}  // namespace qs_test
