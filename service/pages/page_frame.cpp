/*
 * Builds the chrome shared by the search pages, a bare error page, link hrefs and the charset
 * conversion. SearchFrame and ErrorPage write everything through one Html builder: fixed chrome
 * goes in as Markup, titles, city names and credits go in as escaped Text, and `content` is
 * inserted as finished markup. The pages come out as UTF-8 text. PageCharset::Encode turns that
 * text into the bytes its Label names, so a page and its label must use the same PageCharset.
 */
#include "service/pages/page_frame.h"

#include "base/u16.h"
#include "service/pages/gbk.h"
#include "service/pages/html_builder.h"
#include "settings/endpoints.h"

namespace qs {

// The path is escaped only as HTML text. It is not percent-encoded here.
std::string Href(std::u16string_view path) { return Html().Text(qr::Utf8(path)).Take(); }

std::string PageCharset::Encode(const std::string& utf8Text) const {
  // EncodeGbk takes UTF-16, so the GBK path first decodes the UTF-8 text. The UTF-8 path returns
  // the bytes as they are.
  return utf8 ? utf8Text : EncodeGbk(qr::U16(utf8Text));
}

std::string SearchFrame(const PageCharset& cs, const std::string& title, const std::string& cityName,
                        const std::string& content, const std::string& credit) {
  Html page;
  page.Markup("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<head>\n");
  // The meta label has to agree with the bytes Encode later produces for the same `cs`.
  page.Markup("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=").Markup(cs.Label()).Markup("\">\n");
  // The title is escaped, so a typed name shown in it cannot add tags.
  page.Markup("<title>").Text(title).Markup(" - 青禾公交查询</title>\n");
  page.Markup(
      "<style type=\"text/css\">\n"
      "body,td,th{font-size:12px;font-family:\"宋体\",Arial}\n"
      "body{margin:0;background:#fff}\n"
      ".logo{font-size:20px;font-weight:bold;color:#fff}\n"
      ".nav{background:#e8f0f8;border-bottom:1px solid #9cb6d0;padding:4px 10px}\n"
      ".box{border:1px solid #9cb6d0}\n"
      ".tit{background:#dfe9f5;font-weight:bold;color:#1d4f91}\n"
      "a{color:#1d4f91}\n"
      "</style>\n"
      "<script language=\"javascript\" type=\"text/javascript\">\n"
      "<!--\n"
      "function copyResult(){\n"
      "  var el=document.getElementById('result');\n"
      "  if(el && window.clipboardData){window.clipboardData.setData('Text',el.innerText);}\n"
      "  return false;\n"
      "}\n"
      "//-->\n"
      "</script>\n</head>\n");
  page.Markup("<body topmargin=0 leftmargin=0 marginwidth=0 marginheight=0>\n");
  // Header: logo cell beside a nested table with the city; texts here stay free of 路, 行 and 经.
  page.Markup(
      "<table width=\"760\" border=0 cellspacing=0 cellpadding=0 align=center>\n"
      "<tr><td bgcolor=\"#2b6cb0\" height=56>\n"
      "  <table width=\"100%\" border=0 cellspacing=0 cellpadding=6>\n"
      "  <tr><td class=logo>&nbsp;青禾公交查询\n"
      "      <td align=right><font color=\"#ffffff\">当前城市：<b>");
  // Without a city, a fixed nationwide label goes in as markup instead of an empty bold cell.
  if (cityName.empty()) {
    page.Markup("全国");
  } else {
    page.Text(cityName);
  }
  page.Markup("</b>&nbsp;&nbsp;</font>\n"
              "  </table>\n"
              "</table>\n");
  // Only the home and file-search links lead anywhere. The other three point at "#".
  page.Markup("<div class=nav align=center><a href=\"").Markup(Href(qr::kPortalPath))
      .Markup("\">首页</a> | <a href=\"#\">公交换乘</a> | <a href=\"#\">线路查询</a> | "
              "<a href=\"#\">站点查询</a> | <a href=\"").Markup(Href(qr::kFileSearchPath)).Markup("\">文件搜索</a></div>\n");
  page.Markup("<table width=\"760\" border=0 cellspacing=0 cellpadding=8 align=center><tr><td>&nbsp;</table>\n");
  // Inserted unescaped: callers build `content` with their own Html, which has already escaped its
  // texts.
  page.Markup(content);
  page.Markup(
      "<br>\n<table width=\"760\" border=0 cellspacing=0 cellpadding=4 align=center>\n"
      "<tr><td align=center bgcolor=\"#e8f0f8\"><font color=\"#666666\">&copy; 2006 青禾公交查询");
  // Without a credit, the sample-data note stays inside the footer cell.
  if (credit.empty()) {
    page.Markup("&nbsp;|&nbsp;本站数据为示例数据，仅供参考</font>\n</table>\n");
  } else {
    // Outside any cell: a publisher's name may hold 路, 行 or 经, which would make it a station
    // cell to the program. GBK has no ©, so it goes out as markup.
    page.Markup("</font>\n</table>\n<div align=center><font color=\"#666666\">");
    const std::string_view copyright = "©";
    std::string_view rest = credit;
    // The loop splits the credit at each "©". For "A©B" it gives Text("A"), Markup("&copy;"), then
    // Text("B") after the loop. A credit with no "©" goes out whole as the final Text.
    for (size_t at; (at = rest.find(copyright)) != std::string_view::npos; rest.remove_prefix(at + copyright.size()))
      page.Text(rest.substr(0, at)).Markup("&copy;");
    page.Text(rest).Markup("</font></div>\n");
  }
  page.Markup("</body>\n</html>\n");
  return page.Take();
}

// No shared chrome here. The status number is both the title and the heading, and the message is
// escaped.
std::string ErrorPage(const PageCharset& cs, int status, const std::string& message) {
  Html page;
  page.Markup("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=").Markup(cs.Label());
  page.Markup("\"><title>").Number(status).Markup("</title></head>\n<body><h3>").Number(status);
  page.Markup("</h3><p>").Text(message).Markup("</p></body></html>\n");
  return page.Take();
}

}  // namespace qs
