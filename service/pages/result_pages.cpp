#include "service/pages/result_pages.h"

#include <algorithm>

#include "base/web_text.h"

namespace qs {

using qr::HtmlEscape;
using qr::PercentEncode;

namespace {

constexpr size_t kVariantsShown = 8;

std::string JoinStops(const City& city, const Direction& d) {
  std::string out;
  for (size_t i = 0; i < d.stops.size(); ++i) {
    if (i) out += "-";
    out += city.stops[d.stops[i]];
  }
  return out;
}

// The program keeps only station cells holding 路, 行 or 经; a feed's line named "S40" is shown
// as "线路 S40" so its cell is kept, the name itself unchanged.
std::string LineCell(const std::string& name) {
  for (const char* mark : {"路", "行", "经"}) {
    if (name.find(mark) != std::string::npos) return name;
  }
  return "线路 " + name;
}

std::string Terminal(const City& city, const Direction& d) { return city.stops[d.stops.back()]; }

// Opens the answer box: a nested table whose first row holds the start marker.
std::string BoxStart(const std::string& heading) {
  return "<table width=\"760\" border=0 cellspacing=0 cellpadding=0 align=center class=box>\n"
         "<tr><td>\n"
         "  <table width=\"100%\" border=0 cellspacing=1 cellpadding=5>\n"
         "  <tr><td class=tit>" + heading + "相关信息\n"
         "  <tr><td id=result>\n";
}

std::string BoxEnd() {
  return "  </table>\n</table>\n"
         "<table width=\"760\" border=0 cellspacing=0 cellpadding=4 align=center>\n"
         "<tr><td align=right><a href=\"#\" onclick=\"return copyResult()\">复制此结果</a>&nbsp;&nbsp;"
         "<a href=\"javascript:window.print()\">打印</a>\n</table>\n";
}

std::string SearchHref(const City& city, const std::string& q, const char* kind) {
  return "/search.php?p=" + city.province + "&amp;cid=" + city.cid + "&amp;q=" + q + "&amp;k=" + kind;
}

}  // namespace

std::string LinePage(const PageCharset& cs, const City& city, const Line& line) {
  const Direction& up = line.directions.front();
  std::string c = BoxStart(HtmlEscape(city.name) + "公交线路");
  c += "<b>" + HtmlEscape(line.name) + "</b>（" + HtmlEscape(city.stops[up.stops.front()]) + "-" +
       HtmlEscape(Terminal(city, up)) + "）<br>\n";
  c += "首车：" + HtmlEscape(line.first) + "　末车：" + HtmlEscape(line.last) + "　票价：" +
       HtmlEscape(line.fare) + "<br>\n";
  size_t variants = 0;
  for (const Direction& d : line.directions) {
    if (d.variantOf < 0) {
      c += HtmlEscape(d.label) + "：" + HtmlEscape(JoinStops(city, d)) + "<br>\n";
    } else {
      ++variants;
    }
  }
  // Patterns that differ from their direction's main one, named by their ends and size.
  if (variants > 0) c += "其他走法 " + std::to_string(variants) + " 种：<br>\n";
  size_t shown = 0;
  for (const Direction& d : line.directions) {
    if (d.variantOf < 0 || shown == kVariantsShown) continue;
    ++shown;
    c += HtmlEscape(d.label) + "　" + HtmlEscape(city.stops[d.stops.front()]) + "-" + HtmlEscape(Terminal(city, d)) +
         "，" + std::to_string(d.stops.size()) + " 站，" + std::to_string(d.trips) + " 班<br>\n";
  }
  if (variants > shown) c += "另有 " + std::to_string(variants - shown) + " 种走法未列出<br>\n";
  c += BoxEnd();
  return SearchFrame(cs, line.name, city.name, c);
}

std::string TransferPage(const PageCharset& cs, const City& city, const std::string& from,
                         const std::string& to, const std::vector<Plan>& plans) {
  std::string back = SearchHref(city, PercentEncode(to) + "+" + PercentEncode(from), "p2p");
  std::string c = BoxStart(HtmlEscape(city.name) + "公交换乘");
  c += "从 " + HtmlEscape(from) + " 到 " + HtmlEscape(to) + " 共找到 " + std::to_string(plans.size()) +
       " 个乘车方案：<br>\n";
  for (size_t i = 0; i < plans.size(); ++i) {
    const Plan& p = plans[i];
    c += "<b>方案" + std::to_string(i + 1) + "</b>（";
    c += p.Transfers() == 0 ? std::string("直达") : "换乘" + std::to_string(p.Transfers()) + "次";
    c += "，共 " + std::to_string(p.Stops()) + " 站）：<br>\n";
    for (size_t j = 0; j < p.legs.size(); ++j) {
      const Leg& leg = p.legs[j];
      const Line& line = city.lines[leg.line];
      c += j == 0 ? "乘坐 " : "换乘 ";
      c += HtmlEscape(line.name) + "（开往" + HtmlEscape(Terminal(city, line.directions[leg.direction])) +
           "），在 " + HtmlEscape(city.stops[leg.board]) + " 上车，在 " + HtmlEscape(city.stops[leg.alight]) +
           " 下车，经过 " + std::to_string(leg.stops) + " 站";
      c += j + 1 < p.legs.size() ? "；<br>\n" : " <a href=\"" + back + "\">[返程方案]</a><br>\n";
    }
  }
  c += BoxEnd();
  return SearchFrame(cs, from + "到" + to, city.name, c);
}

std::string StationPage(const PageCharset& cs, const City& city, const std::vector<int>& stops) {
  std::string names;
  for (int s : stops) names += (names.empty() ? "" : "、") + city.stops[s];
  std::string c =
      "<div align=center style=\"margin:6px\"><b>经过 " + HtmlEscape(names) + " 的公交</b></div>\n"
      "<table width=\"760\" border=1 bordercolor=\"#9cb6d0\" cellspacing=0 cellpadding=4 align=center "
      "style=\"border-collapse:collapse\">\n"
      "<tr bgcolor=\"#dfe9f5\"><th width=70>线路<th width=150>方向<th>途经站点\n";
  for (const Line& line : city.lines) {
    // Per direction one row: its main pattern when that serves the stop, else its busiest variant
    // that does (variants come after the mains, busiest first).
    std::vector<const Direction*> serving;
    std::vector<int> servedMain;
    for (size_t k = 0; k < line.directions.size(); ++k) {
      const Direction& d = line.directions[k];
      const int main = d.variantOf < 0 ? static_cast<int>(k) : d.variantOf;
      if (std::find(servedMain.begin(), servedMain.end(), main) != servedMain.end()) continue;
      for (size_t i = 0; i + 1 < d.stops.size(); ++i) {
        if (std::find(stops.begin(), stops.end(), d.stops[i]) != stops.end()) {
          serving.push_back(&d);
          servedMain.push_back(main);
          break;
        }
      }
    }
    if (serving.empty()) continue;
    std::string href = SearchHref(city, PercentEncode(line.name), "pp");
    c += "<tr><td rowspan=" + std::to_string(serving.size()) + " align=center><a href=\"" + href + "\">" +
         HtmlEscape(LineCell(line.name)) + "</a>";
    bool firstRow = true;
    for (const Direction* d : serving) {
      if (!firstRow) c += "<tr>";
      firstRow = false;
      c += "<td>" + HtmlEscape(d->label) + "开往" + HtmlEscape(Terminal(city, *d)) + "<td>途经：" +
           HtmlEscape(JoinStops(city, *d)) + "\n";
    }
  }
  c += "</table>\n";
  return SearchFrame(cs, names, city.name, c);
}

std::string NoAnswerPage(const PageCharset& cs, const City* city, const std::string& hint) {
  std::string c =
      "<div align=center style=\"margin:30px\">\n"
      "<p><b>对不起，没有找到您要查询的信息。</b></p>\n"
      "<p>" + HtmlEscape(hint) + "</p>\n"
      "<p>请检查输入的名称是否正确，或者换一个名称再查。</p>\n</div>\n";
  return SearchFrame(cs, "没有结果", city ? city->name : std::string(), c);
}

}  // namespace qs
