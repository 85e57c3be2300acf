/*
 * Builds the small pages beside the search: an ad strip, a file search and a portal. Head writes
 * the shared head with its charset label. Each page is then plain string concatenation of fixed
 * markup. The only outside text, the file-search query, goes through Html::Text. The file search
 * filters a fixed in-memory sample list by substring match, ignoring ASCII case, and shows each
 * hit with its size.
 */
#include "service/pages/site_pages.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "service/pages/html_builder.h"
#include "settings/endpoints.h"

namespace qs {

namespace {

// The title and style go in unescaped, so callers pass only constant text.
std::string Head(const PageCharset& cs, const std::string& title, const std::string& style) {
  return "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
         std::string(cs.Label()) + "\">\n<title>" + title + "</title>\n<style type=\"text/css\">\n" + style +
         "</style>\n</head>\n";
}

// Both fields are literals. `size` is written into the page as markup, unescaped.
struct SampleFile {
  const char* name;
  const char* size;
};

// Sample catalogue of the file search: made-up names, nothing is downloadable.
const std::vector<SampleFile>& SampleFiles() {
  // A function-local static: built once on first use, and C++ makes that first initialisation safe
  // across threads.
  static const std::vector<SampleFile> files = {
      {"西游记 全集 第01-25集.rmvb", "2.1 GB"},     {"西游记 原著 有声小说.mp3", "680 MB"},
      {"红楼梦 1987版 全集.rmvb", "3.4 GB"},         {"天龙八部 金庸 全集.txt", "3.2 MB"},
      {"千里江山图 高清扫描.jpg", "45 MB"},          {"周杰伦 七里香 专辑.mp3", "72 MB"},
      {"菊花台 伴奏.mp3", "4.8 MB"},                 {"仙剑奇侠传 单机版 安装包.zip", "512 MB"},
      {"魔兽争霸3 地图包.zip", "36 MB"},             {"超级玛丽 经典版.zip", "1.2 MB"},
      {"WinRAR 3.70 简体中文版.exe", "1.1 MB"},      {"暴风影音 2007 安装包.exe", "18 MB"},
      {"Office 2003 使用教程.pdf", "12 MB"},         {"北京公交线路图 2006.jpg", "3.6 MB"},
      {"杭州西湖 导游图.jpg", "2.4 MB"},             {"广州地铁 线路图.pdf", "1.8 MB"},
      {"大话西游 月光宝盒.avi", "700 MB"},           {"新闻联播 片头曲.mp3", "1.5 MB"},
      {"英语四级 听力 2006年6月.mp3", "22 MB"},      {"C语言程序设计 谭浩强.pdf", "9.7 MB"},
  };
  return files;
}

// The cast to unsigned char keeps UTF-8 bytes above 0x7F out of tolower's undefined negative
// range. In the default C locale only A–Z change, so Chinese bytes pass through untouched.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

// The links use Href with the same endpoint constants as the search frame's navigation.
std::string AdPage(const PageCharset& cs) {
  std::string page = Head(cs, "青禾乘车宝",
                          "body{margin:0;overflow:hidden;background:#2b6cb0}\n"
                          "td{font-size:13px;font-family:\"宋体\",Arial;color:#fff}\n"
                          ".big{font-size:22px;font-weight:bold}\n"
                          "a{color:#ffe680}\n");
  page +=
      "<body scroll=no topmargin=0 leftmargin=0 marginwidth=0 marginheight=0>\n"
      "<table width=\"100%\" height=60 border=0 cellspacing=0 cellpadding=0>\n"
      "<tr><td width=12>&nbsp;\n"
      "    <td width=220 class=big>青禾乘车宝\n"
      "    <td>出门乘车，先查一查：换乘、线路、站点，一键查询。<br>"
      "<a href=\"" + Href(qr::kPortalPath) + "\">青禾网址导航</a>&nbsp;|&nbsp;<a href=\"" +
      Href(qr::kFileSearchPath) + "\">网络文件搜索</a>\n"
      "    <td width=300 align=right>示例广告位 &nbsp;&nbsp;\n"
      "</table>\n</body>\n</html>\n";
  return page;
}

std::string FileSearchPage(const PageCharset& cs, const std::string& query) {
  // The input is placed from the shared constants, so its centre follows them. Left 232 + 240/2 =
  // 352 and top 33 + 24/2 = 45 give the (352, 45) the header states.
  const int inputLeft = kFileInputLeft, inputTop = kFileInputTop;
  std::string page = Head(cs, "网络文件搜索",
                          "body{margin:0;font-size:12px;font-family:\"宋体\",Arial;background:#f4f8fc}\n"
                          "#q{position:absolute;left:" + std::to_string(inputLeft) + "px;top:" +
                              std::to_string(inputTop) + "px;width:" + std::to_string(kFileInputWidth) +
                              "px;height:" + std::to_string(kFileInputHeight) + "px;font-size:14px}\n"
                          "#go{position:absolute;left:480px;top:33px;width:60px;height:24px}\n"
                          "#lab{position:absolute;left:96px;top:37px;font-size:14px;font-weight:bold;color:#1d4f91}\n"
                          "#info{position:absolute;left:232px;top:62px;color:#666}\n"
                          "#list{position:absolute;left:96px;top:96px;width:520px}\n");
  page += "<body topmargin=0 leftmargin=0 scroll=no>\n";
  page += "<form name=f method=get action=\"" + Href(qr::kFileSearchPath) + "\">\n";
  page += "<span id=lab>文件搜索</span>\n";
  // The query is the only user text on this page. It lands inside the value attribute through
  // Html::Text escaping.
  page += Html().Markup("<input id=q name=q type=text maxlength=100 value=\"").Text(query).Markup("\">\n").Take();
  page += "<input id=go type=submit value=\"搜索\">\n</form>\n";
  // An empty query shows the hint line and no list.
  if (query.empty()) {
    page += "<div id=info>影视 音乐 游戏 软件，输入名称搜索</div>\n";
  } else {
    // The needle is lowered once, while each file name is lowered per row. Query "winrar"
    // therefore matches the name beginning "WinRAR".
    std::string needle = Lower(query);
    std::string rows;
    int count = 0;
    for (const SampleFile& f : SampleFiles()) {
      if (Lower(f.name).find(needle) == std::string::npos) continue;
      ++count;
      // The file name is escaped as text. The size is a literal and goes in as markup.
      rows += Html().Markup("<tr><td>").Text(f.name).Markup("<td align=right>").Markup(f.size).Markup("\n").Take();
    }
    // The count line and the table appear even with zero hits; the table is then empty.
    page += "<div id=info>找到 " + std::to_string(count) + " 个文件</div>\n";
    page += "<div id=list><table id=files width=\"100%\" border=0 cellspacing=0 cellpadding=2>\n" + rows +
            "</table></div>\n";
  }
  // Any error from focus() is caught, so the rest of the script still runs.
  page += "<script type=\"text/javascript\">\nvar q=document.getElementById('q');\n"
          "if(q){try{q.focus();}catch(e){}}\n</script>\n</body>\n</html>\n";
  return page;
}

// The hrefs here are fixed strings: their queries are already percent-encoded and "&" is written
// as "&amp;".
std::string PortalPage(const PageCharset& cs) {
  std::string page = Head(cs, "青禾网址导航",
                          "body{margin:10px;font-size:12px;font-family:\"宋体\",Arial}\n"
                          "td{font-size:12px}\n.t{background:#dfe9f5;font-weight:bold}\n");
  page += "<body>\n<h2>青禾网址导航</h2>\n";
  page += "<table width=\"600\" border=1 cellspacing=0 cellpadding=5 style=\"border-collapse:collapse\">\n";
  page += "<tr><td class=t>公交查询<td>"
          "<a href=\"/search.php?p=1&amp;cid=6&amp;q=1%E8%B7%AF&amp;k=pp\">北京 1路</a> "
          "<a href=\"/search.php?p=2&amp;cid=4&amp;q=%E6%AD%A6%E6%9E%97%E5%B9%BF%E5%9C%BA&amp;k=p\">杭州 武林广场</a> "
          "<a href=\"/search.php?p=25&amp;cid=8&amp;q=%E5%B9%BF%E5%B7%9E%E7%81%AB%E8%BD%A6%E7%AB%99+"
          "%E4%BD%93%E8%82%B2%E4%B8%AD%E5%BF%83&amp;k=p2p\">广州 火车站到体育中心</a>\n";
  // Only this row's link goes through Href. The other rows are plain text.
  page += "<tr><td class=t>文件搜索<td><a href=\"" + Href(qr::kFileSearchPath) + "\">网络文件搜索</a>\n";
  page += "<tr><td class=t>新闻<td>新闻 体育 财经 科技 娱乐\n";
  page += "<tr><td class=t>生活<td>天气 地图 火车时刻 航班 彩票\n";
  page += "</table>\n<p>本页为示例门户页。</p>\n</body>\n</html>\n";
  return page;
}

}  // namespace qs
