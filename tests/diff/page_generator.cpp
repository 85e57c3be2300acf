/*
 * Generates a pseudo-random bus-result page from a PageStyle. Page writes a fixed head, including
 * a script and a comment that hold cell-like markup the parsers must not read as cells. It then
 * adds sections until the page nears the target size, and ends with a footer. Table and Cell call
 * each other to nest tables. closeTags decides whether end tags are always written or only
 * sometimes, leaving the rest implied.
 */
#include "page_generator.h"

#include <random>
#include <string>
#include <vector>

namespace qr::testing {
namespace {

class Gen {
 public:
  // The generator is seeded from the style's seed, so one style always yields the same page. s_ is
  // a reference, so the style must outlive the Gen.
  explicit Gen(const PageStyle& s) : s_(s), rng_(s.seed) {}

  std::string Page() {
    if (s_.doctype) out_ += Pick({"<!DOCTYPE html>\n", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">\n"});
    out_ += "<html><head>";
    out_ += s_.gbkMeta ? "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                       : "<meta charset=\"utf-8\">";
    out_ += "<title>公交查询 - 线路&amp;换乘</title>\n<style>td{font-size:12px}</style>\n";
    // The table markup and the bare <, && and > inside the script must stay script text and never
    // become cells.
    out_ += "<script type=\"text/javascript\">var s='<table><tr><td>假</td></tr></table>'; if (a < b && c > d) {}</script>\n";
    out_ += "</head>\n<BODY bgcolor=#ffffff>\n<div id=top><a href=\"/\">首页</a> &gt; 查询结果</div>\n";
    out_ += "<p>以下是相关信息：<br>\n";
    while (out_.size() + 400 < s_.targetBytes) Section(0);
    out_ += "<div class=tools><a href=#>复制此结果</a>&nbsp;|&nbsp;<a href=#>打印</a></div>\n";
    out_ += "<!-- footer <td>not a cell</td> -->\n<center>&copy; 2008 公交网</center>\n";
    if (s_.closeTags) out_ += "</body></html>\n";
    return out_;
  }

 private:
  // Gives a value from 0 to n-1 by remainder, so n must be positive.
  int N(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  const char* Pick(std::initializer_list<const char*> xs) {
    return xs.begin()[N(static_cast<int>(xs.size()))];
  }

  std::string Station() {
    static const char* names[] = {"人民广场", "火车站", "市政府", "体育馆", "东门", "西湖路口", "中山公园",
                                  "长途汽车站", "大学城", "新华书店", "第一医院", "开发区管委会"};
    // The 12 must match the number of names.
    return names[N(12)];
  }
  std::string Line() { return std::to_string(1 + N(300)) + "路"; }

  std::string CellText() {
    switch (N(9)) {
      case 0: return Line() + "&nbsp;" + Station() + "-" + Station();
      case 1: return "经" + Station() + "&nbsp;&nbsp;" + Station();
      case 2: return "<b>" + Line() + "</b> 首末班: 6:00-22:00";
      case 3: return "<font color=red>" + Station() + "</font>";
      // "&nbsp200" lacks its semicolon, the legacy form of a reference.
      case 4: return "步行&nbsp200米 &gt; " + Station();
      case 5: return "票价&#65306;1元 <a href=\"/line.php?l=" + std::to_string(N(99)) + "&amp;k=2\">详情</a>";
      case 6: return "<span class=s>" + Station() + "</span><br>" + Line() + "行";
      case 7: return "  \n " + Station() + " &#x2192; " + Station() + "  ";
      // Case 8 closes <b> and <i> in crossed order, a misnested formatting case.
      default: return "<b>" + Station() + "<i>换乘</b>" + Line() + "</i>";
    }
  }

  void Cell(bool header, int depth) {
    out_ += header ? Pick({"<th>", "<TH align=center>"}) : Pick({"<td>", "<TD class=\"c\">", "<td nowrap>"});
    // One cell in twelve holds a nested table while depth is below 3, so tables nest at most three
    // levels under the top one.
    if (depth < 3 && N(12) == 0) {
      Table(depth + 1);
    } else {
      out_ += header ? Pick({"站点", "线路", "方向", "途经站点"}) : CellText();
    }
    // Without closeTags the end tag appears one time in four, and the next tag or the table's end
    // implies it otherwise.
    if (s_.closeTags || N(4) == 0) out_ += header ? "</th>" : "</td>";
  }

  void Table(int depth) {
    out_ += Pick({"<table>", "<TABLE border=1 cellpadding=2>", "<table width=\"100%\">"});
    if (N(5) == 0) out_ += "\n说明：";  // text between rows: moved before the table
    if (N(3) == 0) out_ += "<tbody>";
    // A table has 2 to 7 rows of 1 to 4 cells each. Only the first row of a top-level table is
    // headers.
    int rows = 2 + N(6);
    for (int r = 0; r < rows; ++r) {
      out_ += "\n<tr>";
      int cells = 1 + N(4);
      for (int c = 0; c < cells; ++c) Cell(r == 0 && depth == 0, depth);
      if (s_.closeTags || N(3) == 0) out_ += "</tr>";
      if (N(15) == 0) out_ += "<!-- row -->";
    }
    out_ += "\n</table>";
    if (N(6) == 0) out_ += "</td>";  // stray end tag after the table
  }

  void Section(int depth) {
    // Of six outcomes, three are tables, so on average half the sections are tables. Case 2 writes
    // cell markup from script text.
    switch (N(6)) {
      case 0:
        out_ += "<p>换乘方案" + std::to_string(N(9)) + "：" + Line() + " [返程方案]";
        if (s_.closeTags) out_ += "</p>";
        break;
      case 1:
        out_ += "<ul><li>" + Station() + "<li>" + Line() + "</ul>";
        break;
      case 2:
        out_ += "<script>document.write(\"<td>\" + '" + Station() + "' + \"</td>\");</script>";
        break;
      default:
        Table(depth);
    }
    out_ += "\n";
  }

  const PageStyle& s_;
  std::mt19937 rng_;
  std::string out_;
};

}  // namespace

std::string GenerateBusPage(const PageStyle& style) { return Gen(style).Page(); }

}  // namespace qr::testing
