#include "service/pages/result_pages.h"

#include <algorithm>

#include "base/web_text.h"
#include "service/pages/html_builder.h"

namespace qs {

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
void OpenBox(Html& c, const std::string& cityName, std::string_view what) {
  c.Markup("<table width=\"760\" border=0 cellspacing=0 cellpadding=0 align=center class=box>\n"
           "<tr><td>\n"
           "  <table width=\"100%\" border=0 cellspacing=1 cellpadding=5>\n"
           "  <tr><td class=tit>")
      .Text(cityName, what, "相关信息")
      .Markup("\n  <tr><td id=result>\n");
}

void CloseBox(Html& c) {
  c.Markup("  </table>\n</table>\n"
           "<table width=\"760\" border=0 cellspacing=0 cellpadding=4 align=center>\n"
           "<tr><td align=right><a href=\"#\" onclick=\"return copyResult()\">复制此结果</a>&nbsp;&nbsp;"
           "<a href=\"javascript:window.print()\">打印</a>\n</table>\n");
}

// Markup: the keys are the city's own numbers and `q` is percent-encoded.
std::string SearchHref(const City& city, const std::string& q, const char* kind) {
  return "/search.php?p=" + city.province + "&amp;cid=" + city.cid + "&amp;q=" + q + "&amp;k=" + kind;
}

// One line inside the answer box: its name with its two terminals, first/last bus, fare, the
// stops of each main direction, then its other patterns.
void LineBlock(Html& c, const City& city, const Line& line) {
  const Direction& up = line.directions.front();
  c.Markup("<b>").Text(line.name).Markup("</b>");
  c.Text("（", city.stops[up.stops.front()], "-", Terminal(city, up), "）").Markup("<br>\n");
  c.Text("首车：", line.first, "　末车：", line.last, "　票价：", line.fare).Markup("<br>\n");
  size_t variants = 0;
  for (const Direction& d : line.directions) {
    if (d.variantOf < 0) {
      c.Text(d.label, "：", JoinStops(city, d)).Markup("<br>\n");
    } else {
      ++variants;
    }
  }
  // Patterns that differ from their direction's main one, named by their ends and size.
  if (variants > 0) c.Text("其他走法 ").Number(variants).Text(" 种：").Markup("<br>\n");
  size_t shown = 0;
  for (const Direction& d : line.directions) {
    if (d.variantOf < 0 || shown == kVariantsShown) continue;
    ++shown;
    c.Text(d.label, "　", city.stops[d.stops.front()], "-", Terminal(city, d), "，").Number(d.stops.size());
    // OpenStreetMap counts no trips: the count is left out rather than shown as 0.
    if (d.trips > 0) {
      c.Text(" 站，").Number(d.trips).Text(" 班").Markup("<br>\n");
    } else {
      c.Text(" 站").Markup("<br>\n");
    }
  }
  if (variants > shown) c.Text("另有 ").Number(variants - shown).Text(" 种走法未列出").Markup("<br>\n");
}

}  // namespace

std::string LinePage(const PageCharset& cs, const City& city, const Line& line) {
  return LinePage(cs, city, std::vector<const Line*>{&line});
}

std::string LinePage(const PageCharset& cs, const City& city, const std::vector<const Line*>& lines) {
  Html c;
  OpenBox(c, city.name, "公交线路");
  std::string title;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      title += "、";
      c.Markup("<br>\n");  // a blank line between two lines' blocks
    }
    title += lines[i]->name;
    LineBlock(c, city, *lines[i]);
  }
  CloseBox(c);
  return SearchFrame(cs, title, city.name, c.Take(), city.credit);
}

std::string TransferPage(const PageCharset& cs, const City& city, const std::string& from,
                         const std::string& to, const std::vector<Plan>& plans, bool partial) {
  const std::string back = SearchHref(city, PercentEncode(to) + "+" + PercentEncode(from), "p2p");
  Html c;
  OpenBox(c, city.name, "公交换乘");
  c.Text("从 ", from, " 到 ", to, " 共找到 ").Number(plans.size()).Text(" 个乘车方案：").Markup("<br>\n");
  for (size_t i = 0; i < plans.size(); ++i) {
    const Plan& p = plans[i];
    c.Markup("<b>").Text("方案").Number(i + 1).Markup("</b>").Text("（");
    if (p.Transfers() == 0) {
      c.Text("直达");
    } else {
      c.Text("换乘").Number(p.Transfers()).Text("次");
    }
    c.Text("，共 ").Number(p.Stops()).Text(" 站）：").Markup("<br>\n");
    for (size_t j = 0; j < p.legs.size(); ++j) {
      const Leg& leg = p.legs[j];
      const Line& line = city.lines[leg.line];
      // A stop a few steps away: the rider walks to it before boarding there.
      if (j == 0 && p.walkFrom >= 0) c.Text("从 ", city.stops[p.walkFrom], " 步行到 ", city.stops[leg.board], "，");
      if (j > 0 && leg.board != p.legs[j - 1].alight) c.Text("步行到 ", city.stops[leg.board], "，");
      c.Text(j == 0 ? "乘坐 " : "换乘 ", line.name, "（开往", Terminal(city, line.directions[leg.direction]),
             "），在 ", city.stops[leg.board], " 上车，在 ", city.stops[leg.alight], " 下车，经过 ");
      c.Number(leg.stops).Text(" 站");
      if (j + 1 == p.legs.size() && p.walkTo >= 0) c.Text("，下车后步行到 ", city.stops[p.walkTo]);
      if (j + 1 < p.legs.size()) {
        c.Text("；").Markup("<br>\n");
      } else {
        c.Markup(" <a href=\"").Markup(back).Markup("\">").Text("[返程方案]").Markup("</a><br>\n");
      }
    }
  }
  if (partial) c.Text("这次查询经过的站点太多，计算到上限就停了，可能还有更好的方案没有列出；换用更具体的站名可以查得更全。").Markup("<br>\n");
  CloseBox(c);
  return SearchFrame(cs, from + "到" + to, city.name, c.Take(), city.credit);
}

