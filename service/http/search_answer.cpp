/*
 * Turns a /search.php raw query into a status and encoded page bytes. The query is parsed, the
 * city is looked up, and k chooses a line, station or transfer search whose matches are rendered,
 * or a no-answer page when nothing matches. Pages are built as UTF-8 and encoded to the chosen
 * charset only in Page.
 */
#include "service/http/search_answer.h"

#include "service/http/search_request.h"
#include "service/model/names.h"
#include "service/model/route_planner.h"
#include "service/pages/page_frame.h"
#include "service/pages/result_pages.h"

namespace qs {
namespace {

Answer Page(const PageCharset& cs, int status, const std::string& utf8Page) {
  return Answer{status, cs.ContentType(), cs.Encode(utf8Page), {}};
}

}  // namespace

// Linear scan in which the first city whose province and cid both match is returned.
const City* FindCity(const std::vector<City>& cities, const std::string& p, const std::string& cid) {
  for (const City& c : cities) {
    if (c.province == p && c.cid == cid) return &c;
  }
  return nullptr;
}

const Line* FindLine(const City& city, const std::string& typed) {
  const std::vector<const Line*> lines = FindLines(city, typed);
  return lines.empty() ? nullptr : lines.front();
}

// The answer once the keys are read.
Answer AnswerSearchRequest(const std::vector<City>& cities, const SearchRequest& req, bool utf8Default);

Answer AnswerSearch(const std::vector<City>& cities, std::string_view rawQuery, bool utf8Default) {
  SearchRequest req = ParseSearchRequest(rawQuery);
  Answer a = AnswerSearchRequest(cities, req, utf8Default);
  // mode is set from the parsed k even for a 400, so the caller can label the request; it stays
  // empty when parsing stopped before k was read.
  a.mode = req.k;
  return a;
}

Answer AnswerSearchRequest(const std::vector<City>& cities, const SearchRequest& req, bool utf8Default) {
  // The charset is chosen before the error check, so even the 400 page comes in the encoding the
  // request asked for.
  PageCharset cs{utf8Default || req.utf8Page};
  if (!req.error.empty()) return Page(cs, 400, ErrorPage(cs, 400, "请求无效：" + req.error));

  const City* city = FindCity(cities, req.p, req.cid);
  // An unknown city still gets a 200 with a no-answer page, not a 404.
  if (!city) return Page(cs, 200, NoAnswerPage(cs, nullptr, "暂不支持所选城市。"));

  if (req.k == "pp") {
    // A number several networks share ("1": 1路 and 机场巴士1线) answers every line it names.
    const std::vector<const Line*> lines = FindLines(*city, req.start);
    if (!lines.empty()) return Page(cs, 200, LinePage(cs, *city, lines));
    return Page(cs, 200, NoAnswerPage(cs, city, "请输入线路名称，例如 1 或 1路。"));
  }
  if (req.k == "p") {
    std::vector<int> stops = MatchStops(*city, req.start);
    if (!stops.empty()) return Page(cs, 200, StationPage(cs, *city, stops));
    return Page(cs, 200, NoAnswerPage(cs, city, "请输入完整的站点名称。"));
  }
  if (req.k == "p2p") {
    std::vector<int> from = MatchStops(*city, req.start);
    std::vector<int> to = MatchStops(*city, req.stop);
    std::vector<Plan> plans;
    bool partial = false;
    // Plans are sought only when both names match stops. partial reports that planning stopped
    // early, and when no plan came back it picks a message of its own.
    if (!from.empty() && !to.empty()) plans = PlanRoutes(*city, from, to, &partial);
    if (!plans.empty()) return Page(cs, 200, TransferPage(cs, *city, req.start, req.stop, plans, partial));
    if (partial)
      return Page(cs, 200, NoAnswerPage(cs, city, "这次查询经过的站点太多，没能在限定的计算量内算完。请换用更具体的站名再查。"));
    return Page(cs, 200, NoAnswerPage(cs, city, "没有找到两站之间两次换乘以内的乘车方案。"));
  }
  // Any other k, empty included, gets the no-answer page with its own prompt.
  return Page(cs, 200, NoAnswerPage(cs, city, "请选择查询方式。"));
}

}  // namespace qs
