// The bodies of /search.php answers: line (k=pp), transfer (k=p2p), station (k=p), no answer.
#pragma once
#include <string>
#include <vector>

#include "service/model/city_data.h"
#include "service/model/route_planner.h"
#include "service/pages/page_frame.h"

namespace qs {

// "相关信息", the line's name with its two terminals, first/last bus, fare, one row of stops
// joined by "-" per direction, then the "复制此结果" link.
std::string LinePage(const PageCharset& cs, const City& city, const Line& line);
// Several lines one typed name means ("1": 1路 and 机场巴士1线): each as above, one after another
// with a blank line between, inside the one pair of markers. One line: the page above, unchanged.
std::string LinePage(const PageCharset& cs, const City& city, const std::vector<const Line*>& lines);

// "相关信息", the plans with their legs, each plan ending in a "[返程方案]" link that asks the
// reverse query, then "复制此结果". `from` and `to` are the names as typed. `partial`: the search
// stopped at its bound, which the page says after the plans.
std::string TransferPage(const PageCharset& cs, const City& city, const std::string& from,
                         const std::string& to, const std::vector<Plan>& plans, bool partial = false);

// A table: a TH header row, then per serving line the line's name, "上行开往…"/"下行开往…" and
// "途经：a-b-c" cells. Directions that end at the stop are left out (nobody boards there).
// At most kStationsShown of `stops` are named and looked up; the header says how many matched.
inline constexpr size_t kStationsShown = 20;
std::string StationPage(const PageCharset& cs, const City& city, const std::vector<int>& stops);

// An ordinary page with neither marker nor any data cell holding 路, 行 or 经. The typed names are
// not echoed, so they cannot bring a marker in.
std::string NoAnswerPage(const PageCharset& cs, const City* city, const std::string& hint);

}  // namespace qs