std::string StationPage(const PageCharset& cs, const City& city, const std::vector<int>& matched) {
  // A short typed name may match thousands of stations: the page names the first few, and lists
  // the lines through those.
  const std::vector<int> stops(matched.begin(), matched.begin() + std::min(matched.size(), kStationsShown));
  std::string names;
  for (int s : stops) names += (names.empty() ? "" : "、") + city.stops[s];
  if (matched.size() > stops.size()) names += " 等 " + std::to_string(matched.size()) + " 个站点";
  // The patterns that board at one of the stops, from the stops' own visits: the cost follows the
  // stops asked for, not the size of the city.
  std::vector<char> boards(city.patterns.size(), 0);
  for (int s : stops) {
    for (int v = city.visitStart[s]; v < city.visitStart[s + 1]; ++v) {
      const Visit& vis = city.visits[v];
      if (vis.pos + 1 < static_cast<int>(city.PatternStops(vis.pattern).size())) boards[vis.pattern] = 1;
    }
  }
  std::vector<std::vector<int>> boardingDirections(city.lines.size());
  for (size_t p = 0; p < boards.size(); ++p) {
    if (boards[p]) boardingDirections[city.patterns[p].line].push_back(city.patterns[p].direction);
  }
  Html c;
  c.Markup("<div align=center style=\"margin:6px\"><b>").Text("经过 ", names, " 的公交").Markup("</b></div>\n");
  c.Markup("<table width=\"760\" border=1 bordercolor=\"#9cb6d0\" cellspacing=0 cellpadding=4 align=center "
           "style=\"border-collapse:collapse\">\n"
           "<tr bgcolor=\"#dfe9f5\"><th width=70>线路<th width=150>方向<th>途经站点\n");
  for (size_t l = 0; l < city.lines.size(); ++l) {
    const Line& line = city.lines[l];
    const std::vector<int>& dirs = boardingDirections[l];  // in direction order (patterns are)
    if (dirs.empty()) continue;
    // Per direction one row: its main pattern when that serves the stop, else its busiest variant
    // that does (variants come after the mains, busiest first).
    std::vector<const Direction*> serving;
    std::vector<int> servedMain;
    for (int k : dirs) {
      const Direction& d = line.directions[k];
      const int main = d.variantOf < 0 ? k : d.variantOf;
      if (std::find(servedMain.begin(), servedMain.end(), main) != servedMain.end()) continue;
      serving.push_back(&d);
      servedMain.push_back(main);
    }
    c.Markup("<tr><td rowspan=").Number(serving.size()).Markup(" align=center><a href=\"");
    c.Markup(SearchHref(city, PercentEncode(line.name), "pp")).Markup("\">").Text(LineCell(line.name)).Markup("</a>");
    bool firstRow = true;
    for (const Direction* d : serving) {
      if (!firstRow) c.Markup("<tr>");
      firstRow = false;
      c.Markup("<td>").Text(d->label, "开往", Terminal(city, *d)).Markup("<td>").Text("途经：", JoinStops(city, *d));
      c.Markup("\n");
    }
  }
  c.Markup("</table>\n");
  return SearchFrame(cs, names, city.name, c.Take(), city.credit);
}

std::string NoAnswerPage(const PageCharset& cs, const City* city, const std::string& hint) {
  Html c;
  c.Markup("<div align=center style=\"margin:30px\">\n<p><b>").Text("对不起，没有找到您要查询的信息。").Markup("</b></p>\n");
  c.Markup("<p>").Text(hint).Markup("</p>\n");
  c.Markup("<p>").Text("请检查输入的名称是否正确，或者换一个名称再查。").Markup("</p>\n</div>\n");
  return SearchFrame(cs, "没有结果", city ? city->name : std::string(), c.Take(), city ? city->credit : std::string());
}

}  // namespace qs
